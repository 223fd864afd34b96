# scripts/lib/powershell.sh: PowerShell 7 for the tests that run what the program sends to PowerShell. Sourced by
# the scripts; needs nothing else from them.

# The version that the tests run under: later ones may need a newer .NET than the machines carry.
TARVIK_POWERSHELL_VERSION=7.6.9

# ensure_powershell FOLDER
# Prints the path of a pwsh of version $TARVIK_POWERSHELL_VERSION: the .NET tool in FOLDER, else a pwsh on the PATH,
# else the .NET tool installed into FOLDER now (from NuGet). Returns 1, after saying on standard error what is missing,
# when there is no such pwsh and no .NET SDK to install it with; returns 2 when the install itself failed.
ensure_powershell() {
    local folder=$1
    export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 POWERSHELL_TELEMETRY_OPTOUT=1 POWERSHELL_UPDATECHECK=Off
    # The tool's own store names its version, so no pwsh has to start to tell it.
    if [ -x "$folder/pwsh" ] && [ -d "$folder/.store/powershell/$TARVIK_POWERSHELL_VERSION" ]; then
        echo "$folder/pwsh"
        return 0
    fi
    local on_path
    on_path=$(command -v pwsh 2>/dev/null || true)
    if [ -n "$on_path" ] && [ "$("$on_path" --version 2>/dev/null)" = "PowerShell $TARVIK_POWERSHELL_VERSION" ]; then
        echo "$on_path"
        return 0
    fi
    if ! command -v dotnet >/dev/null 2>&1; then
        echo "PowerShell $TARVIK_POWERSHELL_VERSION is missing and cannot be installed: the .NET SDK (dotnet) is not" \
            "installed; the tests that need PowerShell will be skipped" >&2
        return 1
    fi
    # Another version in the folder is replaced.
    if [ -e "$folder/pwsh" ]; then
        dotnet tool uninstall PowerShell --tool-path "$folder" >&2 || true
    fi
    mkdir -p "$folder"
    echo "Installing PowerShell $TARVIK_POWERSHELL_VERSION as a .NET tool into $folder" >&2
    if ! dotnet tool install PowerShell --version "$TARVIK_POWERSHELL_VERSION" --tool-path "$folder" >&2; then
        echo "error: installing PowerShell $TARVIK_POWERSHELL_VERSION with dotnet failed" >&2
        return 2
    fi
    echo "$folder/pwsh"
}

# The Pester that the module's tests run under (tests/powershell), from NuGet.
TARVIK_PESTER_VERSION=5.7.1

# ensure_pester FOLDER
# Makes FOLDER hold the Pester module of version $TARVIK_PESTER_VERSION (FOLDER/Pester.psd1), fetched from NuGet by
# the .NET SDK's own client (a restore of a project that only downloads the package). Returns 1, after saying so,
# when there is no .NET SDK; 2 when the download failed.
ensure_pester() {
    local folder=$1
    if [ -f "$folder/Pester.psd1" ] && [ "$(cat "$folder/.version" 2>/dev/null)" = "$TARVIK_PESTER_VERSION" ]; then
        return 0
    fi
    if ! command -v dotnet >/dev/null 2>&1; then
        echo "Pester $TARVIK_PESTER_VERSION is missing and cannot be installed: the .NET SDK (dotnet) is not" \
            "installed; the module's tests will be skipped" >&2
        return 1
    fi
    export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
    local scratch
    scratch=$(mktemp -d)
    cat >"$scratch/fetch.csproj" <<PROJECT
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup><TargetFramework>netstandard2.0</TargetFramework></PropertyGroup>
  <ItemGroup><PackageDownload Include="Pester" Version="[$TARVIK_PESTER_VERSION]" /></ItemGroup>
</Project>
PROJECT
    echo "Installing Pester $TARVIK_PESTER_VERSION from NuGet into $folder" >&2
    if ! dotnet restore "$scratch/fetch.csproj" --packages "$scratch/packages" >&2; then
        rm -rf "$scratch"
        echo "error: downloading Pester $TARVIK_PESTER_VERSION with dotnet failed" >&2
        return 2
    fi
    rm -rf "$folder"
    mkdir -p "$folder"
    # The package holds the module in tools/, beside the files of another installer.
    cp -R "$scratch/packages/pester/$TARVIK_PESTER_VERSION/tools/." "$folder/"
    echo "$TARVIK_PESTER_VERSION" >"$folder/.version"
    rm -rf "$scratch"
}
