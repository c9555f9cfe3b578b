#include "Slowdown.h"

#include <chrono>
#include <csignal>

namespace xdriver {

Slowdown::Slowdown(const Process& program) : FPid(program.Pid()), FThread([this] { Loop(); }) {}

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
        std::this_thread::sleep_for(std::chrono::milliseconds(19));
        kill(FPid, SIGCONT);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace xdriver
