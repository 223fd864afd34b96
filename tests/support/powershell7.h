// powershell7.h: where the tests find PowerShell 7 (pwsh) to run what the program sends to PowerShell, and why they
// skip without it.
#pragma once

#include <string>

namespace powershell7 {

// The pwsh of the tests: $TARVIK_PWSH, else the .NET tool that scripts/test installs into the build folder. "" when
// there is none; then *reason says what is missing.
std::string pwshPath(std::string* reason);

} // namespace powershell7
