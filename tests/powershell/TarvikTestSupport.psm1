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
# when no file was added, removed or changed. Files whose names match one of -Except (wildcards) are left out.
function Get-FileSnapshot {
    param([string] $Folder, [string[]] $Except = @())
    $files = [ordered] @{}
    foreach ($file in Get-ChildItem -LiteralPath $Folder -Recurse -File | Sort-Object FullName) {
        if (@($Except | Where-Object { $file.Name -like $_ }).Count -gt 0) { continue }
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
    # A desktop on which the stand-in's consent prompt can be shown; a test removes it to be a session without one.
    Set-Content -LiteralPath (Join-Path $iis 'desktop') -Value 'shown'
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

# Whether this process has administrator rights (as root, as CI has): the IIS set-up then runs without asking for
# elevation.
function Test-Administrator {
    return ((id -u) -eq '0')
}

# Runs a script file in a new PowerShell 7 without administrator rights and returns what it printed: as the user
# nobody (the given folders become nobody's) when this process is root, else as this user.
function Invoke-WithoutRights {
    param([string] $ScriptFile, [string[]] $Arguments, [string[]] $Folders, [string] $HomeFolder)
    $pwshArguments = @('-NoProfile', '-NonInteractive', '-File', $ScriptFile) + $Arguments
    if (-not (Test-Administrator)) { return & $env:TARVIK_PWSH @pwshArguments }
    New-Item -ItemType Directory -Path $HomeFolder -Force | Out-Null
    foreach ($folder in @($Folders) + $HomeFolder) { chown -R nobody:nogroup $folder }
    return & setpriv --reuid=nobody --regid=nogroup --clear-groups env "HOME=$HomeFolder" $env:TARVIK_PWSH @pwshArguments
}

# ---- SSH servers on loopback ---------------------------------------------------------------------------------------

# Starts one sshd per server, each on its own loopback address (127.A.B.10, .11, ... with A and B chosen at random,
# so that runs side by side do not meet) and one port, with its own host key, key-only login for a client key of the
# test, PowerShell 7 ($env:TARVIK_PWSH) as the powershell subsystem and the given environment (SetEnv) for its
# sessions. $Servers: a list of hashtables of environment variables, one per server. Returns what the client needs:
# HostNames, Port, UserName, KeyFilePath, SshOption and the servers' PidFiles (for Stop-SshServers).
function Start-SshServers {
    param([string] $Folder, [hashtable[]] $Servers)
    $sshd = '/usr/sbin/sshd'
    if (-not (Test-Path -LiteralPath $sshd)) { throw "sshd is missing ($sshd): scripts/test installs openssh-server" }
    New-Item -ItemType Directory -Path $Folder -Force | Out-Null
    # sshd's privilege separation needs this folder (it is there while the system's sshd runs).
    if (Test-Administrator) { New-Item -ItemType Directory -Path '/run/sshd' -Force | Out-Null }
    $client = Join-Path $Folder 'client_key'
    $hostKey = Join-Path $Folder 'host_key'
    foreach ($key in @($client, $hostKey)) {
        if (-not (Test-Path -LiteralPath $key)) { ssh-keygen -q -t ed25519 -N '' -f $key | Out-Null }
    }
    Copy-Item -LiteralPath "$client.pub" -Destination (Join-Path $Folder 'authorized_keys')
    $random = [System.Random]::new()
    for ($try = 1; $try -le 5; $try++) {
        $network = "127.$($random.Next(1, 255)).$($random.Next(1, 255))"
        $port = $random.Next(20000, 60000)
        $started = @{ HostNames = @(); PidFiles = @() }
        for ($i = 0; $i -lt $Servers.Count; $i++) {
            $address = "$network.$(10 + $i)"
            $config = Join-Path $Folder "sshd_$i.conf"
            $pidFile = Join-Path $Folder "sshd_$i.pid"
            $lines = @(
                "Port $port", "ListenAddress $address", "HostKey $hostKey",
                "AuthorizedKeysFile $(Join-Path $Folder 'authorized_keys')", 'PasswordAuthentication no',
                'KbdInteractiveAuthentication no', 'PermitRootLogin prohibit-password', 'StrictModes no',
                "PidFile $pidFile", "Subsystem powershell $env:TARVIK_PWSH -sshs -NoLogo -NoProfile")
            $environment = @($Servers[$i].GetEnumerator() | Sort-Object Name | ForEach-Object { "$($_.Name)=`"$($_.Value)`"" })
            if ($environment.Count -gt 0) { $lines += 'SetEnv ' + ($environment -join ' ') }
            Set-Content -LiteralPath $config -Value $lines
            & $sshd -f $config -E (Join-Path $Folder "sshd_$i.log")
            if ($LASTEXITCODE -ne 0) { break }
            $started.HostNames += $address
            $started.PidFiles += $pidFile
        }
        if ($started.HostNames.Count -eq $Servers.Count) {
            # sshd listens before it goes into the background; its pid file follows from the background process.
            foreach ($pidFile in $started.PidFiles) {
                $deadline = [DateTime]::UtcNow.AddSeconds(30)
                while (-not (Test-Path -LiteralPath $pidFile) -and [DateTime]::UtcNow -lt $deadline) {
                    [System.Threading.Thread]::Yield() | Out-Null
                }
            }
            return [pscustomobject] @{
                HostNames   = $started.HostNames
                Network     = $network
                Port        = $port
                UserName    = [string] (id -un)
                KeyFilePath = $client
                SshOption   = @{ StrictHostKeyChecking = 'no'; UserKnownHostsFile = (Join-Path $Folder 'known_hosts') }
                PidFiles    = $started.PidFiles
            }
        }
        # The port was taken (by a run beside this one): stop what started and try another.
        Stop-SshServers ([pscustomobject] @{ PidFiles = $started.PidFiles })
    }
    throw "no sshd could be started in $Folder (see its sshd_*.log)"
}

# Stops the sshd processes of Start-SshServers (not the sessions' processes, which end with their connections).
function Stop-SshServers {
    param($Servers)
    foreach ($pidFile in @($Servers.PidFiles)) {
        if (Test-Path -LiteralPath $pidFile) {
            Stop-Process -Id ([int] (Get-Content -LiteralPath $pidFile)) -ErrorAction SilentlyContinue
        }
    }
}

Export-ModuleMember -Function Test-Administrator, Invoke-WithoutRights, Start-SshServers, Stop-SshServers, New-TestFolder, New-TestApplicationFolder, Copy-DemoInstallation, Get-FileSnapshot,
    ConvertTo-Comparable, Start-StandInIis, Stop-StandInIis, Get-StandInIis, Get-StandInCommand
