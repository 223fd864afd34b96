// platform_process.cpp: starting a program, draining its output and
// waiting for its exit code.
#include "platform_process.h"

#include "detail/platform_native.h"
#include "platform.h"
#include "process_util.h"

#include <cerrno>
#include <csignal>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves declaring it to the program; glibc declares it too, but only with _GNU_SOURCE.
extern char** environ; // NOLINT(readability-redundant-declaration)
#endif

namespace platform {

namespace {

// Forgets the way to end the program when runProcess leaves, on every path, before its handles are closed.
class DetachOnExit
{
  public:
    explicit DetachOnExit(process_util::StopSignal* stop) : m_stop(stop) {}
    ~DetachOnExit()
    {
        if (m_stop) m_stop->detach();
    }
    DetachOnExit(const DetachOnExit&) = delete;
    DetachOnExit& operator=(const DetachOnExit&) = delete;

  private:
    process_util::StopSignal* m_stop;
};

} // namespace

#ifdef _WIN32

int runProcess(const std::string& program, const std::vector<std::string>& arguments, process_util::StopSignal* stop)
{
    using platform::native::lastErrorText;
    using platform::native::UniqueHandle;
    using platform::native::wide;

    const auto cannotStart = [&program](const std::string& reason) {
        throw ProcessError(program + " could not be started: " + reason);
    };

    // Looked up on the PATH only: CreateProcessW on its own would also try the application's and the current
    // folder first.
    std::string executable = program;
    if (program.find_first_of("/\\:") == std::string::npos) {
        const auto found = process_util::findOnPath(program, platform::environmentVariable("PATH"), ';');
        if (!found) cannotStart("not found on the PATH");
        executable = *found;
    }
    std::wstring command_line = wide(process_util::windowsCommandLine(executable, arguments));

    // One pipe takes both the output and the error stream: the two are discarded alike, and a single reader can
    // never block while the child waits on the other stream.
    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;
    HANDLE pipe_read = nullptr;
    HANDLE pipe_write = nullptr;
    if (!CreatePipe(&pipe_read, &pipe_write, &inheritable, 0)) cannotStart(lastErrorText());
    const UniqueHandle read_end(pipe_read);
    UniqueHandle write_end(pipe_write);
    SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);
    UniqueHandle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!input) cannotStart(lastErrorText());

    // The child inherits these two handles and no other inheritable handle that the program holds at the moment.
    HANDLE inherited[2] = {input.get(), write_end.get()};
    SIZE_T attribute_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attribute_size);
    std::vector<char> attribute_buffer(attribute_size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_buffer.data());
    const bool have_attributes = InitializeProcThreadAttributeList(attributes, 1, 0, &attribute_size);
    bool started = have_attributes && UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                                inherited, sizeof inherited, nullptr, nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = write_end.get();
    startup.StartupInfo.hStdError = write_end.get();
    startup.lpAttributeList = attributes;
    // A program that may be stopped starts suspended in a job of its own, so that whatever it starts is in the job
    // before it can start anything.
    UniqueHandle job(stop ? CreateJobObjectW(nullptr, nullptr) : nullptr);
    const DWORD suspended = stop ? CREATE_SUSPENDED : 0;
    PROCESS_INFORMATION process{};
    started = started && CreateProcessW(wide(executable).c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | suspended, nullptr, nullptr,
                                        &startup.StartupInfo, &process);
    const std::string reason = started ? std::string() : lastErrorText();
    if (have_attributes) DeleteProcThreadAttributeList(attributes);
    // Only the child holds the writing end now, so reading ends when the child (and whatever inherited it) ends.
    write_end.reset();
    input.reset();
    if (!started) cannotStart(reason);
    const UniqueHandle thread(process.hThread);
    const UniqueHandle child(process.hProcess);
    const DetachOnExit detach(stop);
    if (stop) {
        // Without a job (where the system refuses one) the program itself is ended, though not what it started.
        if (job && !AssignProcessToJobObject(job.get(), child.get())) job.reset();
        const HANDLE job_handle = job.get();
        const HANDLE child_handle = child.get();
        stop->attach([job_handle, child_handle] {
            if (job_handle)
                TerminateJobObject(job_handle, 1);
            else
                TerminateProcess(child_handle, 1);
        });
        ResumeThread(thread.get());
    }

    char buffer[16384];
    DWORD read = 0;
    while (ReadFile(read_end.get(), buffer, sizeof buffer, &read, nullptr)) {
    }

    WaitForSingleObject(child.get(), INFINITE);
    DWORD exit_code = 1;
    GetExitCodeProcess(child.get(), &exit_code);
    return static_cast<int>(exit_code);
}

#else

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
    const DetachOnExit detach(stop);
    // The group keeps the child's id until the child is reaped, so the id can never name another group here.
    if (stop) stop->attach([child] { ::kill(-child, SIGKILL); });
    drain(output_read, error_read);
    return waitForExit(program, child, stop);
}

#endif

} // namespace platform
