// platform_interrupt.cpp: recording a stop request from a signal (Linux) or a console control event (Windows).
#include "platform_interrupt.h"

#include "detail/platform_native.h"

#include <csignal>

namespace {

// Set by the handler: the exit code the run ends with. Only this is touched there.
volatile std::sig_atomic_t requested_code = 0;

#ifdef _WIN32

BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (requested_code != 0) return FALSE; // a second request: the system's handling ends the process
    requested_code = 1;
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // The process ends when this returns: the run has the few seconds that Windows allows to finish its file
        // and end (which ends this thread too).
        Sleep(4500);
    }
    return TRUE;
}

#else

extern "C" void onInterruptSignal(int signal)
{
    requested_code = signal == SIGINT ? platform::SIGINT_EXIT_CODE : 1;
}

#endif

} // namespace

namespace platform {

void catchInterrupts()
{
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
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
#endif
}

bool interruptRequested() noexcept
{
    return requested_code != 0;
}

int interruptExitCode() noexcept
{
    return requested_code;
}

void checkInterrupt(const std::string& done)
{
    if (interruptRequested()) throw Interrupted(done);
}

namespace testing {
void resetInterrupts() noexcept
{
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
#else
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
#endif
    requested_code = 0;
}
} // namespace testing

} // namespace platform
