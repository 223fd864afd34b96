// platform_interrupt_posix.cpp: recording a stop request from SIGINT or SIGTERM.
#include "platform_interrupt.h"

#include "platform_native_posix.h"

#include <csignal>

namespace {

extern "C" void onInterruptSignal(int signal)
{
    platform::native::interrupt_code = signal == SIGINT ? platform::SIGINT_EXIT_CODE : 1;
}

} // namespace

namespace platform {

void catchInterrupts()
{
    struct sigaction action
    {
    };
    action.sa_handler = onInterruptSignal;
    sigemptyset(&action.sa_mask);
    // Once: a second Ctrl-C ends the run at once, as the user then wants.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A request that came while they were blocked is taken now.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

void native::restoreInterruptHandling()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

} // namespace platform
