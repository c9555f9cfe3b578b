#pragma once

#include "Process.h"

#include <atomic>
#include <thread>

namespace xdriver {

// A program given a twentieth of the processor, in slices (SIGSTOP and
// SIGCONT in turn), as on a slow and busy machine, for as long as this
// lives: a run lasts long enough for a driver to see it under way and to act
// in the middle of it. The program goes on at full speed afterwards, or
// stays stopped when StopHere ended the slices.
class Slowdown {
public:
    explicit Slowdown(const Process& program);
    ~Slowdown();
    Slowdown(const Slowdown&) = delete;
    Slowdown& operator=(const Slowdown&) = delete;

    // Ends the slices with the program stopped; it stays so.
    void StopHere();

private:
    void Loop() const;
    void End();

    pid_t FPid;
    std::atomic<bool> FDone{false};
    bool FStopped = false;
    std::thread FThread;
};

} // namespace xdriver
