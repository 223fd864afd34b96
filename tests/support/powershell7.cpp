// powershell7.cpp: where the tests find PowerShell 7 (pwsh).
#include "powershell7.h"

#include "platform.h"

#include <filesystem>

namespace powershell7 {

// Picks one candidate path, the environment variable before the built-in default, and returns it
// only if a regular file is there; reason must not be null and is written on failure alone.
std::string pwshPath(std::string* reason)
{
#ifdef TARVIK_PWSH_DEFAULT
    const std::string configured = platform::environmentVariable("TARVIK_PWSH");
    const std::string path = configured.empty() ? std::string(TARVIK_PWSH_DEFAULT) : configured;
    std::error_code error;
    // With the error argument, a path that cannot be examined counts as absent instead of
    // throwing.
    if (std::filesystem::is_regular_file(platform::fsPath(path), error)) return path;
    *reason = "PowerShell 7 is not installed at " + path +
              ": scripts/test installs it as a .NET tool when the .NET SDK (dotnet) is there, or set TARVIK_PWSH "
              "to a pwsh";
#else
    *reason = "PowerShell 7 and the stand-in IIS run in the Linux build only: the Windows build's tests run under "
              "Wine, which has no PowerShell";
#endif
    return {};
}

} // namespace powershell7
