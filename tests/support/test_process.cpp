// test_process.cpp: starting the programs under test (fork and exec, or CreateProcessW) and watching processes end.
#include "test_process.h"

#include "test_files.h"

#include <fstream>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cwchar>
#else
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;
#endif

#ifdef _WIN32

namespace {

// One argument as the C runtime's parser reads it back: in double quotes when it holds a blank, a tab or a quote,
// with the backslashes before a quote doubled and the quote escaped.
std::wstring quoted(const std::wstring& argument)
{
    // An empty argument needs the quotes as well, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a quote. One backslash and then a quote gives 1
        // * 2 + 1 = 3 backslashes before the quote; one backslash before a letter stays one.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // The closing quote follows these, so they are doubled: a folder name with a blank that ends
    // in one backslash ends in two, and the quote still closes the argument.
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

std::filesystem::path fromUtf8(const std::string& text)
{
    // A path made from a plain std::string would be read in the ANSI code page on Windows; char8_t
    // marks the bytes as UTF-8.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The environment block of this process with the given variables set (replacing those of the same name, in any case).
std::wstring environmentBlock(const std::vector<std::pair<std::string, std::string>>& set)
{
    std::vector<std::wstring> entries;
    wchar_t* current = GetEnvironmentStringsW();
    // The block is a run of NUL-ended strings, and an empty string marks its end.
    for (const wchar_t* entry = current; entry && *entry; entry += wcslen(entry) + 1) {
        const std::wstring text(entry);
        const bool replaced = std::any_of(set.begin(), set.end(), [&text](const auto& variable) {
            // The "=" belongs to the comparison, so that setting PATH does not drop PATHEXT.
            const std::wstring name = fromUtf8(variable.first).wstring() + L"=";
            return text.size() >= name.size() && _wcsnicmp(text.c_str(), name.c_str(), name.size()) == 0;
        });
        if (!replaced) entries.push_back(text);
    }
    if (current) FreeEnvironmentStringsW(current);
    for (const auto& [name, value] : set)
        entries.push_back(fromUtf8(name).wstring() + L"=" + fromUtf8(value).wstring());
    std::wstring block;
    for (const std::wstring& entry : entries)
        block += entry + L'\0';
    block += L'\0';
    return block;
}

} // namespace

int runProgram(const ProgramStart& start)
{
    std::wstring command_line;
    for (const std::string& arg : start.arguments) {
        if (!command_line.empty()) command_line += L' ';
        command_line += quoted(fromUtf8(arg).wstring());
    }
    // The child can use the three stream handles only if they are inheritable and CreateProcessW
    // is told to inherit handles (its TRUE below).
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const auto open = [&inheritable](const std::filesystem::path& path, DWORD access, DWORD disposition) {
        return CreateFileW(path.empty() ? L"NUL" : path.wstring().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inheritable, path.empty() ? OPEN_EXISTING : disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    // Reading from NUL gives the end of input at once, so a program that reads its input does not
    // wait for the console.
    HANDLE in = open({}, GENERIC_READ, OPEN_EXISTING);
    HANDLE out = open(start.out, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = open(start.err, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const std::wstring program = fromUtf8(start.arguments.front()).wstring();
    std::wstring environment = start.environment.empty() ? std::wstring() : environmentBlock(start.environment);
    // CreateProcessW may write into the command line, hence the mutable buffer. Without
    // CREATE_UNICODE_ENVIRONMENT it would read the block as ANSI text; a null block means this
    // process's own environment.
    const bool started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                        environment.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT,
                                        environment.empty() ? nullptr : environment.data(),
                                        start.folder.wstring().c_str(), &startup, &process);
    // Read before the CloseHandle calls, which may overwrite the last error.
    const DWORD start_error = started ? 0 : GetLastError();
    for (HANDLE handle : {in, out, err})
        CloseHandle(handle);
    if (!started) {
        if (!start.err.empty())
            writeFile(start.err, "CreateProcessW failed with error " + std::to_string(start_error) + "\n");
        return -1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

#else

// The parent returns straight after fork. A child that fails in its own set-up or in execve exits
// with 127, which waitForExit returns like any other exit code.
pid_t startProgram(const ProgramStart& start)
{
    // Everything the child needs is made before fork: after it, only calls that are safe in a copy of a threaded
    // process.
    std::vector<std::string> arguments = start.arguments;
    // These pointers refer to the strings of the local copy, which must not change any more before
    // execve.
    std::vector<char*> argv;
    for (std::string& arg : arguments)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [set_name, value] : start.environment)
            replaced = replaced || set_name == name;
        if (!replaced) variables.push_back(entry);
    }
    for (const auto& [name, value] : start.environment)
        variables.push_back(name + "=" + value);
    // Filled only when variables is complete, because a growing vector moves its strings and would
    // leave the pointers dangling.
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const std::string folder = start.folder.string();
    const std::string out_path = start.out.empty() ? std::string("/dev/null") : start.out.string();
    const std::string err_path = start.err.empty() ? std::string("/dev/null") : start.err.string();
    const int out_flags = start.out.empty() ? O_WRONLY : O_WRONLY | O_CREAT | O_TRUNC;
    const int err_flags = start.err.empty() ? O_WRONLY : O_WRONLY | O_CREAT | O_TRUNC;

    const pid_t child = fork();
    if (child != 0) return child;
    if (start.pending_signal) {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, *start.pending_signal);
        // Blocking comes before raising: unblocked, the signal would act on the child at once,
        // before exec. The signal mask and pending signals survive execve.
        sigprocmask(SIG_BLOCK, &signals, nullptr);
        raise(*start.pending_signal);
    }
    const int out = open(out_path.c_str(), out_flags, 0644);
    const int err = open(err_path.c_str(), err_flags, 0644);
    // The streams are opened before chdir, so relative paths for them count from the caller's
    // folder, while a relative arguments[0] counts from start.folder.
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(folder.c_str()) != 0) _exit(127);
    for (const int descriptor : start.inherited)
        fcntl(descriptor, F_SETFD, 0);
    if (start.file_size_limit) {
        // An ignored signal stays ignored through execve, so a write beyond the limit fails with
        // EFBIG instead of ending the program.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{*start.file_size_limit, *start.file_size_limit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    // The order is fixed: setgroups and setgid need root's rights, which setuid gives up. The
    // output files are already open by now, so the new user needs no right to create them.
    if (start.user && (setgroups(0, nullptr) != 0 || setgid(*start.user) != 0 || setuid(*start.user) != 0)) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and the stream buffers copied
    // from the parent, which would otherwise run or be written twice.
    _exit(127);
}

int waitForExit(pid_t pid)
{
    int status = 0;
    // Without the check on pid, the -1 of a failed fork would make waitpid wait for any child. A
    // process ended by a signal gives -1.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

int runProgram(const ProgramStart& start)
{
    return waitForExit(startProgram(start));
}

#endif

bool processEnded(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The state letter follows the bracketed program name: in "42 (sleep) Z 1" the bracket is at
    // index 9 and the Z at 11.
    const auto state = line.find(") ");
    return state != std::string::npos && line[state + 2] == 'Z';
}
