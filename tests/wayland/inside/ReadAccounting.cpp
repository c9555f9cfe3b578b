// Preloaded into ca3 by the Wayland driver, it watches how the toolkit reads
// the Wayland connection and changes nothing. A read is prepared
// (wl_display_prepare_read, wl_display_prepare_read_queue) and then done or
// cancelled (wl_display_read_events, wl_display_cancel_read); every reader
// waits in wl_display_read_events until all prepared reads are done or
// cancelled. Qt's GUI thread prepares reads that its event thread does: a
// read so handed over and never done or cancelled leaves the other reader
// waiting for ever, the process hanging at its exit.
//
// It keeps, thread by thread, the reads prepared less those done or
// cancelled. The GUI thread's count is the reads it handed over (those it
// prepared and did itself, in a round trip, cancel out); a thread whose count
// is below zero did reads handed to it. Their sum is what was handed over and
// never done. At exit it writes "reads left undone: N" to the file that
// CA3_READ_ACCOUNT names.

#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

struct wl_display;
struct wl_event_queue;

namespace {

constexpr int MaxThreads = 64;

struct TBalance {
    pid_t Thread;
    long Reads;
};

// Plain data only: this is read in the library's destructor, after the
// program's static objects are gone.
pthread_mutex_t Lock = PTHREAD_MUTEX_INITIALIZER;
TBalance Balances[MaxThreads];
int ThreadCount = 0;
bool Overflowed = false;
thread_local int Depth = 0; // a prepare called from inside another is counted once

void Count(long change)
{
    const auto thread = static_cast<pid_t>(syscall(SYS_gettid));
    pthread_mutex_lock(&Lock);
    int i = 0;
    while (i < ThreadCount && Balances[i].Thread != thread)
        ++i;
    if (i == ThreadCount) {
        if (ThreadCount == MaxThreads)
            Overflowed = true;
        else
            Balances[ThreadCount++] = {thread, 0};
    }
    if (i < ThreadCount)
        Balances[i].Reads += change;
    pthread_mutex_unlock(&Lock);
}

template <class TFunction> TFunction* Real(const char* name)
{
    void* function = dlsym(RTLD_NEXT, name);
    if (function == nullptr)
        if (void* library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD))
            function = dlsym(library, name);
    if (function == nullptr) {
        std::fprintf(stderr, "read accounting: %s not found\n", name);
        std::abort();
    }
    return reinterpret_cast<TFunction*>(function);
}

__attribute__((destructor)) void WriteAccount()
{
    const char* file = std::getenv("CA3_READ_ACCOUNT"); // NOLINT(concurrency-mt-unsafe): at exit
    if (file == nullptr)
        return;
    const pid_t gui = getpid();
    long undone = 0;
    for (int i = 0; i < ThreadCount; ++i)
        if (Balances[i].Thread == gui || Balances[i].Reads < 0)
            undone += Balances[i].Reads;
    if (std::FILE* out = std::fopen(file, "w")) {
        if (Overflowed)
            std::fprintf(out, "more than %d threads read the connection\n", MaxThreads);
        else
            std::fprintf(out, "reads left undone: %ld\n", undone);
        std::fclose(out);
    }
}

} // namespace

extern "C" {

int wl_display_prepare_read_queue(wl_display* display, wl_event_queue* queue)
{
    static auto* real = Real<int(wl_display*, wl_event_queue*)>("wl_display_prepare_read_queue");
    ++Depth;
    const int result = real(display, queue);
    if (--Depth == 0 && result == 0)
        Count(+1);
    return result;
}

int wl_display_prepare_read(wl_display* display)
{
    static auto* real = Real<int(wl_display*)>("wl_display_prepare_read");
    ++Depth;
    const int result = real(display);
    if (--Depth == 0 && result == 0)
        Count(+1);
    return result;
}

int wl_display_read_events(wl_display* display)
{
    static auto* real = Real<int(wl_display*)>("wl_display_read_events");
    Count(-1);
    return real(display);
}

void wl_display_cancel_read(wl_display* display)
{
    static auto* real = Real<void(wl_display*)>("wl_display_cancel_read");
    Count(-1);
    real(display);
}

} // extern "C"
