// fake_powershell.cpp: the stand-in "powershell.exe" of the IIS set-up's tests.
#include "fake_powershell.h"
#include "core_seams.h"

#include "platform.h"
#include "process_util.h"

#include "test_folder.h"

#include <cstdlib>
#include <fstream>

FakePowerShell::FakePowerShell() : folder(freshFolder("tarvik_fake_powershell"))
{
    // old_path alone cannot tell an unset PATH from an empty one; this flag lets the destructor
    // remove the variable instead of setting it to nothing.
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

FakePowerShell::~FakePowerShell()
{
    core_seams::setEnvironmentVariable("PATH", had_path ? old_path.c_str() : nullptr);
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(folder, error);
}

bool FakePowerShell::shellAvailable()
{
    return process_util::findOnPath("sh", platform::environmentVariable("PATH"), ':').has_value();
}

bool FakePowerShell::available()
{
#ifdef TARVIK_FAKE_POWERSHELL_EXE
    return std::filesystem::is_regular_file(TARVIK_FAKE_POWERSHELL_EXE);
#else
    return shellAvailable();
#endif
}

void FakePowerShell::behave(int exit_code, const std::optional<std::string>& output)
{
    const auto output_file = folder / "output";
    // Removed first, so that nullopt leaves no output from an earlier call.
    std::filesystem::remove(output_file);
    if (output) std::ofstream(output_file, std::ios::binary) << *output;
#ifdef TARVIK_FAKE_POWERSHELL_EXE
    std::ofstream(folder / "exit_code", std::ios::trunc) << exit_code;
    std::filesystem::remove(folder / "arguments");
#else
    const std::string bin = folder.string();
    std::ofstream script(folder / "powershell.exe", std::ios::binary | std::ios::trunc);
    // The script empties the arguments file at each start and ends each argument with a NUL, so
    // arguments containing line breaks or blanks stay whole.
    script << "#!/bin/sh\n"
           << ": > '" << bin << "/arguments'\n"
           << "for argument in \"$@\"; do printf '%s\\0' \"$argument\" >> '" << bin
           << "/arguments'; done\n"
           // More than a pipe holds, the error stream first: a reader that waits on the output stream alone would
           // never see the end.
           << "head -c 300000 /dev/zero >&2\n"
           << "head -c 300000 /dev/zero\n"
           << "if [ -f '" << bin << "/output' ]; then cat '" << bin
           << "/output' > powershell_scripts/redirect_output.txt; fi\n"
           << "exit " << exit_code << "\n";
    script.close();
    std::filesystem::permissions(folder / "powershell.exe", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    // Forgets earlier starts, so wasStarted() tells only of starts since this call.
    std::filesystem::remove(folder / "arguments");
#endif
}

bool FakePowerShell::hang()
{
#ifdef TARVIK_FAKE_POWERSHELL_EXE
    return false;
#else
    const std::string bin = folder.string();
    std::ofstream script(folder / "powershell.exe", std::ios::binary | std::ios::trunc);
    // The process id is written under a temporary name and then renamed, so childPid() finds
    // either no file or a complete number. The final wait keeps the shell running as long as its
    // child.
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
#endif
}

int FakePowerShell::childPid() const
{
    std::ifstream in(folder / "child");
    int pid = 0;
    return in >> pid ? pid : 0;
}

bool FakePowerShell::wasStarted() const
{
    return std::filesystem::exists(folder / "arguments");
}

std::vector<std::string> FakePowerShell::arguments() const
{
    std::ifstream in(folder / "arguments", std::ios::binary);
    std::vector<std::string> result;
    std::string argument;
    while (std::getline(in, argument, '\0'))
        result.push_back(argument);
    return result;
}

void FakePowerShell::hide()
{
    std::filesystem::remove(folder / "powershell.exe");
    setPath(folder.string());
}

void FakePowerShell::setPath(const std::string& value)
{
    core_seams::setEnvironmentVariable("PATH", value.c_str());
}
