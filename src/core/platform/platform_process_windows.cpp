// platform_process_windows.cpp: starting a program with CreateProcessW in a job object, draining its output and
// waiting for its exit code.
#include "platform_process.h"

#include "platform.h"
#include "platform_native_windows.h"
#include "process_util.h"

#include <vector>

namespace platform {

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
    const native::DetachOnExit detach(stop);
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

} // namespace platform
