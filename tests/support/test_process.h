// test_process.h: starting the programs under test with their output streams in files, and watching processes end.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/types.h>
#endif

// How to start a program: arguments[0] is the program, run in folder with its output and error streams in files
// ("" for none).
struct ProgramStart
{
    std::vector<std::string> arguments;
    std::filesystem::path folder;
    std::filesystem::path out;
    std::filesystem::path err;
    // Variables set in the program's environment, beside what it inherits.
    std::vector<std::pair<std::string, std::string>> environment;
#ifndef _WIN32
    // Descriptors (made close-on-exec) that the program inherits.
    std::vector<int> inherited;
    // A signal blocked and raised before the start: it stays pending through exec until the program takes it.
    std::optional<int> pending_signal;
    // When set, the program's writes fail beyond this many bytes of a file, with an error rather than a signal.
    std::optional<rlim_t> file_size_limit;
    // When set, the program runs as this user and group, without supplementary groups (the caller must be root).
    std::optional<uid_t> user;
#endif
};

// Starts the program, waits for it and returns its exit code (-1 when it did not exit normally or could not start;
// on Windows the reason is then written to the error file).
int runProgram(const ProgramStart& start);

#ifndef _WIN32
// Starts the program and returns its process id (-1 when fork failed) without waiting; waitForExit collects it.
pid_t startProgram(const ProgramStart& start);

// Waits for the process and returns its exit code, -1 when it did not exit normally.
int waitForExit(pid_t pid);
#endif

// Whether the process has ended: gone, or a zombie that only waits to be reaped (read from /proc; where there is no
// /proc, every process counts as ended).
bool processEnded(int pid);
