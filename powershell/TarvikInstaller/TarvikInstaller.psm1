# TarvikInstaller.psm1: cmdlets over tarvik-installer-cli --json. Each runs the command of the application folder
# with that folder as its working directory and returns what it printed as objects. Written for Windows PowerShell
# 5.1 and PowerShell 7 alike: no syntax newer than 5.1.

Set-StrictMode -Version 2.0

# ---- helpers (not exported) ----------------------------------------------------------------------------------------

# The application folder that holds tarvik-installer-cli; by default the folder that holds this module's folder.
function Resolve-TarvikApplicationFolder {
    param($Cmdlet, [string] $ApplicationFolder)
    if ([string]::IsNullOrEmpty($ApplicationFolder)) {
        $ApplicationFolder = Split-Path -Parent $PSScriptRoot
    }
    $folder = $Cmdlet.SessionState.Path.GetUnresolvedProviderPathFromPSPath($ApplicationFolder)
    foreach ($name in @('tarvik-installer-cli.exe', 'tarvik-installer-cli')) {
        $candidate = Join-Path $folder $name
        if (Test-Path -LiteralPath $candidate -PathType Leaf) {
            return New-Object PSObject -Property @{ Folder = $folder; Command = $candidate }
        }
    }
    $message = "tarvik-installer-cli is not in the application folder $folder; give -ApplicationFolder"
    $record = New-Object System.Management.Automation.ErrorRecord (
        (New-Object System.IO.FileNotFoundException $message), 'TarvikCommandNotFound',
        [System.Management.Automation.ErrorCategory]::ObjectNotFound, $folder)
    $Cmdlet.ThrowTerminatingError($record)
}

# A full path for a path given relative to the current location: the command runs in the application folder.
function Resolve-TarvikPath {
    param($Cmdlet, [string] $Path)
    return $Cmdlet.SessionState.Path.GetUnresolvedProviderPathFromPSPath($Path)
}

# One argument as the C runtime (and .NET on other systems) reads it back from a command line.
function ConvertTo-TarvikArgument {
    param([string] $Value)
    if ($Value.Length -gt 0 -and $Value -notmatch '[\s"]') {
        return $Value
    }
    $out = New-Object System.Text.StringBuilder
    [void] $out.Append('"')
    $backslashes = 0
    foreach ($c in $Value.ToCharArray()) {
        if ($c -eq [char] '\') {
            $backslashes++
            continue
        }
        if ($c -eq [char] '"') {
            [void] $out.Append([char] '\', 2 * $backslashes + 1)
        } elseif ($backslashes -gt 0) {
            [void] $out.Append([char] '\', $backslashes)
        }
        $backslashes = 0
        [void] $out.Append($c)
    }
    if ($backslashes -gt 0) {
        [void] $out.Append([char] '\', 2 * $backslashes)
    }
    [void] $out.Append('"')
    return $out.ToString()
}

# The environment variable through which -Secret hands a parameter's secret to the command: TARVIK_SECRET_ and the
# parameter's name in capitals, each run of characters other than ASCII letters and digits one "_"
# ('JWT Signing Key' -> TARVIK_SECRET_JWT_SIGNING_KEY), for a reference {secret:env:TARVIK_SECRET_JWT_SIGNING_KEY}.
function ConvertTo-TarvikSecretVariable {
    param([string] $Parameter)
    $name = ($Parameter.ToUpperInvariant() -replace '[^A-Z0-9]+', '_').Trim('_')
    return 'TARVIK_SECRET_' + $name
}

# Puts each secret of the -Secret table into the child process's environment only: never on a command line, never
# into this session's environment.
function Add-TarvikSecret {
    param($Cmdlet, [System.Diagnostics.ProcessStartInfo] $Start, [hashtable] $Secret)
    if ($null -eq $Secret) { return }
    foreach ($entry in $Secret.GetEnumerator()) {
        if ($entry.Value -isnot [System.Security.SecureString]) {
            $record = New-Object System.Management.Automation.ErrorRecord (
                (New-Object System.ArgumentException "-Secret: the value for '$($entry.Key)' must be a SecureString"),
                'TarvikSecretNotSecure', ([System.Management.Automation.ErrorCategory]::InvalidArgument), $entry.Key)
            $Cmdlet.ThrowTerminatingError($record)
        }
        $plain = (New-Object System.Net.NetworkCredential ('', $entry.Value)).Password
        $Start.EnvironmentVariables[(ConvertTo-TarvikSecretVariable ([string] $entry.Key))] = $plain
    }
}

# Runs tarvik-installer-cli with the arguments and --json; returns the parsed document. A run that reports an error
# ends the calling cmdlet with a terminating error carrying the command's message.
function Invoke-TarvikCli {
    param($Cmdlet, [string] $ApplicationFolder, [string[]] $Arguments, [hashtable] $Secret)
    $application = Resolve-TarvikApplicationFolder $Cmdlet $ApplicationFolder
    $quoted = @()
    foreach ($argument in ($Arguments + '--json')) {
        $quoted += ConvertTo-TarvikArgument $argument
    }
    $utf8 = New-Object System.Text.UTF8Encoding $false
    $start = New-Object System.Diagnostics.ProcessStartInfo
    $start.FileName = $application.Command
    $start.Arguments = $quoted -join ' '
    $start.WorkingDirectory = $application.Folder
    $start.UseShellExecute = $false
    $start.CreateNoWindow = $true
    $start.RedirectStandardOutput = $true
    $start.RedirectStandardError = $true
    $start.StandardOutputEncoding = $utf8
    $start.StandardErrorEncoding = $utf8
    Add-TarvikSecret $Cmdlet $start $Secret
    Write-Verbose ("{0} {1} (in {2})" -f $start.FileName, $start.Arguments, $start.WorkingDirectory)

    $process = [System.Diagnostics.Process]::Start($start)
    # Standard error is read alongside, so that neither pipe can fill up and stop the command.
    $errorText = $process.StandardError.ReadToEndAsync()
    $outputText = $process.StandardOutput.ReadToEnd()
    $process.WaitForExit()
    $exitCode = $process.ExitCode
    $stderr = $errorText.Result
    $process.Dispose()

    $document = $null
    try {
        $document = $outputText | ConvertFrom-Json
    } catch {
        $document = $null
    }
    $message = $null
    $errorId = 'TarvikCommandFailed'
    if ($null -ne $document -and ($null -eq $document.PSObject.Properties['format'] -or $document.format -ne 2)) {
        $message = "tarvik-installer-cli printed a document of another format than 2; use the module that came with it"
    } elseif ($null -ne $document -and $null -ne $document.PSObject.Properties['error']) {
        $message = [string] $document.error
        # A cause such as "elevation-refused" names the error: TarvikElevationRefused.
        if ($null -ne $document.PSObject.Properties['cause'] -and $document.cause) {
            $errorId = 'Tarvik' + (-join @(foreach ($word in ([string] $document.cause).Split('-')) {
                        if ($word.Length -gt 0) { $word.Substring(0, 1).ToUpperInvariant() + $word.Substring(1) }
                    }))
        }
    } elseif ($null -eq $document) {
        $message = ($stderr -split "`r?`n" | Where-Object { $_ -ne '' } | Select-Object -First 1)
        if ([string]::IsNullOrEmpty($message)) {
            $message = "tarvik-installer-cli exited with $exitCode and printed no result"
        }
        $message = $message -replace '^error: ', ''
    }
    if ($null -ne $message) {
        $category = [System.Management.Automation.ErrorCategory]::InvalidOperation
        if ($exitCode -eq 2) {
            $category = [System.Management.Automation.ErrorCategory]::InvalidArgument
        }
        $record = New-Object System.Management.Automation.ErrorRecord (
            (New-Object System.InvalidOperationException $message), $errorId, $category, $exitCode)
        $Cmdlet.ThrowTerminatingError($record)
    }
    Add-Member -InputObject $document -NotePropertyName ExitCode -NotePropertyValue $exitCode -Force
    return $document
}

# The sum of the named counts of the document's counts object (a count it does not hold is 0).
function Get-TarvikCount {
    param($Counts, [string[]] $Names)
    $sum = 0
    foreach ($name in $Names) {
        if ($null -ne $Counts -and $null -ne $Counts.PSObject.Properties[$name]) {
            $sum += [int] $Counts.PSObject.Properties[$name].Value
        }
    }
    return $sum
}

function ConvertTo-TarvikWarning {
    param($Warnings)
    foreach ($warning in @($Warnings)) {
        if ($null -eq $warning) { continue }
        [pscustomobject] @{
            PSTypeName = 'TarvikInstaller.Warning'
            Kind       = [string] $warning.kind
            Parameter  = $warning.parameter
            File       = $warning.file
            Text       = [string] $warning.text
            Counted    = [bool] $warning.counted
        }
    }
}

function ConvertTo-TarvikTransferResult {
    param($Document, [string] $TypeName)
    $result = [ordered] @{
        PSTypeName   = $TypeName
        Summary      = [string] $Document.summary
        Root         = [string] $Document.root
        Version      = [string] $Document.version
        WarningCount = [int] $Document.warning_count
        Warnings     = @(ConvertTo-TarvikWarning $Document.warnings)
    }
    if ($null -ne $Document.PSObject.Properties['missing_parameters']) {
        $result.MissingParameters = @($Document.missing_parameters | Where-Object { $null -ne $_ })
    }
    if ($null -ne $Document.PSObject.Properties['dry_run']) {
        $result.DryRun = [bool] $Document.dry_run
    }
    # An import's record: the files it wrote, and those it withheld because the values would make them invalid.
    if ($null -ne $Document.PSObject.Properties['changed_files']) {
        $result.ChangedFiles = [string[]] @($Document.changed_files | Where-Object { $null -ne $_ })
    }
    if ($null -ne $Document.PSObject.Properties['withheld_files']) {
        $result.WithheldFiles = [string[]] @($Document.withheld_files | Where-Object { $null -ne $_ })
    }
    # How long the run waited for another run on the same application folder or installation.
    if ($null -ne $Document.PSObject.Properties['lock_wait_ms']) {
        $result.LockWaitMs = [int] $Document.lock_wait_ms
    }
    if ($null -ne $Document.PSObject.Properties['changes']) {
        $result.Changes = @(foreach ($change in @($Document.changes)) {
                if ($null -eq $change) { continue }
                [pscustomobject] @{
                    PSTypeName = 'TarvikInstaller.FileChange'
                    File       = [string] $change.file
                    Diff       = [string] $change.diff
                }
            })
    }
    return [pscustomobject] $result
}

# Every counted warning of a result also goes to the warning stream (so that -WarningVariable and -WarningAction
# work), the others to the verbose stream. Called by the cmdlet itself, whose streams they are.
function Write-TarvikWarning {
    param($Cmdlet, $Result)
    foreach ($warning in @($Result.Warnings)) {
        if ($null -eq $warning) { continue }
        $text = $warning.Text -replace '^WARNING: ', ''
        if ($warning.Counted) { $Cmdlet.WriteWarning($text) } else { $Cmdlet.WriteVerbose($text) }
    }
}

# Appends --root (as a full path) and --version for the values given.
function Add-TarvikSetting {
    param($Cmdlet, [System.Collections.Generic.List[string]] $Arguments, [string] $Root, [string] $Version)
    if (-not [string]::IsNullOrEmpty($Root)) {
        $Arguments.Add('--root')
        $Arguments.Add((Resolve-TarvikPath $Cmdlet $Root))
    }
    if (-not [string]::IsNullOrEmpty($Version)) {
        $Arguments.Add('--version')
        $Arguments.Add($Version)
    }
}

# ---- cmdlets -------------------------------------------------------------------------------------------------------

function Get-TarvikVersion {
    <#
    .SYNOPSIS
    Lists the product versions that the catalogue of the application folder knows.

    .DESCRIPTION
    Runs "tarvik-installer-cli versions" in the application folder and returns the version names of its catalogue
    (app_data.xml), in the catalogue's order, as strings. Writes no file and no log entry.

    .PARAMETER ApplicationFolder
    The folder that holds tarvik-installer-cli, app_data.xml and configurations.xml. By default the folder that holds
    this module's folder.

    .EXAMPLE
    Get-TarvikVersion
    Lists the versions, for example 2023.4, 2024.2 and 2025.1.

    .EXAMPLE
    Get-TarvikVersion -ApplicationFolder 'C:\Program Files\Tarvik Installer'
    Lists the versions of the installer in another folder.

    .OUTPUTS
    System.String
    #>
    [CmdletBinding()]
    [OutputType([string])]
    param([string] $ApplicationFolder)
    $document = Invoke-TarvikCli $PSCmdlet $ApplicationFolder @('versions')
    foreach ($name in @($document.versions)) {
        if ($null -ne $name) { [string] $name }
    }
}

function Export-TarvikConfiguration {
    <#
    .SYNOPSIS
    Reads the configuration of an installation into configurations.xml.

    .DESCRIPTION
    Runs "tarvik-installer-cli export" in the application folder: reads the value of every catalogued parameter out
    of the installation's files and stores the values in configurations.xml. -Root and -Version are first stored as
    the export half of the transfer settings; without them the stored ones are used. Every warning is in log.txt and
    in the result. A failure of the command (a missing or malformed configurations.xml, an unknown version) is a
    terminating error carrying the command's message.

    .PARAMETER Root
    The installation's root folder. A relative path is taken from the current location.

    .PARAMETER Version
    The installation's product version (see Get-TarvikVersion).

    .PARAMETER ApplicationFolder
    The folder that holds tarvik-installer-cli, app_data.xml and configurations.xml. By default the folder that holds
    this module's folder.

    .PARAMETER Secret
    Secrets for the secret references of configurations.xml, by parameter name: @{ 'JWT Signing Key' =
    (Read-Host -AsSecureString) }. Each reaches the command only through its environment, as the variable
    TARVIK_SECRET_ and the name in capitals with "_" for every run of other characters
    (TARVIK_SECRET_JWT_SIGNING_KEY), which the parameter's value in configurations.xml names:
    {secret:env:TARVIK_SECRET_JWT_SIGNING_KEY}.

    .EXAMPLE
    Export-TarvikConfiguration -Root 'C:\inetpub\Tarvik' -Version 2023.4
    Reads the values of the 2023.4 installation in C:\inetpub\Tarvik and returns the summary, the warnings and the
    parameters that version lacks.

    .EXAMPLE
    (Export-TarvikConfiguration).Warnings | Where-Object Counted | Format-Table Kind, Parameter, File
    Exports from the stored export folder and version and lists the counted warnings.

    .EXAMPLE
    Export-TarvikConfiguration -Root 'C:\inetpub\Tarvik' -Version 2023.4 -WhatIf
    Says what the export would do; configurations.xml is not touched.

    .OUTPUTS
    TarvikInstaller.ExportResult: Summary, Root, Version, WarningCount, Warnings, MissingParameters. Every counted
    warning also goes to the warning stream.
    #>
    [CmdletBinding(SupportsShouldProcess = $true, ConfirmImpact = 'Medium')]
    [OutputType('TarvikInstaller.ExportResult')]
    param([string] $Root, [string] $Version, [string] $ApplicationFolder, [hashtable] $Secret)
    $arguments = New-Object System.Collections.Generic.List[string]
    $arguments.Add('export')
    Add-TarvikSetting $PSCmdlet $arguments -Root $Root -Version $Version
    $source = 'the stored export root folder'
    if (-not [string]::IsNullOrEmpty($Root)) { $source = Resolve-TarvikPath $PSCmdlet $Root }
    # The export rewrites configurations.xml.
    if (-not $PSCmdlet.ShouldProcess('configurations.xml', "Store the values read from $source")) {
        return
    }
    $document = Invoke-TarvikCli $PSCmdlet $ApplicationFolder $arguments.ToArray() $Secret
    $result = ConvertTo-TarvikTransferResult $document 'TarvikInstaller.ExportResult'
    Write-TarvikWarning $PSCmdlet $result
    $result
}

function Import-TarvikConfiguration {
    <#
    .SYNOPSIS
    Writes the values of configurations.xml into an installation's files, in place.

    .DESCRIPTION
    Runs "tarvik-installer-cli import" in the application folder. -Root and -Version are first stored as the import
    half of the transfer settings; without them the stored ones are used and configurations.xml is not touched.
    With -WhatIf nothing changes: the dry run returns the diff of each file the import would change and the warnings
    it would log. -Confirm asks before the import. With -BackupPath the original of every file the import changes is
    kept there first, so that Restore-TarvikConfiguration can undo the import. A failure of the command is a
    terminating error carrying the command's message.

    .PARAMETER Root
    The installation's root folder. A relative path is taken from the current location.

    .PARAMETER Version
    The installation's product version (see Get-TarvikVersion).

    .PARAMETER BackupPath
    A new or empty folder for the backup of the files the import changes (see Restore-TarvikConfiguration).

    .PARAMETER BackupUnder
    A folder under which the import makes a new backup folder named after the date and time (as the wizard keeps
    its backups); an import that changes no file leaves none. The result's BackupPath names the folder.

    .PARAMETER ApplicationFolder
    The folder that holds tarvik-installer-cli, app_data.xml and configurations.xml. By default the folder that holds
    this module's folder.

    .PARAMETER Secret
    Secrets for the secret references of configurations.xml, by parameter name: @{ 'JWT Signing Key' =
    (Read-Host -AsSecureString) }. Each reaches the command only through its environment, as the variable
    TARVIK_SECRET_ and the name in capitals with "_" for every run of other characters
    (TARVIK_SECRET_JWT_SIGNING_KEY), which the parameter's value in configurations.xml names:
    {secret:env:TARVIK_SECRET_JWT_SIGNING_KEY}.

    .EXAMPLE
    Import-TarvikConfiguration -Root 'D:\Tarvik' -Version 2025.1 -Secret @{ 'JWT Signing Key' = (Read-Host -AsSecureString) }
    Imports, the signing key (stored in configurations.xml as {secret:env:TARVIK_SECRET_JWT_SIGNING_KEY}) typed in.

    .EXAMPLE
    Import-TarvikConfiguration -Root 'D:\Tarvik' -Version 2025.1 -BackupPath 'D:\Backups\Tarvik-before-import'
    Imports, keeping the originals of the changed files for Restore-TarvikConfiguration.

    .EXAMPLE
    Import-TarvikConfiguration -Root 'D:\Tarvik' -Version 2025.1 -WhatIf | Select-Object -ExpandProperty Changes
    Shows the diff of each file that the import would change, without changing anything.

    .EXAMPLE
    Import-TarvikConfiguration -Root 'D:\Tarvik' -Version 2025.1 -Confirm:$false
    Imports the stored values into the 2025.1 installation in D:\Tarvik and returns the summary and the warnings.

    .EXAMPLE
    $result = Import-TarvikConfiguration; if ($result.WarningCount) { $result.Warnings | Format-List }
    Imports into the stored import folder and version and lists the warnings when there were any.

    .EXAMPLE
    Import-TarvikConfiguration -Root 'D:\Tarvik' -Version 2025.1 -BackupPath 'D:\Backups\T1' | Restore-TarvikConfiguration
    Imports and undoes the import at once: the result's BackupPath pipes into Restore-TarvikConfiguration.

    .OUTPUTS
    TarvikInstaller.ImportResult: Summary, Root, Version, WarningCount, Warnings, DryRun, BackupPath, ChangedFiles
    (the files it wrote), WithheldFiles (those it did not write because the values would make them invalid),
    LockWaitMs (how long it waited for another run on the application folder or installation), and with -WhatIf
    Changes and WithheldFiles. Every counted warning also goes to the warning stream.
    #>
    [CmdletBinding(SupportsShouldProcess = $true, ConfirmImpact = 'Medium')]
    [OutputType('TarvikInstaller.ImportResult')]
    param([string] $Root, [string] $Version, [string] $BackupPath, [string] $BackupUnder, [string] $ApplicationFolder,
        [hashtable] $Secret)
    $arguments = New-Object System.Collections.Generic.List[string]
    $arguments.Add('import')
    Add-TarvikSetting $PSCmdlet $arguments -Root $Root -Version $Version
    $target = 'the stored import root folder'
    if (-not [string]::IsNullOrEmpty($Root)) { $target = Resolve-TarvikPath $PSCmdlet $Root }
    if ($PSCmdlet.ShouldProcess($target, 'Write the values of configurations.xml into the installation')) {
        if (-not [string]::IsNullOrEmpty($BackupPath)) {
            $arguments.Add('--backup')
            $arguments.Add((Resolve-TarvikPath $PSCmdlet $BackupPath))
        }
        if (-not [string]::IsNullOrEmpty($BackupUnder)) {
            $arguments.Add('--backup-under')
            $arguments.Add((Resolve-TarvikPath $PSCmdlet $BackupUnder))
        }
        $document = Invoke-TarvikCli $PSCmdlet $ApplicationFolder $arguments.ToArray() $Secret
    } elseif ($WhatIfPreference) {
        $arguments.Add('--dry-run')
        $document = Invoke-TarvikCli $PSCmdlet $ApplicationFolder $arguments.ToArray() $Secret
    } else {
        return
    }
    $result = ConvertTo-TarvikTransferResult $document 'TarvikInstaller.ImportResult'
    Write-TarvikWarning $PSCmdlet $result
    $backup = $null
    if ($null -ne $document.PSObject.Properties['backup']) { $backup = $document.backup }
    Add-Member -InputObject $result -NotePropertyName BackupPath -NotePropertyValue $backup
    $result
}

function Restore-TarvikConfiguration {
    <#
    .SYNOPSIS
    Undoes an import made with -BackupPath: puts the files it changed back as they were.

    .DESCRIPTION
    Runs "tarvik-installer-cli restore" with the backup folder: every file that the import changed is put back,
    byte for byte, in the installation that the backup names. A file that someone changed after the import is not
    restored (a warning names it) unless -Force is given. A file that holds its original already is left alone, so
    restoring twice is harmless. With -WhatIf nothing changes: the result lists each file that would be restored with
    its diff. A missing or damaged backup is a terminating error, and nothing is restored.

    .PARAMETER BackupPath
    The folder that Import-TarvikConfiguration -BackupPath (or "import --backup") filled. Taken from the pipeline by
    property name, so the result of an import with -BackupPath pipes into this cmdlet.

    .PARAMETER Force
    Restore also the files that were changed since the import.

    .PARAMETER ApplicationFolder
    The folder that holds tarvik-installer-cli. By default the folder that holds this module's folder.

    .EXAMPLE
    Restore-TarvikConfiguration -BackupPath 'D:\Backups\Tarvik-before-import'
    Puts back the files that the import changed and returns what became of each.

    .EXAMPLE
    (Restore-TarvikConfiguration -BackupPath 'D:\Backups\Tarvik-before-import' -WhatIf).Files | ForEach-Object Diff
    Shows what a restore would change, without changing anything.

    .EXAMPLE
    $imports | Where-Object BackupPath | Restore-TarvikConfiguration -WhatIf
    Shows what undoing each of several imports would change.

    .OUTPUTS
    TarvikInstaller.RestoreResult: Summary, BackupPath, Root, Version, Time, DryRun, LockWaitMs, Restored, Already,
    ChangedSince, Files (File, Status, Diff).
    #>
    [CmdletBinding(SupportsShouldProcess = $true, ConfirmImpact = 'Medium')]
    [OutputType('TarvikInstaller.RestoreResult')]
    param(
        [Parameter(Mandatory = $true, ValueFromPipelineByPropertyName = $true)] [string] $BackupPath,
        [switch] $Force,
        [string] $ApplicationFolder)
    process {
        $folder = Resolve-TarvikPath $PSCmdlet $BackupPath
        $arguments = New-Object System.Collections.Generic.List[string]
        $arguments.Add('restore')
        $arguments.Add($folder)
        if ($Force) { $arguments.Add('--force') }
        if ($PSCmdlet.ShouldProcess($folder, 'Put back the files that the import changed')) {
            $document = Invoke-TarvikCli $PSCmdlet $ApplicationFolder $arguments.ToArray()
        } elseif ($WhatIfPreference) {
            $arguments.Add('--dry-run')
            $document = Invoke-TarvikCli $PSCmdlet $ApplicationFolder $arguments.ToArray()
        } else {
            return
        }
        $files = @(foreach ($file in @($document.files)) {
                if ($null -eq $file) { continue }
                $diff = $null
                if ($null -ne $file.PSObject.Properties['diff']) { $diff = [string] $file.diff }
                [pscustomobject] @{
                    PSTypeName = 'TarvikInstaller.RestoredFile'
                    File       = [string] $file.file
                    Status     = [string] $file.status
                    Diff       = $diff
                }
            })
        foreach ($file in $files) {
            if ($file.Status -eq 'changed-since-import') {
                Write-Warning "Changed since the import, so nothing was restored (-Force restores it): $($file.File)"
            }
        }
        [pscustomobject] @{
            PSTypeName   = 'TarvikInstaller.RestoreResult'
            Summary      = [string] $document.summary
            BackupPath   = $folder
            Root         = [string] $document.root
            Version      = [string] $document.version
            Time         = [string] $document.time
            DryRun       = [bool] $document.dry_run
            LockWaitMs   = [int] $(if ($null -ne $document.PSObject.Properties['lock_wait_ms']) { $document.lock_wait_ms })
            Restored     = [int] (Get-TarvikCount $document.counts @('restored', 'would-restore', 'overwritten', 'would-overwrite'))
            Already      = [int] (Get-TarvikCount $document.counts @('as-before-import'))
            ChangedSince = [int] (Get-TarvikCount $document.counts @('changed-since-import', 'overwritten', 'would-overwrite'))
            Files        = $files
        }
    }
}

function Test-TarvikConfiguration {
    <#
    .SYNOPSIS
    Tells whether an installation still holds the values of configurations.xml (the drift check).

    .DESCRIPTION
    Runs "tarvik-installer-cli check" in the application folder: for every pair of file and pattern that the
    catalogue gives the version, whether an import now would change that place. Returns a row for each place that
    is not the same (every place with -All); with -Quiet only $true when every place is the same and $false
    otherwise. Without -Root and -Version the import root folder and version stored in configurations.xml are used;
    neither is stored. Writes no file and no log entry. A failure of the command (an unknown version, a root folder
    that does not exist) is a terminating error carrying the command's message.

    .PARAMETER Root
    The installation's root folder. A relative path is taken from the current location.

    .PARAMETER Version
    The installation's product version (see Get-TarvikVersion).

    .PARAMETER All
    Return every place, the same ones too.

    .PARAMETER Quiet
    Return only $true (no drift) or $false.

    .PARAMETER ApplicationFolder
    The folder that holds tarvik-installer-cli, app_data.xml and configurations.xml. By default the folder that holds
    this module's folder.

    .PARAMETER Secret
    Secrets for the secret references of configurations.xml, by parameter name: @{ 'JWT Signing Key' =
    (Read-Host -AsSecureString) }. Each reaches the command only through its environment, as the variable
    TARVIK_SECRET_ and the name in capitals with "_" for every run of other characters
    (TARVIK_SECRET_JWT_SIGNING_KEY), which the parameter's value in configurations.xml names:
    {secret:env:TARVIK_SECRET_JWT_SIGNING_KEY}.

    .EXAMPLE
    Test-TarvikConfiguration -Root 'D:\Tarvik' -Version 2025.1 | Format-Table Parameter, File, Status, Configured, Installed
    Lists the places where the installation no longer holds the value of configurations.xml.

    .EXAMPLE
    if (-not (Test-TarvikConfiguration -Quiet)) { Write-Warning 'The Tarvik configuration has drifted' }
    Checks the stored import folder and version, for example from a scheduled task, and reports drift.

    .OUTPUTS
    TarvikInstaller.CheckRow: Parameter, File, Status, Matches, FirstSame, Configured, Installed, Detail; or with
    -Quiet System.Boolean.
    #>
    [CmdletBinding()]
    [OutputType('TarvikInstaller.CheckRow')]
    [OutputType([bool])]
    param([string] $Root, [string] $Version, [switch] $All, [switch] $Quiet, [string] $ApplicationFolder,
        [hashtable] $Secret)
    $arguments = New-Object System.Collections.Generic.List[string]
    $arguments.Add('check')
    Add-TarvikSetting $PSCmdlet $arguments -Root $Root -Version $Version
    if ($All) { $arguments.Add('--all') }
    $document = Invoke-TarvikCli $PSCmdlet $ApplicationFolder $arguments.ToArray() $Secret
    Write-Verbose ([string] $document.summary)
    if ($Quiet) {
        return [bool] $document.clean
    }
    foreach ($place in @($document.places)) {
        if ($null -eq $place) { continue }
        [pscustomobject] @{
            PSTypeName = 'TarvikInstaller.CheckRow'
            Parameter  = [string] $place.parameter
            File       = [string] $place.file
            Status     = [string] $place.status
            Matches    = [int] $place.matches
            FirstSame  = [bool] $place.first_same
            Configured = [string] $place.configured
            Installed  = [string] $place.installed
            Detail     = [string] $place.detail
        }
    }
}

function Install-TarvikIisApplication {
    <#
    .SYNOPSIS
    Creates or updates the product's three IIS applications.

    .DESCRIPTION
    Runs "tarvik-installer-cli iis" in the application folder: the applications named in the "IIS-Applications"
    paragraph of configurations.xml are created, moved into the site, given the pool and their physical paths below
    the root folder, by a PowerShell script run with administrator rights. In a session that has them already (an
    elevated console, a scheduled task or service running as an administrator, a remote session) the script runs
    directly; otherwise Windows is asked for them (the consent prompt, which needs a desktop). Needs IIS and the
    WebAdministration module. A script that ends with an exit code other than 0 is a terminating error carrying the
    script's output; a refused elevation (TarvikElevationRefused) and a PowerShell that cannot be started
    (TarvikPowerShellNotStarted) are terminating errors naming the cause. Install-TarvikIisApplications is an alias.

    .PARAMETER Site
    The IIS site that holds the applications; it must exist.

    .PARAMETER Pool
    The application pool that runs them; created when missing.

    .PARAMETER Root
    The installation's root folder; by default the import root folder stored in configurations.xml.

    .PARAMETER ApplicationFolder
    The folder that holds tarvik-installer-cli and configurations.xml. By default the folder that holds this module's
    folder.

    .EXAMPLE
    Install-TarvikIisApplication -Site 'Default Web Site' -Pool Tarvik -Root 'C:\inetpub\Tarvik'
    Creates or updates the three applications and returns the script's output and exit code.

    .EXAMPLE
    Invoke-Command -HostName web01 -UserName admin { Install-TarvikIisApplication -Site 'Default Web Site' -Pool Tarvik }
    Runs the set-up on a server in a remote session of an administrator, where no consent prompt is needed.

    .OUTPUTS
    TarvikInstaller.IisResult: Site, Pool, Root, Applications, Elevation ("already-held" or "requested"), ExitCode,
    Output.
    #>
    [CmdletBinding(SupportsShouldProcess = $true, ConfirmImpact = 'Medium')]
    [OutputType('TarvikInstaller.IisResult')]
    param(
        [Parameter(Mandatory = $true)] [string] $Site,
        [Parameter(Mandatory = $true)] [string] $Pool,
        [string] $Root,
        [string] $ApplicationFolder)
    $arguments = New-Object System.Collections.Generic.List[string]
    foreach ($argument in @('iis', '--site', $Site, '--pool', $Pool)) { $arguments.Add($argument) }
    Add-TarvikSetting $PSCmdlet $arguments -Root $Root
    if (-not $PSCmdlet.ShouldProcess("site $Site, pool $Pool", 'Create or update the IIS applications')) {
        return
    }
    $document = Invoke-TarvikCli $PSCmdlet $ApplicationFolder $arguments.ToArray()
    $result = [pscustomobject] @{
        PSTypeName   = 'TarvikInstaller.IisResult'
        Site         = [string] $document.site
        Pool         = [string] $document.pool
        Root         = [string] $document.root
        Applications = @($document.applications | Where-Object { $null -ne $_ })
        Elevation    = [string] $document.elevation
        ExitCode     = [int] $document.exit_code
        Output       = [string] $document.output
    }
    if ($result.ExitCode -ne 0) {
        $message = $result.Output.Trim()
        if ($message -eq '') { $message = "The IIS set-up script ended with exit code $($result.ExitCode)" }
        $record = New-Object System.Management.Automation.ErrorRecord (
            (New-Object System.InvalidOperationException $message), 'TarvikIisSetupFailed',
            [System.Management.Automation.ErrorCategory]::InvalidResult, $result)
        $PSCmdlet.ThrowTerminatingError($record)
    }
    $result
}

# ---- DSC resource --------------------------------------------------------------------------------------------------

# TarvikConfiguration keeps an installation in line with configurations.xml for configuration-management engines
# that speak DSC: Test() is the drift check, Set() the import (with a backup when BackupPath is given), Get() the
# state with one line per place that differs. The lines name the parameter and the file, never a value: an engine
# logs them, and a value may be a password.
[DscResource()]
class TarvikConfiguration {
    # The installation's root folder.
    [DscProperty(Key)] [string] $Root
    # The installation's product version (see Get-TarvikVersion).
    [DscProperty(Mandatory)] [string] $Version
    # The folder that holds tarvik-installer-cli and configurations.xml; by default the one that holds the module.
    [DscProperty()] [string] $ApplicationFolder
    # A folder below which each Set() keeps the originals of the files it changes, in a new time-stamped folder.
    [DscProperty()] [string] $BackupPath
    [DscProperty(NotConfigurable)] [bool] $InSync
    [DscProperty(NotConfigurable)] [string[]] $Differences

    [TarvikConfiguration] Get() {
        $rows = @(Test-TarvikConfiguration -Root $this.Root -Version $this.Version -ApplicationFolder $this.ApplicationFolder)
        $state = [TarvikConfiguration]::new()
        $state.Root = $this.Root
        $state.Version = $this.Version
        $state.ApplicationFolder = $this.ApplicationFolder
        $state.BackupPath = $this.BackupPath
        $state.InSync = $rows.Count -eq 0
        $state.Differences = @(foreach ($row in $rows) { "$($row.Parameter) in $($row.File): $($row.Status)" })
        return $state
    }

    [bool] Test() {
        return [bool] (Test-TarvikConfiguration -Root $this.Root -Version $this.Version -Quiet `
                -ApplicationFolder $this.ApplicationFolder)
    }

    [void] Set() {
        $arguments = @{ Root = $this.Root; Version = $this.Version; ApplicationFolder = $this.ApplicationFolder
            Confirm = $false }
        # A new folder below BackupPath each time, named by the command.
        if (-not [string]::IsNullOrEmpty($this.BackupPath)) { $arguments.BackupUnder = $this.BackupPath }
        $result = Import-TarvikConfiguration @arguments
        Write-Verbose ([string] $result.Summary)
    }
}

# The plural noun of the first version stays usable.
Set-Alias -Name Install-TarvikIisApplications -Value Install-TarvikIisApplication

Export-ModuleMember -Function Get-TarvikVersion, Export-TarvikConfiguration, Import-TarvikConfiguration,
    Restore-TarvikConfiguration, Test-TarvikConfiguration, Install-TarvikIisApplication `
    -Alias Install-TarvikIisApplications
