<#
.SYNOPSIS
Carries one configurations.xml to many Tarvik servers through PowerShell remoting and imports it on each.

.DESCRIPTION
Works on all servers at once, at most -ThrottleLimit at a time, each from its own connection to the end (-HostName:
SSH remoting of PowerShell 7; -ComputerName: WinRM). For each server it opens a session, makes a temporary folder
of its own there (the user's alone), copies the configuration file into it (and the installer, when
-InstallerFolder is given, as one zip file) with Copy-Item -ToSession, runs the step and removes the folder again:

- by default, imports the configuration (with -BackupPath, keeping the originals of the changed files in a new
  time-stamped folder below that folder on each server, for Restore-TarvikConfiguration); -InstallerFolder puts the
  program into the server's application folder first;
- with -WhatIf, runs the dry run instead and returns each server's diffs;
- with -Check, runs only the drift check and returns the places that differ, with both values (secrets masked).

The configuration is passed to the command by its path in the temporary folder: the server's own configurations.xml
is neither read nor written, and no root folder or version is stored. -WhatIf and -Check change nothing on any
server: with -InstallerFolder they run the new program from the temporary folder, and the dry run and the check log
nothing. -InstallerFolder copies the program only, never log.txt, configurations.xml, configurations_databases.xml,
backups\ or powershell_scripts\ of the folder it is given.

Returns one object per server, in the order the servers were given (ComputerName, Status, Summary, WarningCount,
ChangedFiles, Changes, Differences, BackupPath, Started, Finished, Error), then a summary such as "3 imported,
1 unchanged, 1 failed, 1 unreachable" on the information stream (tag TarvikFleetSummary; shown unless
-InformationAction says otherwise). Status: Imported, Unchanged (the import or dry run would change no file),
WouldChange (-WhatIf), InLine or Drifted (-Check), Failed (the run failed, for example a missing installation) or
Unreachable (a host name that cannot be resolved, a connection refused or timed out, a session that cannot be
opened); Error says why. The other servers complete.

On each server the installer is looked for in -ApplicationFolder, else in the folder that the server's environment
variable TARVIK_APPLICATION_FOLDER names, else in "Tarvik Installer" below Program Files. The installation is
-Root, else the server's TARVIK_ROOT, else the import root folder stored in the copied configuration file.

.PARAMETER HostName
The servers, for SSH remoting (PowerShell 7 on this side and on the servers, with "pwsh -sshs" as the SSH server's
powershell subsystem).

.PARAMETER UserName
The user for SSH remoting.

.PARAMETER KeyFilePath
The private key for SSH remoting.

.PARAMETER Port
The SSH port of the servers (22 when not given).

.PARAMETER SshOption
Further SSH options, for example @{ UserKnownHostsFile = 'C:\keys\known_hosts' }.

.PARAMETER ComputerName
The servers, for WinRM remoting.

.PARAMETER Credential
The credential for WinRM remoting.

.PARAMETER ConfigurationFile
The configurations.xml to carry to every server.

.PARAMETER InstallerFolder
An installer folder (tarvik-installer-cli, app_data.xml, TarvikInstaller\) whose program goes to every server.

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
How many servers are worked on at once, from the connection to the result (default 32).

.EXAMPLE
.\Update-TarvikServers.ps1 -HostName web01, web02, web03 -UserName admin -ConfigurationFile .\configurations.xml -Version 2025.1 -WhatIf
Shows, per server, what the import would change.

.EXAMPLE
.\Update-TarvikServers.ps1 -ComputerName web01, web02 -ConfigurationFile .\configurations.xml -Root 'C:\inetpub\Tarvik' -Version 2025.1 -BackupPath 'D:\Backups\Tarvik'
Imports on two servers over WinRM, each keeping a backup; one table row per server, then the summary.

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
    [Parameter(Mandatory = $true)] [ValidateNotNullOrEmpty()] [string] $ConfigurationFile,
    [ValidateNotNullOrEmpty()] [string] $InstallerFolder,
    [string] $ApplicationFolder,
    [string] $Root,
    [string] $Version,
    [string] $BackupPath,
    [switch] $Check,
    [hashtable] $Secret,
    [ValidateRange(1, 1024)] [int] $ThrottleLimit = 32
)

Set-StrictMode -Version 2.0
$ErrorActionPreference = 'Stop'
if (-not $PSBoundParameters.ContainsKey('InformationAction')) { $InformationPreference = 'Continue' }

# What of an installer folder never goes to a server: the workstation's own files and what its runs left there.
$notProgram = @('log.txt', 'configurations.xml', 'configurations_databases.xml', 'backups', 'powershell_scripts')
# How long a server may take to accept the connection.
$connectTimeoutSeconds = 15

# On the server, first: a new temporary folder of the user's alone, for the configuration and the installer.
$prepareOnServer = {
    $work = Join-Path ([System.IO.Path]::GetTempPath()) ('tarvik-fleet-' + [guid]::NewGuid().ToString('N'))
    New-Item -ItemType Directory -Path $work -WhatIf:$false | Out-Null
    # Windows gives each user a temporary folder of their own; elsewhere it is shared.
    if ([System.Environment]::OSVersion.Platform -ne 'Win32NT') { chmod 700 $work }
    $work
}

# On the server: the step, with the configuration (and installer) in the temporary folder $Work, which it removes.
$onServer = {
    param([string] $Step, [string] $ApplicationFolder, [string] $Root, [string] $Version, [string] $BackupPath,
        [string] $Work, [bool] $Unpack, [hashtable] $Secret)
    $ErrorActionPreference = 'Stop'
    $started = [DateTime]::UtcNow
    try {
        if (-not $ApplicationFolder) { $ApplicationFolder = $env:TARVIK_APPLICATION_FOLDER }
        if (-not $ApplicationFolder -and $env:ProgramFiles) {
            $ApplicationFolder = Join-Path $env:ProgramFiles 'Tarvik Installer'
        }
        if (-not $ApplicationFolder) { throw 'no application folder: give -ApplicationFolder' }
        if (-not $Root) { $Root = $env:TARVIK_ROOT }
        $program = $ApplicationFolder
        if ($Unpack) {
            # Only an import puts the program into the application folder; a dry run and a check run it from $Work.
            if ($Step -eq 'Import') {
                New-Item -ItemType Directory -Path $ApplicationFolder -Force -WhatIf:$false | Out-Null
            } else {
                $program = Join-Path $Work 'installer'
            }
            Expand-Archive -LiteralPath (Join-Path $Work 'installer.zip') -DestinationPath $program -Force -WhatIf:$false
            # A zip keeps no execute permission; Windows needs none.
            if ([System.Environment]::OSVersion.Platform -ne 'Win32NT') {
                chmod +x (Join-Path $program 'tarvik-installer-cli')
            }
        }
        Import-Module (Join-Path $program 'TarvikInstaller') -Force
        $settings = @{ ApplicationFolder = $program; ConfigurationFile = (Join-Path $Work 'configurations.xml')
            ErrorAction = 'Stop' }
        if ($Root) { $settings.Root = $Root }
        if ($Version) { $settings.Version = $Version }
        if ($Secret) { $settings.Secret = $Secret }
        $result = [ordered] @{ Step = $Step; Summary = $null; WarningCount = 0; ChangedFiles = @(); Changes = @()
            Differences = @(); BackupPath = $null; Started = $started; Finished = $null }
        if ($Step -eq 'Check') {
            $rows = @(Test-TarvikConfiguration @settings)
            $result.Differences = @($rows | Select-Object Parameter, File, Status, Configured, Installed)
            $result.Summary = if ($rows.Count -eq 1) { '1 place differs' } else { "$($rows.Count) places differ" }
        } else {
            $settings.NoStore = $true
            $settings.WarningAction = 'SilentlyContinue'
            if ($Step -eq 'WhatIf') {
                $import = Import-TarvikConfiguration @settings -WhatIf
                $result.Changes = @($import.Changes | Select-Object File, Diff)
                $result.ChangedFiles = @($import.Changes | ForEach-Object { $_.File })
            } else {
                # A new folder below BackupPath, named by the command.
                if ($BackupPath) { $settings.BackupUnder = $BackupPath }
                $import = Import-TarvikConfiguration @settings -Confirm:$false -WhatIf:$false
                $result.ChangedFiles = @($import.ChangedFiles)
                $result.BackupPath = $import.BackupPath
            }
            $result.Summary = $import.Summary
            $result.WarningCount = $import.WarningCount
        }
        $result.Finished = [DateTime]::UtcNow
        [pscustomobject] $result
    } finally {
        Remove-Item -LiteralPath $Work -Recurse -Force -ErrorAction SilentlyContinue -WhatIf:$false
    }
}

# One server from the connection to its result, in a runspace of its own: returns Status (only when it did not get
# as far as a result), Error and the step's Data.
$perServer = {
    param([string] $Server, [hashtable] $Connection, [int] $ProbePort, [int] $TimeoutSeconds, [string] $Archive,
        [string] $Configuration, [string] $Step, [string] $ApplicationFolder, [string] $Root, [string] $Version,
        [string] $BackupPath, [string] $Prepare, [string] $OnServer, [hashtable] $Secret)
    $ErrorActionPreference = 'Stop'
    # The innermost reason of a failure: a socket's "Connection refused" rather than the call that met it.
    function Get-Reason {
        param($Failure)
        $e = $Failure.Exception
        while ($null -ne $e.InnerException) { $e = $e.InnerException }
        return $e.Message
    }
    $outcome = @{ Status = $null; Error = $null; Data = $null }

    # Whether the host answers at all, so that a name that cannot be resolved, a refused connection and a timeout
    # are each said in words (remoting says only that its transport ended).
    $address = $Server
    if ($address.Contains('@')) { $address = $address.Substring($address.LastIndexOf('@') + 1) }
    $port = $ProbePort
    if ($address -match '^([^:]+):(\d+)$') { $address = $Matches[1]; $port = [int] $Matches[2] }
    try {
        $addresses = [System.Net.Dns]::GetHostAddresses($address)
    } catch {
        $outcome.Status = 'Unreachable'
        $outcome.Error = "the host name $address cannot be resolved: $(Get-Reason $_)"
        return [pscustomobject] $outcome
    }
    $client = New-Object System.Net.Sockets.TcpClient
    try {
        if (-not $client.ConnectAsync($addresses, $port).Wait($TimeoutSeconds * 1000)) {
            $outcome.Error = "no answer from $address port $port within $TimeoutSeconds s: timed out"
        }
    } catch {
        $outcome.Error = "$address port ${port}: $(Get-Reason $_)"
    } finally {
        $client.Dispose()
    }
    if ($null -ne $outcome.Error) {
        $outcome.Status = 'Unreachable'
        return [pscustomobject] $outcome
    }

    $session = $null
    try {
        $session = New-PSSession @Connection
    } catch {
        $outcome.Status = 'Unreachable'
        $outcome.Error = "no session: $(Get-Reason $_)"
        return [pscustomobject] $outcome
    }
    $work = $null
    $stage = 'copying'
    try {
        $work = Invoke-Command -Session $session -ScriptBlock ([scriptblock]::Create($Prepare))
        $remote = Invoke-Command -Session $session -ScriptBlock { param($w) Join-Path $w 'configurations.xml' } -ArgumentList $work
        Copy-Item -ToSession $session -LiteralPath $Configuration -Destination $remote -WhatIf:$false
        if ($Archive) {
            $remote = Invoke-Command -Session $session -ScriptBlock { param($w) Join-Path $w 'installer.zip' } -ArgumentList $work
            Copy-Item -ToSession $session -LiteralPath $Archive -Destination $remote -WhatIf:$false
        }
        $stage = $null
        $outcome.Data = Invoke-Command -Session $session -ScriptBlock ([scriptblock]::Create($OnServer)) `
            -ArgumentList $Step, $ApplicationFolder, $Root, $Version, $BackupPath, $work, ([bool] $Archive), $Secret
    } catch {
        $outcome.Status = 'Failed'
        $outcome.Error = if ($stage) { "${stage}: $(Get-Reason $_)" } else { Get-Reason $_ }
        # The step removes its folder itself; a failure before it leaves it to this.
        if ($work) {
            try {
                Invoke-Command -Session $session -ScriptBlock { param($w) Remove-Item -LiteralPath $w -Recurse -Force -ErrorAction SilentlyContinue } -ArgumentList $work
            } catch {
                $outcome.Error += " (the temporary folder $work may be left)"
            }
        }
    } finally {
        Remove-PSSession -Session $session -WhatIf:$false -ErrorAction SilentlyContinue
    }
    [pscustomobject] $outcome
}

function New-ServerResult {
    param([string] $Name, [string] $Status, $Data, [string] $Reason)
    $result = [ordered] @{ PSTypeName = 'TarvikFleet.ServerResult'; ComputerName = $Name; Status = $Status
        Summary = $null; WarningCount = 0; ChangedFiles = @(); Changes = @(); Differences = @(); BackupPath = $null
        Started = $null; Finished = $null; Error = $Reason }
    if ($null -ne $Data) {
        foreach ($name in @('Summary', 'WarningCount', 'ChangedFiles', 'Changes', 'Differences', 'BackupPath', 'Started',
                'Finished')) {
            $result[$name] = $Data.$name
        }
        $result.ChangedFiles = [string[]] @($Data.ChangedFiles | Where-Object { $null -ne $_ })
        $result.Changes = @($Data.Changes | Where-Object { $null -ne $_ })
        $result.Differences = @($Data.Differences | Where-Object { $null -ne $_ })
    }
    [pscustomobject] $result
}

# The status of a server whose step ran.
function Get-Status {
    param([string] $Step, $Data)
    if ($Step -eq 'Check') { if (@($Data.Differences | Where-Object { $null -ne $_ }).Count -eq 0) { return 'InLine' }; return 'Drifted' }
    if (@($Data.ChangedFiles | Where-Object { $null -ne $_ }).Count -eq 0) { return 'Unchanged' }
    if ($Step -eq 'WhatIf') { return 'WouldChange' }
    return 'Imported'
}

# The module's table views show the results; they come with the installer given, else with an installed module.
$format = $null
if ($InstallerFolder) {
    $format = Join-Path $InstallerFolder 'TarvikInstaller/TarvikInstaller.Format.ps1xml'
} else {
    $module = @(Get-Module -ListAvailable TarvikInstaller | Select-Object -First 1)
    if ($module.Count -gt 0) { $format = Join-Path $module[0].ModuleBase 'TarvikInstaller.Format.ps1xml' }
}
if ($format -and (Test-Path -LiteralPath $format) -and -not (Get-FormatData -TypeName 'TarvikFleet.ServerResult')) {
    Update-FormatData -AppendPath $format
}

$servers = @(if ($PSCmdlet.ParameterSetName -eq 'Ssh') { $HostName } else { $ComputerName })
$configuration = (Resolve-Path -LiteralPath $ConfigurationFile).ProviderPath
$step = 'Import'
if ($Check) { $step = 'Check' }
elseif (-not $PSCmdlet.ShouldProcess("$($servers.Count) servers", 'Import the configuration')) { $step = 'WhatIf' }

$archive = $null
$pool = $null
$runs = @()
try {
    # The installer as one zip (far fewer round trips than its files), of the program alone.
    if ($InstallerFolder) {
        $archive = Join-Path ([System.IO.Path]::GetTempPath()) ('tarvik-installer-' + [guid]::NewGuid().ToString('N') + '.zip')
        $program = @(Get-ChildItem -LiteralPath $InstallerFolder -Force | Where-Object {
                $notProgram -notcontains $_.Name -and $_.Name -notlike '*.lock' -and $_.Name -notlike '.tarvik-tmp-*'
            } | ForEach-Object { $_.FullName })
        Compress-Archive -LiteralPath $program -DestinationPath $archive -CompressionLevel Fastest -WhatIf:$false
    }
    $pool = [runspacefactory]::CreateRunspacePool(1, $ThrottleLimit)
    $pool.Open()
    foreach ($server in $servers) {
        $connection = @{}
        if ($PSCmdlet.ParameterSetName -eq 'Ssh') {
            $connection.HostName = $server
            if ($UserName) { $connection.UserName = $UserName }
            if ($KeyFilePath) { $connection.KeyFilePath = $KeyFilePath }
            if ($Port) { $connection.Port = $Port }
            if ($SshOption) { $connection.Options = $SshOption }
            $probePort = if ($Port) { $Port } else { 22 }
        } else {
            $connection.ComputerName = $server
            if ($Credential) { $connection.Credential = $Credential }
            $probePort = 5985
        }
        $shell = [powershell]::Create()
        $shell.RunspacePool = $pool
        [void] $shell.AddScript($perServer.ToString()).AddParameters(@{
                Server = $server; Connection = $connection; ProbePort = $probePort
                TimeoutSeconds = $connectTimeoutSeconds; Archive = $archive; Configuration = $configuration; Step = $step
                ApplicationFolder = $ApplicationFolder; Root = $Root; Version = $Version; BackupPath = $BackupPath
                Prepare = $prepareOnServer.ToString(); OnServer = $onServer.ToString(); Secret = $Secret
            })
        $runs += [pscustomobject] @{ Server = $server; Shell = $shell; Handle = $shell.BeginInvoke() }
    }

    # The results in the order the servers were given, each as soon as it and those before it are there.
    $counts = [ordered] @{}
    foreach ($run in $runs) {
        $outcome = $null
        $reason = 'no result'
        try {
            $outcome = @($run.Shell.EndInvoke($run.Handle)) | Select-Object -Last 1
        } catch {
            $reason = $_.Exception.Message
        }
        if ($null -eq $outcome) {
            $result = New-ServerResult $run.Server 'Failed' $null $reason
        } elseif ($outcome.Status) {
            $result = New-ServerResult $run.Server $outcome.Status $null $outcome.Error
        } else {
            $result = New-ServerResult $run.Server (Get-Status $step $outcome.Data) $outcome.Data $null
        }
        $counts[$result.Status] = 1 + $(if ($counts.Contains($result.Status)) { $counts[$result.Status] } else { 0 })
        $result
    }
    $count = { param($Status) if ($counts.Contains($Status)) { $counts[$Status] } else { 0 } }
    $done = switch ($step) {
        'Check' { "$(& $count 'InLine') in line, $(& $count 'Drifted') drifted" }
        'WhatIf' { "$(& $count 'WouldChange') would change, $(& $count 'Unchanged') unchanged" }
        default { "$(& $count 'Imported') imported, $(& $count 'Unchanged') unchanged" }
    }
    Write-Information -MessageData "$done, $(& $count 'Failed') failed, $(& $count 'Unreachable') unreachable" `
        -Tags 'TarvikFleetSummary'
} finally {
    foreach ($run in $runs) { $run.Shell.Dispose() }
    if ($null -ne $pool) { $pool.Close(); $pool.Dispose() }
    if ($archive -and (Test-Path -LiteralPath $archive)) { Remove-Item -LiteralPath $archive -WhatIf:$false }
}
