#!/usr/bin/env bash
# Runs the PowerShell module's tests under PowerShell 7 against the built command: run by CTest.
# usage: run-module-tests.sh BUILD_DIR. Exits 77 (CTest: skipped), saying what is missing, when there is no pwsh.
set -euo pipefail
build_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
pwsh=${TARVIK_PWSH:-$build_dir/powershell/pwsh}
if [ ! -x "$pwsh" ]; then
    echo "skipped: PowerShell 7 is not installed at $pwsh: scripts/test installs it as a .NET tool when the .NET SDK" \
        "(dotnet) is there, or set TARVIK_PWSH to a pwsh"
    exit 77
fi
# The stand-in powershell.exe of the IIS tests runs this pwsh too, from other folders.
TARVIK_PWSH=$(cd "$(dirname "$pwsh")" && pwd)/$(basename "$pwsh")
export TARVIK_PWSH
export POWERSHELL_TELEMETRY_OPTOUT=1 POWERSHELL_UPDATECHECK=Off DOTNET_CLI_TELEMETRY_OPTOUT=1
exec "$TARVIK_PWSH" -NoProfile -NonInteractive -File "$here/TarvikInstaller.Tests.ps1" \
    -ApplicationFolder "$build_dir/app" -DemoFolder "$here/../../examples/demo"
