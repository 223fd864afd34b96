// cli_fixture.h: runs tarvik-installer-cli in a fresh application folder made from resources/ and captures what it
// prints and its exit code.
#pragma once

#include "test_files.h"
#include "test_folder.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// A path as the command takes and prints it: UTF-8 (string() would give the ANSI code page on Windows).
inline std::string utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

struct CliResult
{
    int code = -1;
    std::string out;
    std::string err;
};

class CliTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        base = freshTestFolder("tarvik_cli");
        app = base / "app";
        std::filesystem::create_directories(app / "powershell_scripts");
        const std::filesystem::path resources = TARVIK_RESOURCES_DIR;
        std::filesystem::copy_file(resources / "app_data.xml", app / "app_data.xml");
        std::filesystem::copy_file(resources / "configurations.xml", app / "configurations.xml");
        // The command's application folder is the folder of its executable: each test gets its own, linked (or,
        // across file systems, copied) into its application folder.
        const std::filesystem::path built = TARVIK_CLI_EXE;
        cli = app / built.filename();
#ifdef _WIN32
        // Windows refuses to remove a link to a program that runs elsewhere (the other tests run the built one).
        std::filesystem::copy_file(built, cli);
#else
        std::error_code error;
        std::filesystem::create_hard_link(built, cli, error);
        if (error) std::filesystem::copy_file(built, cli);
#endif
    }

    // What cannot be removed yet (under Wine a program's file stays held a moment after it ended) is left in the
    // temporary folder rather than failing a test that passed.
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(base, ignored);
    }

    // Sets the text of configurations.xml's element of that name (a transfer setting) as it stands, bytes unchanged.
    void storeSetting(const std::string& name, const std::string& value) const
    {
        std::string config = readFile(configPath());
        const std::string open = "name=\"" + name + "\">";
        const std::size_t from = config.find(open) + open.size();
        config.replace(from, config.find("</", from) - from, value);
        writeFile(configPath(), config);
    }

    // Runs the command with the application folder as its working directory.
    CliResult run(const std::vector<std::string>& args) const
    {
        return runIn(app, args);
    }

    // Runs the command with folder as its working directory.
    CliResult runIn(const std::filesystem::path& folder_path, const std::vector<std::string>& args) const
    {
        const std::filesystem::path out_path = base / "stdout.txt";
        const std::filesystem::path err_path = base / "stderr.txt";
        const std::u8string program = cli.u8string();
        std::vector<std::string> all{std::string(program.begin(), program.end())};
        all.insert(all.end(), args.begin(), args.end());
#ifdef _WIN32
        CliResult result;
        result.code = startAndWait(all, folder_path, out_path, err_path);
        result.out = consoleText(readFile(out_path));
        result.err = consoleText(readFile(err_path));
#else
        std::vector<char*> argv;
        for (std::string& arg : all)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const std::string folder = folder_path.string();
        const pid_t child = fork();
        if (child == 0) {
            const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(folder.c_str()) != 0) _exit(127);
            if (file_size_limit) {
                // Writes past the limit fail part-way with an error, as on a full disk, instead of a signal.
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{*file_size_limit, *file_size_limit};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
            }
            // Without administrator rights: as the user nobody, with a home of its own in the test's folder.
            if (run_as_nobody && (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0 ||
                                  setenv("HOME", (base / "home").c_str(), 1) != 0))
                _exit(127);
            execv(argv[0], argv.data());
            _exit(127);
        }
        CliResult result;
        int status = 0;
        if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) result.code = WEXITSTATUS(status);
        result.out = readFile(out_path);
        result.err = readFile(err_path);
#endif
        return result;
    }

#ifdef _WIN32
    // What the command printed, with the console's line ends as "\n" (Windows programs print CR LF).
    static std::string consoleText(const std::string& bytes)
    {
        std::string text;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
            text += bytes[i];
        }
        return text;
    }

    // One argument as the C runtime's parser reads it back: in double quotes when it holds a blank, a tab or a
    // quote, with the backslashes before a quote doubled and the quote escaped.
    static std::wstring quoted(const std::wstring& argument)
    {
        if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
        std::wstring out = L"\"";
        std::size_t backslashes = 0;
        for (const wchar_t c : argument) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
            backslashes = 0;
            out += c;
        }
        out.append(backslashes * 2, L'\\');
        return out + L"\"";
    }

    // Starts the program (args[0]) in folder with its output and error streams in files; returns its exit code.
    static int startAndWait(const std::vector<std::string>& args, const std::filesystem::path& folder,
                            const std::filesystem::path& out_path, const std::filesystem::path& err_path)
    {
        std::wstring command_line;
        for (const std::string& arg : args) {
            if (!command_line.empty()) command_line += L' ';
            command_line += quoted(std::filesystem::path(std::u8string(arg.begin(), arg.end())).wstring());
        }
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        const auto open = [&inheritable](const std::filesystem::path& path, DWORD access, DWORD disposition) {
            return CreateFileW(path.wstring().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                               disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        HANDLE in = open(L"NUL", GENERIC_READ, OPEN_EXISTING);
        HANDLE out = open(out_path, GENERIC_WRITE, CREATE_ALWAYS);
        HANDLE err = open(err_path, GENERIC_WRITE, CREATE_ALWAYS);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION process{};
        const std::wstring program = std::filesystem::path(args.front()).wstring();
        const bool started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                            folder.wstring().c_str(), &startup, &process);
        const DWORD start_error = started ? 0 : GetLastError();
        for (HANDLE handle : {in, out, err})
            CloseHandle(handle);
        if (!started) {
            writeFile(err_path, "CreateProcessW failed with error " + std::to_string(start_error) + "\n");
            return -1;
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return static_cast<int>(code);
    }
#endif

    std::filesystem::path configPath() const
    {
        return app / "configurations.xml";
    }
    std::filesystem::path logPath() const
    {
        return app / "log.txt";
    }

    // Runs the command as the user nobody from now on (for a test that needs a process without administrator rights;
    // the caller must be root). The test's folder, and `also`, become nobody's. Not on Windows, whose tests of this
    // kind do not run (they need PowerShell 7 and the stand-in IIS).
    void runAsNobody(const std::vector<std::filesystem::path>& also = {})
    {
#ifdef _WIN32
        static_cast<void>(also);
        ADD_FAILURE() << "running as another user is not built for Windows";
#else
        std::filesystem::create_directories(base / "home");
        std::vector<std::filesystem::path> roots{base};
        roots.insert(roots.end(), also.begin(), also.end());
        for (const auto& root : roots) {
            EXPECT_EQ(lchown(root.c_str(), NOBODY, NOBODY), 0) << root;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
                EXPECT_EQ(lchown(entry.path().c_str(), NOBODY, NOBODY), 0) << entry.path();
        }
        run_as_nobody = true;
#endif
    }
#ifndef _WIN32
    static constexpr uid_t NOBODY = 65534;
#endif
    bool run_as_nobody = false;

    std::filesystem::path base; // holds the application folder, installations and the captured output
    std::filesystem::path app;
    std::filesystem::path cli; // the command, in the application folder
#ifndef _WIN32
    // When set, the command's writes fail beyond this many bytes of a file, as on a full disk.
    std::optional<rlim_t> file_size_limit;
#endif
};
