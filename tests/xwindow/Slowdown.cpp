#include "Slowdown.h"

#include <csignal>

namespace xdriver {

Slowdown::Slowdown(const Process& program, std::chrono::microseconds running)
    : FPid(program.Pid()), FRunning(running), FThread([this] { Loop(); })
{
}

Slowdown::~Slowdown()
{
    End();
    if (!FStopped)
        kill(FPid, SIGCONT);
}

void Slowdown::StopHere()
{
    End();
    kill(FPid, SIGSTOP);
    FStopped = true;
}

void Slowdown::End()
{
    FDone = true;
    if (FThread.joinable())
        FThread.join();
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
