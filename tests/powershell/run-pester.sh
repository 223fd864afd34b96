#!/usr/bin/env bash
# Runs one Pester test file of tests/powershell under PowerShell 7 against the built command: run by CTest.
# usage: run-pester.sh BUILD_DIR TEST_FILE
# Exits 77 (CTest: skipped), saying what is missing, when there is no pwsh or no Pester: scripts/test installs both
# into the build folder (scripts/lib/powershell.sh), or TARVIK_PWSH and TARVIK_PESTER name others.
set -euo pipefail
build_dir=$(cd "$1" && pwd)
test_file=$2
here=$(cd "$(dirname "$0")" && pwd)
pwsh=${TARVIK_PWSH:-$build_dir/powershell/pwsh}
pester=${TARVIK_PESTER:-$build_dir/pester/Pester.psd1}
if [ ! -x "$pwsh" ]; then
    echo "skipped: PowerShell 7 is not installed at $pwsh: scripts/test installs it as a .NET tool when the .NET SDK" \
        "(dotnet) is there, or set TARVIK_PWSH to a pwsh"
    exit 77
fi
if [ ! -f "$pester" ]; then
    echo "skipped: Pester is not installed at $pester: scripts/test installs it from NuGet when the .NET SDK is" \
        "there (or: bash -c '. scripts/lib/powershell.sh && ensure_pester $build_dir/pester'), or set TARVIK_PESTER"
    exit 77
fi
# The stand-in powershell.exe of the IIS tests, and the SSH servers' powershell subsystem, run this pwsh too.
TARVIK_PWSH=$(cd "$(dirname "$pwsh")" && pwd)/$(basename "$pwsh")
export TARVIK_PWSH
export POWERSHELL_TELEMETRY_OPTOUT=1 POWERSHELL_UPDATECHECK=Off DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
exec "$TARVIK_PWSH" -NoProfile -NonInteractive -File "$here/Invoke-TarvikPester.ps1" -PesterModule "$pester" \
    -TestFile "$here/$test_file" \
    -ApplicationFolder "$build_dir/app" -DemoFolder "$(cd "$here/../../examples/demo" && pwd)" -BuildFolder "$build_dir"
