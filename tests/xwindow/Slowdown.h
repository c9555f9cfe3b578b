#pragma once

// A program given a share of the processor, in slices of a 20 ms period
// (SIGSTOP and SIGCONT in turn), as on a slow and busy machine, for as long
// as this object lives: a run lasts long enough for input to come in while
// it draws, and for each of its commits to be looked at.

#include "Process.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace xdriver {

class Slowdown {
public:
    // It runs for running of every period: a twentieth unless told.
    explicit Slowdown(const Process& program,
                      std::chrono::microseconds running = std::chrono::milliseconds(1));
    ~Slowdown(); // the program runs on at full speed
    Slowdown(const Slowdown&) = delete;
    Slowdown& operator=(const Slowdown&) = delete;

    static constexpr std::chrono::microseconds Period = std::chrono::milliseconds(20);

private:
    void Loop() const;

    pid_t FPid;
    std::chrono::microseconds FRunning;
    std::atomic<bool> FDone{false};
    std::thread FThread;
};

} // namespace xdriver
