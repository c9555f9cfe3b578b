/*
 * Stands between X clients and an X server and counts the traffic while passing it on. The
 * constructor listens on a free display number; Accept pairs a client with its own server
 * connection and starts two Pump threads, one for each direction. Pump forwards bytes and
 * descriptors, while a MessageReader finds the message boundaries for the atomic counters in
 * TState, which Now copies. The destructor shuts the sockets down, joins the threads and closes
 * the descriptors, in that order.
 */
#include "XTrafficProxy.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr int FirstDisplay = 57;
constexpr int LastDisplay = 199;
// Opcode of the request that XSync sends to force a round trip, hence its use for the Syncs
// counter.
constexpr std::uint8_t GetInputFocus = 43;
constexpr std::uint8_t Reply = 1;
constexpr std::uint8_t GenericEvent = 35;
constexpr int MostFds = 16;

// Rounds up to a multiple of four, the unit X pads to: 5 gives 8, and 8 stays 8.
std::uint32_t Pad4(std::uint32_t length)
{
    return (length + 3) & ~3U;
}

std::uint16_t Word(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t Long(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    // The top byte is widened to unsigned before its shift, since 128 or more shifted by 24 would
    // not fit an int.
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Splits one direction of an X connection into its messages, as the bytes
// come. Little-endian clients only, which is every client here.
class MessageReader {
public:
    explicit MessageReader(bool fromClient) : FFromClient(fromClient) {}

    // Calls message(first byte) once for each message that starts in data.
    template <class TMessage> void Feed(const std::uint8_t* data, std::size_t size, TMessage&& message)
    {
        // A head or body may be split over several calls: FHead keeps the head bytes so far, and
        // FSkip the body bytes still to pass over. A 100-byte request that arrives as 60 and 40
        // bytes is reported in the first call, which leaves FSkip at 40 for the second to use up.
        while (size > 0) {
            if (FSkip > 0) {
                const std::size_t skipped = std::min<std::uint64_t>(FSkip, size);
                FSkip -= skipped;
                data += skipped;
                size -= skipped;
                continue;
            }
            // Needed is asked again for each byte because it rises from 4 to 8 when a request's
            // length field turns out to be zero.
            while (size > 0 && FHead.size() < Needed()) {
                FHead.push_back(*data++);
                --size;
            }
            if (FHead.size() < Needed())
                return;
            const std::uint64_t length = Length();
            if (length == 0) // a BIG-REQUESTS length follows
                continue;
            // The connection setup is passed over without a call, so it adds to the byte counts
            // but not to Requests or Replies.
            if (FStarted)
                message(FHead[0]);
            FStarted = true;
            FSkip = length - FHead.size();
            FHead.clear();
        }
    }

private:
    std::size_t Needed() const
    {
        if (!FStarted)
            return FFromClient ? 12 : 8;
        if (FFromClient)
            return FHead.size() >= 4 && Word(FHead, 2) == 0 ? 8 : 4;
        return 8;
    }

    // The whole message's length once its head is in, 0 when more head is needed.
    std::uint64_t Length() const
    {
        if (!FStarted) {
            // Two authorisation strings follow the client's 12 bytes, each padded: a name of 18
            // bytes and data of 16 give 12 + 20 + 16 = 48.
            if (FFromClient)
                return 12 + Pad4(Word(FHead, 6)) + Pad4(Word(FHead, 8));
            return 8 + 4ULL * Word(FHead, 6);
        }
        // Request lengths include the head and count four-byte units, so 3 means 12 bytes. Zero
        // means that the length is in the next four bytes instead.
        if (FFromClient) {
            const std::uint16_t words = Word(FHead, 2);
            if (words != 0)
                return 4ULL * words;
            return FHead.size() < 8 ? 0 : 4ULL * Long(FHead, 4);
        }
        // The top bit marks an event that came from SendEvent and is not part of the type. Replies
        // and generic events can run past 32 bytes: a reply with 2 in its length field takes 32 +
        // 8 = 40.
        const std::uint8_t type = FHead[0] & 0x7F;
        return type == Reply || type == GenericEvent ? 32 + 4ULL * Long(FHead, 4) : 32;
    }

    bool FFromClient;
    bool FStarted = false; // past the connection setup
    std::vector<std::uint8_t> FHead;
    std::uint64_t FSkip = 0;
};

// Returns a connected descriptor that the caller must close, or throws.
int ConnectToServer(const std::string& name)
{
    const std::size_t colon = name.rfind(':');
    if (colon == std::string::npos)
        throw std::runtime_error("not a display name: " + name);
    const std::string host = name.substr(0, colon);
    // atoi stops at the dot, so the screen number is ignored: "localhost:10.0" gives 10, and later
    // TCP port 6010.
    const int number = std::atoi(name.c_str() + colon + 1);

    if (host.empty() || host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        for (const bool abstract : {true, false}) {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // An abstract name begins with a zero byte, so the path is copied one byte further in.
            // The address size then has to mark where the name ends.
            std::memcpy(address.sun_path + (abstract ? 1 : 0), path.c_str(), path.size());
            const auto size =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
            if (connect(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0)
                return fd;
            close(fd);
        }
        throw std::runtime_error("cannot connect to the X server " + name);
    }

    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(6000 + number).c_str(), &hints, &found) != 0)
        throw std::runtime_error("cannot find the host of " + name);
    int fd = -1;
    // Tries the addresses in turn; a failed connect sets fd back to -1, which keeps the loop
    // going.
    for (const addrinfo* address = found; address != nullptr && fd < 0; address = address->ai_next) {
        fd = socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (fd >= 0 && connect(fd, address->ai_addr, address->ai_addrlen) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0)
        throw std::runtime_error("cannot connect to the X server " + name);
    return fd;
}

} // namespace

// Shared by the proxy and its threads. The counters are atomic, so Pump and Now take no lock,
// while Sockets and Threads change under Lock. Descriptors in Sockets stay open until the threads
// are joined, so their numbers cannot be reused while a pump still holds them.
struct XTrafficProxy::TState {
    std::string Server;
    int Listener = -1;
    std::atomic<std::uint64_t> BytesToServer{0}, BytesToClient{0}, Requests{0}, Replies{0}, Syncs{0};
    std::mutex Lock;
    std::vector<int> Sockets;
    std::vector<std::thread> Threads;
    std::atomic<bool> Stopping{false};

    void Accept();
    void Pump(int from, int to, bool fromClient);
};

void XTrafficProxy::TState::Accept()
{
    for (;;) {
        const int client = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        int server = -1;
        try {
            // Connecting can block, so it is done before the lock is taken. If it fails, this
            // client is dropped and accepting goes on.
            server = ConnectToServer(Server);
        } catch (const std::exception&) {
            close(client);
            continue;
        }
        const std::lock_guard<std::mutex> lock(this->Lock);
        // The destructor sets Stopping under the same lock: either it finds this pair in Sockets
        // and shuts it down, or the pair is closed here and no pump starts.
        if (Stopping) {
            close(client);
            close(server);
            return;
        }
        Sockets.push_back(client);
        Sockets.push_back(server);
        Threads.emplace_back([this, client, server] { Pump(client, server, true); });
        Threads.emplace_back([this, client, server] { Pump(server, client, false); });
    }
}

void XTrafficProxy::TState::Pump(int from, int to, bool fromClient)
{
    MessageReader reader(fromClient);
    std::vector<std::uint8_t> buffer(1 << 16);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * MostFds)];
    for (;;) {
        iovec data{buffer.data(), buffer.size()};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        // recvmsg overwrites this length with what it received, so it is set afresh for each read.
        message.msg_controllen = sizeof control;
        const ssize_t received = recvmsg(from, &message, MSG_CMSG_CLOEXEC);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            break;

        const auto size = static_cast<std::size_t>(received);
        (fromClient ? BytesToServer : BytesToClient) += size;
        reader.Feed(buffer.data(), size, [&](std::uint8_t first) {
            if (fromClient) {
                ++Requests;
                if (first == GetInputFocus)
                    ++Syncs;
            } else if ((first & 0x7F) == Reply) {
                ++Replies;
            }
        });

        // Passes the data on, with any file descriptors that came with it.
        std::vector<int> fds;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
                // CMSG_LEN(0) is the header alone and the rest is descriptors: with four-byte
                // ints, 8 bytes beyond it mean two.
                const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                const auto* first = reinterpret_cast<const int*>(CMSG_DATA(header));
                fds.insert(fds.end(), first, first + count);
            }
        }
        std::size_t sent = 0;
        bool failed = false;
        // sendmsg may take just part of the data, so the loop resumes at sent. Descriptors travel
        // with the first part that gets through; the receiver then has its own copies, so these
        // are closed, and clearing the list keeps them from being sent again.
        while (sent < size && !failed) {
            iovec rest{buffer.data() + sent, size - sent};
            msghdr out{};
            out.msg_iov = &rest;
            out.msg_iovlen = 1;
            alignas(cmsghdr) char outControl[CMSG_SPACE(sizeof(int) * MostFds)];
            if (!fds.empty()) {
                out.msg_control = outControl;
                out.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
                cmsghdr* header = CMSG_FIRSTHDR(&out);
                header->cmsg_level = SOL_SOCKET;
                header->cmsg_type = SCM_RIGHTS;
                header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
                std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
            }
            // With MSG_NOSIGNAL a closed peer makes the call fail instead of raising SIGPIPE,
            // which would by default end the process.
            const ssize_t written = sendmsg(to, &out, MSG_NOSIGNAL);
            if (written < 0 && errno == EINTR)
                continue;
            failed = written <= 0;
            if (!failed) {
                sent += static_cast<std::size_t>(written);
                for (const int fd : fds)
                    close(fd);
                fds.clear();
            }
        }
        // The list still holds descriptors here when sending failed before the first part got
        // through.
        for (const int fd : fds)
            close(fd);
        if (failed)
            break;
    }
    // Passes the end of the stream on. Just the write half is shut, so the opposite pump can still
    // read what this peer has left to send.
    shutdown(to, SHUT_WR);
}

// The argument must be the older snapshot of the same proxy, as the counters only grow.
XTrafficProxy::Counts XTrafficProxy::Counts::operator-(const Counts& earlier) const
{
    return {BytesToServer - earlier.BytesToServer, BytesToClient - earlier.BytesToClient,
            Requests - earlier.Requests, Replies - earlier.Replies, Syncs - earlier.Syncs};
}

XTrafficProxy::XTrafficProxy(const std::string& server) : FState(std::make_shared<TState>())
{
    FState->Server = server;
    close(ConnectToServer(server)); // fails here rather than for the first client

    // A number whose name is already taken fails in bind and the next is tried: with 57 in use,
    // the display becomes ":58" if that is free.
    for (int number = FirstDisplay; number <= LastDisplay && FState->Listener < 0; ++number) {
        // An abstract socket, which X clients on Linux try first: nothing to clean up.
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, path.c_str(), path.size());
        // The size covers the leading zero byte and the name without a terminator: for X57 the
        // path has 18 characters, so 19 bytes count after the offset of sun_path.
        const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
        if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0 && listen(fd, 8) == 0) {
            FState->Listener = fd;
            FDisplay = ":" + std::to_string(number);
        } else {
            close(fd);
        }
    }
    if (FState->Listener < 0)
        throw std::runtime_error("no free display for the X proxy");
    // Accept may append to Threads as soon as it runs, so the lock is held until its own entry is
    // in place.
    const std::lock_guard<std::mutex> lock(FState->Lock);
    FState->Threads.emplace_back([state = FState] { state->Accept(); });
}

XTrafficProxy::~XTrafficProxy()
{
    std::vector<std::thread> threads;
    {
        // The shutdowns wake threads blocked in accept4, recvmsg or sendmsg. The thread list is
        // taken out under the lock but joined after its release, because Accept may be waiting for
        // that lock and could otherwise never finish.
        const std::lock_guard<std::mutex> lock(FState->Lock);
        FState->Stopping = true;
        shutdown(FState->Listener, SHUT_RDWR);
        for (const int fd : FState->Sockets)
            shutdown(fd, SHUT_RDWR);
        threads.swap(FState->Threads);
    }
    for (std::thread& thread : threads)
        thread.join();
    close(FState->Listener);
    for (const int fd : FState->Sockets)
        close(fd);
}

XTrafficProxy::Counts XTrafficProxy::Now() const
{
    // Each counter is loaded separately, so values taken while traffic flows need not belong to
    // the same instant.
    return {FState->BytesToServer, FState->BytesToClient, FState->Requests, FState->Replies, FState->Syncs};
}
