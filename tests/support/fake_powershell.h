// fake_powershell.h: a stand-in "powershell.exe" on the PATH for the tests of the IIS set-up's run, in core, the
// command and the wizard. It is a small shell script (on Windows the program tests/tools/fake_powershell, whose path
// the build gives as TARVIK_FAKE_POWERSHELL_EXE) that records its arguments, writes plenty to both of its output
// streams, writes the chosen content to powershell_scripts/redirect_output.txt (or nothing, as after a refused
// elevation) and exits with the chosen code.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class FakePowerShell
{
  public:
    // The stand-in's folder goes first on the PATH until the object is destroyed.
    FakePowerShell();
    ~FakePowerShell();
    FakePowerShell(const FakePowerShell&) = delete;
    FakePowerShell& operator=(const FakePowerShell&) = delete;

    // The stand-in scripts need a POSIX shell; without one (as on Windows) the tests that use them skip.
    static bool shellAvailable();

    // Whether the stand-in can run here: the Windows build has a program of its own, elsewhere it needs the shell.
    static bool available();

    // From now on the stand-in writes `output` (bytes, as PowerShell's Out-File would) to the output file, or leaves
    // that file alone when it is nullopt, and exits with exit_code.
    void behave(int exit_code, const std::optional<std::string>& output);

    // A PowerShell that never returns: it starts a child that outlives it unless its whole tree is ended, writes the
    // child's process id to the file "child" and waits. False where the stand-in cannot do that (Windows build).
    bool hang();

    // The process id of the hanging stand-in's child, 0 until it has started.
    int childPid() const;

    bool wasStarted() const;

    // The arguments of the latest start.
    std::vector<std::string> arguments() const;

    // Only the stand-in's folder on the PATH, without it: nothing named powershell.exe can be found.
    void hide();

    const std::filesystem::path folder;

  private:
    static void setPath(const std::string& value);

    bool had_path = false;
    std::string old_path;
};
