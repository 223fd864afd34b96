<#
.SYNOPSIS
Carries one configurations.xml to many Tarvik servers through PowerShell remoting and imports it on each.

.DESCRIPTION
Opens a remote session to every server (-HostName: SSH remoting of PowerShell 7; -ComputerName: WinRM), copies the
installer folder (when -InstallerFolder is given, as one zip file) and the configuration file to each server's
application folder with Copy-Item -ToSession, and then on all servers at once, at most -ThrottleLimit at a time:

- by default, imports the configuration (with -BackupPath, keeping the originals of the changed files in a new
  time-stamped folder below that folder on each server, for Restore-TarvikConfiguration);
- with -WhatIf, runs the dry run instead and returns each server's diffs (the installer and the configuration file
  are still copied: the dry run needs them; no installation changes);
- with -Check, runs only the drift check and returns the places that differ.

Returns one object per server (ComputerName, Status, Summary, WarningCount, Changes, Differences, BackupPath, Started,
Finished, Error). A server that cannot be reached, or whose run fails (for example a missing installation), is one
object with Status 'Unreachable' or 'Failed' and the reason in Error; the other servers complete.

On each server the installer is looked for in -ApplicationFolder, else in the folder that the server's environment
variable TARVIK_APPLICATION_FOLDER names, else in "Tarvik Installer" below Program Files. The installation is
-Root, else the server's TARVIK_ROOT, else the import root folder stored in the copied configurations.xml.

.PARAMETER HostName
The servers, for SSH remoting (PowerShell 7 on this side and on the servers, with "pwsh -sshs" as the SSH server's
powershell subsystem).

.PARAMETER UserName
The user for SSH remoting.

.PARAMETER KeyFilePath
The private key for SSH remoting.

.PARAMETER Port
The SSH port of the servers.

.PARAMETER SshOption
Further SSH options, for example @{ UserKnownHostsFile = 'C:\keys\known_hosts' }.

.PARAMETER ComputerName
The servers, for WinRM remoting.

.PARAMETER Credential
The credential for WinRM remoting.

.PARAMETER ConfigurationFile
The configurations.xml to carry to every server.

.PARAMETER InstallerFolder
An installer folder (tarvik-installer-cli, app_data.xml, TarvikInstaller\) to copy to every server first.

.PARAMETER ApplicationFolder
Where the installer is on the servers.

.PARAMETER Root
The installation's root folder on the servers.

.PARAMETER Version
The installation's product version; by default the import version stored in the configuration file.

.PARAMETER BackupPath
A folder on the servers below which each import keeps its backup.

.PARAMETER Secret
Secrets for the secret references of the configuration file, by parameter name, carried to every server (remoting
keeps a SecureString encrypted on the way) and handed to the command there through its environment only:
@{ 'JWT Signing Key' = (Read-Host -AsSecureString) } for a value {secret:env:TARVIK_SECRET_JWT_SIGNING_KEY} (see
Import-TarvikConfiguration). Secrets that differ from server to server are best kept on each server: a reference
{secret:env:NAME} to a machine environment variable, or {secret:file:PATH} to a file of the server's.

.PARAMETER Check
Run only the drift check.

.PARAMETER ThrottleLimit
How many servers work at once (default 32).

.EXAMPLE
.\Update-TarvikServers.ps1 -HostName web01, web02, web03 -UserName admin -ConfigurationFile .\configurations.xml -Version 2025.1 -WhatIf
Shows, per server, what the import would change.

.EXAMPLE
.\Update-TarvikServers.ps1 -ComputerName web01, web02 -ConfigurationFile .\configurations.xml -Root 'C:\inetpub\Tarvik' -Version 2025.1 -BackupPath 'D:\Backups\Tarvik' | Format-Table ComputerName, Status, Summary, BackupPath
Imports on two servers over WinRM, each keeping a backup.

.EXAMPLE
.\Update-TarvikServers.ps1 -HostName web01, web02 -UserName admin -ConfigurationFile .\configurations.xml -Version 2025.1 -Secret @{ 'JWT Signing Key' = (Read-Host -AsSecureString) }
Imports on two servers, the signing key typed in once and given to each server's import.

.EXAMPLE
.\Update-TarvikServers.ps1 -HostName web01, web02 -UserName admin -ConfigurationFile .\configurations.xml -Check | Where-Object Status -ne 'InLine'
Lists the servers whose installation no longer holds the configuration.
#>
[CmdletBinding(SupportsShouldProcess = $true, DefaultParameterSetName = 'Ssh')]
param(
    [Parameter(Mandatory = $true, ParameterSetName = 'Ssh')] [string[]] $HostName,
    [Parameter(ParameterSetName = 'Ssh')] [string] $UserName,
    [Parameter(ParameterSetName = 'Ssh')] [string] $KeyFilePath,
    [Parameter(ParameterSetName = 'Ssh')] [int] $Port,
    [Parameter(ParameterSetName = 'Ssh')] [hashtable] $SshOption,
    [Parameter(Mandatory = $true, ParameterSetName = 'WinRm')] [string[]] $ComputerName,
    [Parameter(ParameterSetName = 'WinRm')] [pscredential] $Credential,
    [Parameter(Mandatory = $true)] [string] $ConfigurationFile,
    [string] $InstallerFolder,
    [string] $ApplicationFolder,
    [string] $Root,
    [string] $Version,
    [string] $BackupPath,
    [switch] $Check,
    [hashtable] $Secret,
    [int] $ThrottleLimit = 32
)

Set-StrictMode -Version 2.0
$ErrorActionPreference = 'Stop'

# What runs on each server: one block for every step, so that each server resolves its own folders the same way.
$onServer = {
    param([string] $Step, [string] $ApplicationFolder, [string] $Root, [string] $Version, [string] $BackupPath,
        [string] $Archive, [hashtable] $Secret)
    $ErrorActionPreference = 'Stop'
    $started = [DateTime]::UtcNow
    if (-not $ApplicationFolder) { $ApplicationFolder = $env:TARVIK_APPLICATION_FOLDER }
    if (-not $ApplicationFolder -and $env:ProgramFiles) {
        $ApplicationFolder = Join-Path $env:ProgramFiles 'Tarvik Installer'
    }
    if (-not $ApplicationFolder) { throw 'no application folder: give -ApplicationFolder' }
    if (-not $Root) { $Root = $env:TARVIK_ROOT }
    if ($Step -eq 'Locate') {
        New-Item -ItemType Directory -Path $ApplicationFolder -Force -WhatIf:$false | Out-Null
        return $ApplicationFolder
    }
    if ($Step -eq 'Unpack') {
        Expand-Archive -LiteralPath $Archive -DestinationPath $ApplicationFolder -Force -WhatIf:$false
        Remove-Item -LiteralPath $Archive -WhatIf:$false
        # A zip keeps no execute permission; Windows needs none.
        if ([System.Environment]::OSVersion.Platform -ne 'Win32NT') {
            chmod +x (Join-Path $ApplicationFolder 'tarvik-installer-cli')
        }
        return
    }
    if ($Root -and -not (Test-Path -LiteralPath $Root -PathType Container)) {
        throw "the installation's root folder $Root does not exist"
    }
    Import-Module (Join-Path $ApplicationFolder 'TarvikInstaller') -Force
    $settings = @{ ApplicationFolder = $ApplicationFolder }
    if ($Root) { $settings.Root = $Root }
    if ($Version) { $settings.Version = $Version }
    if ($Secret) { $settings.Secret = $Secret }
    $result = [ordered] @{ Step = $Step; Summary = $null; WarningCount = 0; Changes = @(); Differences = @()
        BackupPath = $null; Started = $started; Finished = $null }
    if ($Step -eq 'Check') {
        $rows = @(Test-TarvikConfiguration @settings)
        $result.Differences = @($rows | Select-Object Parameter, File, Status)
        $result.Summary = "$($rows.Count) places differ"
    } elseif ($Step -eq 'WhatIf') {
        $import = Import-TarvikConfiguration @settings -WhatIf -WarningAction SilentlyContinue
        $result.Summary = $import.Summary
        $result.WarningCount = $import.WarningCount
        $result.Changes = @($import.Changes | Select-Object File, Diff)
    } else {
        # A new folder below BackupPath, named by the command.
        if ($BackupPath) { $settings.BackupUnder = $BackupPath }
        $import = Import-TarvikConfiguration @settings -Confirm:$false -WhatIf:$false -WarningAction SilentlyContinue
        $result.Summary = $import.Summary
        $result.WarningCount = $import.WarningCount
        $result.BackupPath = $import.BackupPath
    }
    $result.Finished = [DateTime]::UtcNow
    [pscustomobject] $result
}

function New-ServerResult {
    param([string] $Name, [string] $Status, $Data, [string] $Reason)
    $result = [ordered] @{ PSTypeName = 'TarvikFleet.ServerResult'; ComputerName = $Name; Status = $Status
        Summary = $null; WarningCount = 0; Changes = @(); Differences = @(); BackupPath = $null; Started = $null
        Finished = $null; Error = $Reason }
    if ($null -ne $Data) {
        foreach ($name in @('Summary', 'WarningCount', 'Changes', 'Differences', 'BackupPath', 'Started', 'Finished')) {
            $result[$name] = $Data.$name
        }
    }
    [pscustomobject] $result
}

# The name of the server that an error record of remoting concerns.
function Get-ErrorServer {
    param($Record)
    if ($null -ne $Record.PSObject.Properties['OriginInfo'] -and $null -ne $Record.OriginInfo) {
        return [string] $Record.OriginInfo.PSComputerName
    }
    return $null
}

$servers = @(if ($PSCmdlet.ParameterSetName -eq 'Ssh') { $HostName } else { $ComputerName })
$connection = @{}
if ($PSCmdlet.ParameterSetName -eq 'Ssh') {
    $connection.HostName = $HostName
    if ($UserName) { $connection.UserName = $UserName }
    if ($KeyFilePath) { $connection.KeyFilePath = $KeyFilePath }
    if ($Port) { $connection.Port = $Port }
    if ($SshOption) { $connection.Options = $SshOption }
} else {
    $connection.ComputerName = $ComputerName
    $connection.ThrottleLimit = $ThrottleLimit
    if ($Credential) { $connection.Credential = $Credential }
}

$configuration = (Resolve-Path -LiteralPath $ConfigurationFile).ProviderPath
$sessions = @()
$archive = $null
try {
    $openErrors = @()
    $sessions = @(New-PSSession @connection -ErrorAction SilentlyContinue -ErrorVariable openErrors)
    $open = @($sessions | ForEach-Object { $_.ComputerName })
    foreach ($server in $servers) {
        if ($open -contains $server) { continue }
        $reason = @($openErrors | Where-Object { "$_" -like "*$server*" } | Select-Object -First 1)
        if ($reason.Count -eq 0) { $reason = @($openErrors | Select-Object -First 1) }
        New-ServerResult $server 'Unreachable' $null ([string] ($reason | Select-Object -First 1))
    }
    if ($sessions.Count -eq 0) { return }

    # Copying: the installer as one zip (far fewer round trips than its files), then the configuration file.
    if ($InstallerFolder) {
        $archive = Join-Path ([System.IO.Path]::GetTempPath()) ('tarvik-installer-' + [guid]::NewGuid().ToString('N') + '.zip')
        Compress-Archive -Path (Join-Path $InstallerFolder '*') -DestinationPath $archive -CompressionLevel Fastest -WhatIf:$false
    }
    $ready = @()
    foreach ($session in $sessions) {
        try {
            $folder = Invoke-Command -Session $session -ScriptBlock $onServer -ArgumentList 'Locate', $ApplicationFolder
            if ($archive) {
                $remoteArchive = Invoke-Command -Session $session -ScriptBlock {
                    Join-Path ([System.IO.Path]::GetTempPath()) ('tarvik-installer-' + [guid]::NewGuid().ToString('N') + '.zip')
                }
                Copy-Item -ToSession $session -LiteralPath $archive -Destination $remoteArchive -WhatIf:$false
                Invoke-Command -Session $session -ScriptBlock $onServer -ArgumentList 'Unpack', $folder, '', '', '', $remoteArchive
            }
            $target = Invoke-Command -Session $session -ScriptBlock { param($f) Join-Path $f 'configurations.xml' } -ArgumentList $folder
            Copy-Item -ToSession $session -LiteralPath $configuration -Destination $target -WhatIf:$false
            $ready += $session
        } catch {
            New-ServerResult $session.ComputerName 'Failed' $null "copying: $($_.Exception.Message)"
        }
    }
    if ($ready.Count -eq 0) { return }

    $step = 'Import'
    if ($Check) { $step = 'Check' }
    elseif (-not $PSCmdlet.ShouldProcess("$($ready.Count) servers", 'Import the configuration')) { $step = 'WhatIf' }
    $runErrors = @()
    $results = @(Invoke-Command -Session $ready -ThrottleLimit $ThrottleLimit -ScriptBlock $onServer `
            -ArgumentList $step, $ApplicationFolder, $Root, $Version, $BackupPath, '', $Secret -ErrorAction SilentlyContinue `
            -ErrorVariable runErrors)
    $failed = @{}
    foreach ($record in $runErrors) {
        $name = Get-ErrorServer $record
        if ($name -and -not $failed.ContainsKey($name)) { $failed[$name] = $record.Exception.Message }
    }
    foreach ($session in $ready) {
        $name = $session.ComputerName
        $data = @($results | Where-Object { $_.PSComputerName -eq $name }) | Select-Object -First 1
        if ($failed.ContainsKey($name) -or $null -eq $data) {
            $reason = if ($failed.ContainsKey($name)) { $failed[$name] } else { 'no result' }
            New-ServerResult $name 'Failed' $null $reason
            continue
        }
        $status = switch ($step) {
            'Check' { if (@($data.Differences).Count -eq 0) { 'InLine' } else { 'Drifted' } }
            'WhatIf' { if (@($data.Changes).Count -eq 0) { 'Unchanged' } else { 'WouldChange' } }
            default { 'Imported' }
        }
        New-ServerResult $name $status $data $null
    }
} finally {
    if ($sessions.Count -gt 0) { Remove-PSSession -Session $sessions -WhatIf:$false }
    if ($archive -and (Test-Path -LiteralPath $archive)) { Remove-Item -LiteralPath $archive -WhatIf:$false }
}
