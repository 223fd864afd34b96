// platform_process.h: starting a program with an argument vector and waiting for its exit code.
#pragma once

#include "platform_error.h"

#include "process_util.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// A program that could not be started. The message reads "<program> could not be started: <reason>".
struct ProcessError : platform::Error
{
    using platform::Error::Error;
};

// A program that was stopped through its StopSignal before it ended by itself.
struct ProcessStopped : ProcessError
{
    using ProcessError::ProcessError;
};

// Starts `program` (looked up on the PATH unless it names a folder) with `arguments`, reads and discards everything
// it writes to its standard output and standard error until both are closed, waits for it to end and returns its
// exit code. Its standard input is empty. Throws ProcessError when the program cannot be started. With `stop`, the
// program runs in a process group (Linux) or job object (Windows) of its own, which stop->stop() ends.
int runProcess(const std::string& program, const std::vector<std::string>& arguments,
               process_util::StopSignal* stop = nullptr);

} // namespace platform
