#pragma once

// A program given a share of the processor, in slices of a 20 ms period
// (SIGSTOP and SIGCONT in turn), as on a slow and busy machine, for as long
// as this object lives: a run lasts long enough for a driver to see it under
// way, to act in the middle of it, and to look at each of its frames. The
// program goes on at full speed afterwards, or stays stopped when StopHere
// ended the slices.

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
    ~Slowdown();
    Slowdown(const Slowdown&) = delete;
    Slowdown& operator=(const Slowdown&) = delete;

    static constexpr std::chrono::microseconds Period = std::chrono::milliseconds(20);

    // Ends the slices with the program stopped; it stays so.
    void StopHere();

private:
    void Loop() const;
    void End();

    pid_t FPid;
    std::chrono::microseconds FRunning;
    std::atomic<bool> FDone{false};
    bool FStopped = false;
    std::thread FThread;
};

} // namespace xdriver
