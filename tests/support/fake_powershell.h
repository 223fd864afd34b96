// fake_powershell.h: a stand-in "powershell.exe" on the PATH for the tests of the IIS set-up's run, in core, the
// command and the wizard. It is a small shell script (on Windows the program tests/tools/fake_powershell, whose path
// the build gives as TARVIK_FAKE_POWERSHELL_EXE) that records its arguments, writes plenty to both of its output
// streams, writes the chosen content to powershell_scripts/redirect_output.txt (or nothing, as after a refused
// elevation) and exits with the chosen code.
#pragma once

#include "core_seams.h"
#include "platform.h"
#include "process_util.h"

#include "test_folder.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

class FakePowerShell
{
  public:
    // The stand-in's folder goes first on the PATH until the object is destroyed.
    FakePowerShell() : folder(freshFolder("tarvik_fake_powershell"))
    {
        had_path = std::getenv("PATH") != nullptr;
        old_path = platform::environmentVariable("PATH");
#ifdef TARVIK_FAKE_POWERSHELL_EXE
        std::filesystem::copy_file(TARVIK_FAKE_POWERSHELL_EXE, folder / "powershell.exe");
        setPath(platform::utf8Path(folder) + ";" + old_path);
#else
        setPath(folder.string() + ":" + old_path);
#endif
        behave(0, std::string());
    }
    ~FakePowerShell()
    {
        core_seams::setEnvironmentVariable("PATH", had_path ? old_path.c_str() : nullptr);
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    FakePowerShell(const FakePowerShell&) = delete;
    FakePowerShell& operator=(const FakePowerShell&) = delete;

    // The stand-in scripts need a POSIX shell; without one (as on Windows) the tests that use them skip.
    static bool shellAvailable()
    {
        return process_util::findOnPath("sh", platform::environmentVariable("PATH"), ':').has_value();
    }

    // Whether the stand-in can run here: the Windows build has a program of its own, elsewhere it needs the shell.
    static bool available()
    {
#ifdef TARVIK_FAKE_POWERSHELL_EXE
        return std::filesystem::is_regular_file(TARVIK_FAKE_POWERSHELL_EXE);
#else
        return shellAvailable();
#endif
    }

    // From now on the stand-in writes `output` (bytes, as PowerShell's Out-File would) to the output file, or leaves
    // that file alone when it is nullopt, and exits with exit_code.
    void behave(int exit_code, const std::optional<std::string>& output)
    {
        const auto output_file = folder / "output";
        std::filesystem::remove(output_file);
        if (output) std::ofstream(output_file, std::ios::binary) << *output;
#ifdef TARVIK_FAKE_POWERSHELL_EXE
        std::ofstream(folder / "exit_code", std::ios::trunc) << exit_code;
        std::filesystem::remove(folder / "arguments");
        return;
#endif
        const std::string bin = folder.string();
        std::ofstream script(folder / "powershell.exe", std::ios::binary | std::ios::trunc);
        script << "#!/bin/sh\n"
               << ": > '" << bin << "/arguments'\n"
               << "for argument in \"$@\"; do printf '%s\\0' \"$argument\" >> '" << bin
               << "/arguments'; done\n"
               // More than a pipe holds, the error stream first: a reader that waits on the output stream alone
               // would never see the end.
               << "head -c 300000 /dev/zero >&2\n"
               << "head -c 300000 /dev/zero\n"
               << "if [ -f '" << bin << "/output' ]; then cat '" << bin
               << "/output' > powershell_scripts/redirect_output.txt; fi\n"
               << "exit " << exit_code << "\n";
        script.close();
        std::filesystem::permissions(folder / "powershell.exe", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
        std::filesystem::remove(folder / "arguments");
    }

    // A PowerShell that never returns: it starts a child that outlives it unless its whole tree is ended, writes the
    // child's process id to the file "child" and waits. False where the stand-in cannot do that (Windows build).
    bool hang()
    {
#ifdef TARVIK_FAKE_POWERSHELL_EXE
        return false;
#endif
        const std::string bin = folder.string();
        std::ofstream script(folder / "powershell.exe", std::ios::binary | std::ios::trunc);
        script << "#!/bin/sh\n"
               << ": > '" << bin << "/arguments'\n"
               << "sleep 1000 &\n"
               << "echo $! > '" << bin << "/child.tmp'\n"
               << "mv '" << bin << "/child.tmp' '" << bin << "/child'\n"
               << "wait\n";
        script.close();
        std::filesystem::permissions(folder / "powershell.exe", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
        return true;
    }

    // The process id of the hanging stand-in's child, 0 until it has started.
    int childPid() const
    {
        std::ifstream in(folder / "child");
        int pid = 0;
        return in >> pid ? pid : 0;
    }

    bool wasStarted() const
    {
        return std::filesystem::exists(folder / "arguments");
    }

    // The arguments of the latest start.
    std::vector<std::string> arguments() const
    {
        std::ifstream in(folder / "arguments", std::ios::binary);
        std::vector<std::string> result;
        std::string argument;
        while (std::getline(in, argument, '\0'))
            result.push_back(argument);
        return result;
    }

    // Only the stand-in's folder on the PATH, without it: nothing named powershell.exe can be found.
    void hide()
    {
        std::filesystem::remove(folder / "powershell.exe");
        setPath(folder.string());
    }

    const std::filesystem::path folder;

  private:
    static void setPath(const std::string& value)
    {
        core_seams::setEnvironmentVariable("PATH", value.c_str());
    }

    bool had_path = false;
    std::string old_path;
};
