// platform_process_posix.cpp: starting a program with posix_spawn in a process group, draining its output and
// waiting for its exit code.
#include "platform_process.h"

#include "platform.h"
#include "platform_native_posix.h"
#include "process_util.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

// POSIX leaves declaring it to the program; glibc declares it too, but only with _GNU_SOURCE.
extern char** environ; // NOLINT(readability-redundant-declaration)

namespace platform {

namespace {

using platform::native::errnoText;
using platform::native::UniqueFd;

[[noreturn]] void cannotStart(const std::string& program, int error)
{
    throw ProcessError(program + " could not be started: " + errnoText(error));
}

// Close-on-exec from the start, so that a program started at the same time by another thread cannot inherit our ends
// and keep the pipes open.
void openPipe(const std::string& program, UniqueFd& read_end, UniqueFd& write_end)
{
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) cannotStart(program, errno);
    read_end.reset(ends[0]);
    write_end.reset(ends[1]);
}

// Starts program with empty standard input and its output streams on the write ends (which this closes); a program
// that may be stopped leads a process group of its own, which takes in whatever it starts.
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments, bool own_group,
            UniqueFd& output_write, UniqueFd& error_write)
{
    std::vector<std::string> argument_copies;
    argument_copies.reserve(arguments.size() + 1);
    argument_copies.push_back(program);
    argument_copies.insert(argument_copies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(argument_copies.size() + 1);
    for (std::string& argument : argument_copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    int result = posix_spawn_file_actions_init(&actions);
    if (result != 0) cannotStart(program, result);
    result = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (result == 0) result = posix_spawn_file_actions_adddup2(&actions, output_write.get(), STDOUT_FILENO);
    if (result == 0) result = posix_spawn_file_actions_adddup2(&actions, error_write.get(), STDERR_FILENO);
    posix_spawnattr_t spawn_attributes;
    if (result == 0) result = posix_spawnattr_init(&spawn_attributes);
    const bool have_attributes = result == 0;
    if (result == 0 && own_group) result = posix_spawnattr_setpgroup(&spawn_attributes, 0);
    if (result == 0 && own_group) result = posix_spawnattr_setflags(&spawn_attributes, POSIX_SPAWN_SETPGROUP);
    pid_t child = -1;
    if (result == 0) result = posix_spawnp(&child, program.c_str(), &actions, &spawn_attributes, argv.data(), environ);
    if (have_attributes) posix_spawnattr_destroy(&spawn_attributes);
    posix_spawn_file_actions_destroy(&actions);
    output_write.reset();
    error_write.reset();
    if (result != 0) cannotStart(program, result);
    return child;
}

// Reads both streams as they fill, so the child never waits on a full pipe, until both are closed.
void drain(UniqueFd& output_read, UniqueFd& error_read)
{
    pollfd streams[2] = {{output_read.get(), POLLIN, 0}, {error_read.get(), POLLIN, 0}};
    int open_streams = 2;
    char buffer[16384];
    while (open_streams > 0) {
        if (::poll(streams, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (pollfd& stream : streams) {
            if (stream.fd < 0 || stream.revents == 0) continue;
            const ssize_t got = ::read(stream.fd, buffer, sizeof buffer);
            if (got > 0 || (got < 0 && (errno == EINTR || errno == EAGAIN))) continue;
            stream.fd = -1; // end of the stream (or an error): poll skips negative descriptors
            --open_streams;
        }
    }
    output_read.reset();
    error_read.reset();
}

// Waits for the child and returns its exit code (128 + the signal for a killed one).
int waitForExit(const std::string& program, pid_t child, process_util::StopSignal* stop)
{
    // Waited for without reaping first, so that a stop up to this moment still reaches the child's own group.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) < 0) {
        if (errno != EINTR) break;
    }
    if (stop) stop->detach();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) throw ProcessError(program + ": waiting for it failed: " + errnoText(errno));
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

} // namespace

int runProcess(const std::string& program, const std::vector<std::string>& arguments, process_util::StopSignal* stop)
{
    UniqueFd output_read;
    UniqueFd output_write;
    UniqueFd error_read;
    UniqueFd error_write;
    openPipe(program, output_read, output_write);
    openPipe(program, error_read, error_write);
    const pid_t child = spawn(program, arguments, stop != nullptr, output_write, error_write);
    const native::DetachOnExit detach(stop);
    // The group keeps the child's id until the child is reaped, so the id can never name another group here.
    if (stop) stop->attach([child] { ::kill(-child, SIGKILL); });
    drain(output_read, error_read);
    return waitForExit(program, child, stop);
}

} // namespace platform
