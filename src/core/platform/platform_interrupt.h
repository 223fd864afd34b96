// platform_interrupt.h: a stop that the user asks for while export, import or restore runs: Ctrl-C or SIGTERM on
// Linux; Ctrl-C, Ctrl-Break or the console closed on Windows. The request only sets a flag; the operations look at it
// between files, so that the file being written is finished whole and no temporary file stays behind.
#pragma once

#include "platform_error.h"

#include <stdexcept>
#include <string>

namespace platform {

// The exit code of a run that SIGINT stopped (128 + 2), as shells report it; every other stop ends with 1.
inline constexpr int SIGINT_EXIT_CODE = 130;

// Thrown where an operation stops; its message says in one line what was done and what was not.
struct Interrupted : platform::Error
{
    using platform::Error::Error;
};

// From now on a stop request is recorded instead of ending the process at once; a second request ends it as the
// system would. For the command's export, import and restore; the read-only commands keep the system's handling.
void catchInterrupts();
// Whether a stop was requested, and the exit code the run then ends with (0: none).
bool interruptRequested() noexcept;
int interruptExitCode() noexcept;
// Throws Interrupted with `done` as its message when a stop was requested.
void checkInterrupt(const std::string& done);

} // namespace platform
