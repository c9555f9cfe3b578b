#pragma once

// What a program sends to its X server and how often it waits for it: a
// proxy on a display of its own, in front of the X server a display name
// gives (a local one through its Unix socket, passing file descriptors on so
// that shared memory still works, or one listening on TCP), that counts the
// bytes each way, the requests, the replies, and Qt's waits for the server
// (GetInputFocus, which Qt's sync sends and waits on).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class XTrafficProxy {
public:
    struct Counts {
        std::uint64_t BytesToServer = 0;
        std::uint64_t BytesToClient = 0;
        std::uint64_t Requests = 0;
        std::uint64_t Replies = 0; // each one a round trip the client asked for
        std::uint64_t Syncs = 0;   // GetInputFocus requests

        Counts operator-(const Counts& earlier) const;
    };

    // Throws std::runtime_error when the X server or a free display cannot be had.
    explicit XTrafficProxy(const std::string& server);
    ~XTrafficProxy();
    XTrafficProxy(const XTrafficProxy&) = delete;
    XTrafficProxy& operator=(const XTrafficProxy&) = delete;

    // The display name clients connect to, such as ":57".
    const std::string& Display() const { return FDisplay; }
    Counts Now() const;

    struct TState;

private:
    std::shared_ptr<TState> FState;
    std::string FDisplay;
};
