// platform_interrupt_windows.cpp: recording a stop request from a console control event.
#include "platform_interrupt.h"

#include "platform_native_windows.h"

namespace {

BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (platform::native::interrupt_code != 0) return FALSE; // a second request: the system's handling ends the process
    platform::native::interrupt_code = 1;
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // The process ends when this returns: the run has the few seconds that Windows allows to finish its file
        // and end (which ends this thread too).
        Sleep(4500);
    }
    return TRUE;
}

} // namespace

namespace platform {

void catchInterrupts()
{
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void native::restoreInterruptHandling()
{
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}

} // namespace platform
