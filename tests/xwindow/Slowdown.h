#pragma once

#include "Process.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace xdriver {

// Where a run stands, as the screen shows it, against the point of it at
// which a driver means to act: not there yet, there with the run still
// drawing, or over.
enum class Seen { Before, At, Over };

// How long a slowed program runs in each slice of 20 ms: a twentieth of the
// processor, or an eightieth, the pace of StopWhere, with which a run moves
// on a few dozen rows from one stop to the next.
constexpr std::chrono::microseconds CoarseSlice{1000};
constexpr std::chrono::microseconds FineSlice{250};

// A program given a slice of the processor (SIGSTOP and SIGCONT in turn),
// as on a slow and busy machine, for as long as this lives: a run lasts long
// enough for a driver to see it under way and to act in the middle of it.
// The program goes on at full speed afterwards.
class Slowdown {
public:
    explicit Slowdown(const Process& program, std::chrono::microseconds slice = CoarseSlice);
    ~Slowdown();
    Slowdown(const Slowdown&) = delete;
    Slowdown& operator=(const Slowdown&) = delete;

    // Goes on in fine slices, and at the end of every stopped one asks seen
    // where the run stands: by then what the program drew before it stopped
    // is on the screen. When seen answers At, and again a moment later, the
    // program is left stopped there; after Over, or Before once the bound
    // has passed, the slices it was given go on. Returns the last answer.
    // Throws Failure when the program ends or does not stop.
    Seen StopWhere(const std::function<Seen()>& seen, double seconds = 30);
    // The slices again, after a stop.
    void Resume();

private:
    void Loop();
    // Ends the slices at once, the program stopped or running as it is.
    void End();
    void Stop() const;

    pid_t FPid;
    std::chrono::microseconds FSlice;
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FDone = false;
    std::thread FThread;
};

// Stops the program, runs send (which gives it input) and lets it go on.
// The program then takes all of that input in the order sent, in one pass
// of its event processing: when the first input starts a run, the run takes
// the rest in the event processing of its first generation, in the middle of
// the run however loaded the machine is. A stop where the screen shows a run
// under way cannot promise that: the screen shows the frame sent at the
// start of the slice before the stop, and on a loaded machine the program
// can finish a whole run in that slice, SIGSTOP taking up to a scheduler
// tick to stop it.
void SendWhileStopped(const Process& program, const std::function<void()>& send);

// How many runs a driver makes to act in the middle of one. On a busy
// machine a whole run of a slowed program can still pass between two of its
// stops, or before the driver has seen its first row.
constexpr int RunAttempts = 5;

// Makes runs to stop one where a driver acts in it: attempt(run), for run =
// 1, 2, ..., starts a run in a slowed program and answers what its stop saw
// (Slowdown::StopWhere). Before, the point never reached, is
// Failure(never); Over is told, and another run made a moment later, up to
// RunAttempts runs, then Failure(over). Returns the runs made, the one
// stopped in included.
int StopInSomeRun(const std::function<Seen(int run)>& attempt, const std::string& never,
                  const std::string& over);

} // namespace xdriver
