# TarvikTestSupport.psm1: what the Pester tests of the module share: a fresh application folder with the built
# command and the module as it ships, copies of the demo installations, snapshots of a folder's files and the
# stand-in IIS of the command's own tests.

Set-StrictMode -Version 2.0

# A new empty folder below the system's temporary folder; the caller removes it.
function New-TestFolder {
    param([string] $Prefix = 'tarvik_pester_')
    $folder = Join-Path ([System.IO.Path]::GetTempPath()) ($Prefix + [guid]::NewGuid().ToString('N'))
    New-Item -ItemType Directory -Path $folder | Out-Null
    return $folder
}

# A fresh application folder at $Target: the command, the shipped catalogue and configuration, the empty
# powershell_scripts folder and the module as it ships.
function New-TestApplicationFolder {
    param([Parameter(Mandatory = $true)] [string] $ApplicationFolder, [Parameter(Mandatory = $true)] [string] $Target)
    New-Item -ItemType Directory -Path (Join-Path $Target 'powershell_scripts') -Force | Out-Null
    foreach ($name in @('tarvik-installer-cli', 'tarvik-installer-cli.exe', 'app_data.xml')) {
        $source = Join-Path $ApplicationFolder $name
        if (Test-Path -LiteralPath $source) { Copy-Item -LiteralPath $source -Destination $Target }
    }
    $resources = Join-Path $PSScriptRoot '../../resources'
    Copy-Item -LiteralPath (Join-Path $resources 'configurations.xml') -Destination $Target
    Copy-Item -LiteralPath (Join-Path $ApplicationFolder 'TarvikInstaller') -Destination $Target -Recurse
    return $Target
}

# A copy of one demo installation (tarvik-2023.4, tarvik-2025.1) at $Target.
function Copy-DemoInstallation {
    param([string] $DemoFolder, [string] $Demo, [string] $Target)
    Copy-Item -LiteralPath (Join-Path $DemoFolder $Demo) -Destination $Target -Recurse
    return $Target
}

# Every file below a folder, by its path relative to the folder, with its hash: two snapshots are equal exactly
# when no file was added, removed or changed.
function Get-FileSnapshot {
    param([string] $Folder)
    $files = [ordered] @{}
    foreach ($file in Get-ChildItem -LiteralPath $Folder -Recurse -File | Sort-Object FullName) {
        $files[$file.FullName.Substring($Folder.Length)] = (Get-FileHash -LiteralPath $file.FullName).Hash
    }
    return $files
}

# A value as compact JSON, for comparing nested values whole with Should -Be.
function ConvertTo-Comparable {
    param($Value)
    return (ConvertTo-Json -InputObject $Value -Compress -Depth 6)
}

# ---- the stand-in IIS ----------------------------------------------------------------------------------------------
# Its powershell.exe, first on the PATH, runs $env:TARVIK_PWSH with the stand-in WebAdministration module and
# elevation; IIS is the JSON file iis.json in the folder $env:TARVIK_IIS_STANDIN, and every cmdlet call is recorded in
# calls.jsonl there.

$script:standInTools = [System.IO.Path]::GetFullPath((Join-Path $PSScriptRoot '../tools/powershell_standin'))
$script:pathBefore = $null

# A fresh stand-in IIS below $Folder: two sites, a pool of IIS's own, the given folders and no applications. Puts the
# stand-in powershell.exe first on the PATH until Stop-StandInIis.
function Start-StandInIis {
    param([string] $Folder, [string[]] $Folders)
    $iis = Join-Path $Folder ('iis_' + [guid]::NewGuid().ToString('N'))
    New-Item -ItemType Directory -Path $iis | Out-Null
    $state = [ordered] @{
        sites        = @([ordered] @{ name = 'Default Web Site'; id = 1 }, [ordered] @{ name = 'Intranet'; id = 2 })
        appPools     = @([ordered] @{ name = 'DefaultAppPool'; enable32BitAppOnWin64 = $false
                managedPipelineMode = 'Integrated' })
        applications = @()
        folders      = @($Folders)
    }
    [System.IO.File]::WriteAllText((Join-Path $iis 'iis.json'), (ConvertTo-Json -InputObject $state -Depth 4))
    if ($null -eq $script:pathBefore) { $script:pathBefore = $env:PATH }
    $env:TARVIK_IIS_STANDIN = $iis
    $env:PATH = $script:standInTools + [System.IO.Path]::PathSeparator + $script:pathBefore
    return $iis
}

function Stop-StandInIis {
    if ($null -ne $script:pathBefore) { $env:PATH = $script:pathBefore }
    $script:pathBefore = $null
    Remove-Item Env:TARVIK_IIS_STANDIN -ErrorAction SilentlyContinue
}

function Get-StandInIis {
    param([string] $Iis)
    return Get-Content -LiteralPath (Join-Path $Iis 'iis.json') -Raw | ConvertFrom-Json
}

# The cmdlets called so far, in the caller's and the elevated PowerShell.
function Get-StandInCommand {
    param([string] $Iis)
    $calls = Join-Path $Iis 'calls.jsonl'
    if (-not (Test-Path -LiteralPath $calls)) { return @() }
    return @(Get-Content -LiteralPath $calls | ForEach-Object { ($_ | ConvertFrom-Json).command })
}

Export-ModuleMember -Function New-TestFolder, New-TestApplicationFolder, Copy-DemoInstallation, Get-FileSnapshot,
    ConvertTo-Comparable, Start-StandInIis, Stop-StandInIis, Get-StandInIis, Get-StandInCommand
