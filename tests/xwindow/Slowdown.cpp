#include "Slowdown.h"

#include <csignal>

namespace xdriver {

Slowdown::Slowdown(const Process& program, std::chrono::microseconds running)
    : FPid(program.Pid()), FRunning(running), FThread([this] { Loop(); })
{
}

Slowdown::~Slowdown()
{
    FDone = true;
    FThread.join();
    kill(FPid, SIGCONT);
}

void Slowdown::Loop() const
{
    while (!FDone) {
        kill(FPid, SIGSTOP);
        std::this_thread::sleep_for(Period - FRunning);
        kill(FPid, SIGCONT);
        std::this_thread::sleep_for(FRunning);
    }
}

} // namespace xdriver
