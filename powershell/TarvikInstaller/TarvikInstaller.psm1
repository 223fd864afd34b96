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

# The error id of a failure's cause, such as "elevation-refused": TarvikElevationRefused. PowerShell keeps its own
# spelling (TarvikPowerShellNotStarted).
function ConvertTo-TarvikErrorId {
    param([string] $Cause)
    $words = @(foreach ($word in $Cause.Split('-')) {
            if ($word -eq 'powershell') { 'PowerShell' }
            elseif ($word.Length -gt 0) { $word.Substring(0, 1).ToUpperInvariant() + $word.Substring(1) }
        })
    return 'Tarvik' + (-join $words)
}

# Reports a failure of the calling cmdlet: wrong usage (InvalidArgument) ends the cmdlet, a failure for one
# installation is a non-terminating error, so that -ErrorAction and $ErrorActionPreference decide and a pipeline
# goes on with its next object. TargetObject is what the cmdlet was working on.
function Write-TarvikError {
    param($Cmdlet, [string] $Message, [string] $ErrorId, [System.Management.Automation.ErrorCategory] $Category,
        $Target, [switch] $Terminating)
    $record = New-Object System.Management.Automation.ErrorRecord (
        (New-Object System.InvalidOperationException $Message), $ErrorId, $Category, $Target)
    if ($Terminating) { $Cmdlet.ThrowTerminatingError($record) }
    $Cmdlet.WriteError($record)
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

# Runs tarvik-installer-cli with the arguments and --json; returns the parsed document, or $null after reporting
# the command's failure (Write-TarvikError): wrong usage (exit code 2) and a command of another format end the
# calling cmdlet, any other failure is an error for the object at hand ($Target).
function Invoke-TarvikCli {
    param($Cmdlet, [string] $ApplicationFolder, [string[]] $Arguments, $Target, [hashtable] $Secret)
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
    if ($null -eq $Target) { $Target = $application.Folder }
    $category = [System.Management.Automation.ErrorCategory]::InvalidOperation
    if ($exitCode -eq 2) { $category = [System.Management.Automation.ErrorCategory]::InvalidArgument }
    if ($null -ne $document -and ($null -eq $document.PSObject.Properties['format'] -or $document.format -ne 2)) {
        Write-TarvikError $Cmdlet ("tarvik-installer-cli printed a document of another format than 2; use the " +
            "module that came with it") 'TarvikCommandFailed' $category $Target -Terminating
    }
    $message = $null
    $errorId = 'TarvikCommandFailed'
    if ($null -ne $document -and $null -ne $document.PSObject.Properties['error']) {
        $message = [string] $document.error
        if ($null -ne $document.PSObject.Properties['cause'] -and $document.cause) {
            $errorId = ConvertTo-TarvikErrorId ([string] $document.cause)
        }
    } elseif ($null -eq $document) {
        $message = ($stderr -split "`r?`n" | Where-Object { $_ -ne '' } | Select-Object -First 1)
        if ([string]::IsNullOrEmpty($message)) {
            $message = "tarvik-installer-cli exited with $exitCode and printed no result"
        }
        $message = $message -replace '^error: ', ''
    }
    if ($null -ne $message) {
        Write-TarvikError $Cmdlet $message $errorId $category $Target -Terminating:($exitCode -eq 2)
        return $null
    }
    Add-Member -InputObject $document -NotePropertyName ExitCode -NotePropertyValue $exitCode -Force
    return $document
}

# Whether the pipeline's current object names what the cmdlet works on: a string, a folder (Get-ChildItem,
# Get-Item, Resolve-Path) or an object with one of the named properties. PowerShell turns any object into the
# string a [string] parameter takes; any other object is an error for that object, and nothing runs for it, so a
# cmdlet never works on a text such as "@{Name=...}" nor on the stored root folder in its place.
function Test-TarvikPipelineObject {
    param($Cmdlet, $InputObject, [string] $Parameter, [string[]] $Properties, [bool] $Bound)
    if (-not $Cmdlet.MyInvocation.ExpectingInput) { return $true }
    $named = $InputObject -is [string] -or $InputObject -is [System.IO.FileSystemInfo] -or
        $InputObject -is [System.Management.Automation.PathInfo]
    if (-not $named -and $null -ne $InputObject) {
        foreach ($name in $Properties) {
            if ($null -ne $InputObject.PSObject.Properties[$name]) { $named = $true }
        }
    }
    if ($named -and $Bound) { return $true }
    $type = if ($null -eq $InputObject) { 'null' } else { $InputObject.GetType().FullName }
    $message = "The input object ($type) names no folder for -${Parameter}: pipe folders (Get-ChildItem -Directory), " +
        "paths as strings, or objects with a property $($Properties -join ', ')"
    Write-TarvikError $Cmdlet $message 'TarvikInputNotBound' ([System.Management.Automation.ErrorCategory]::InvalidArgument) $InputObject
    return $false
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
    # An import's record: the files it wrote. WithheldFiles stays, always empty: values that would make a file invalid
    # now refuse the whole import (a terminating error naming each file), so no file is withheld.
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
    # An import's result always has both lists, a dry run's ChangedFiles empty (it writes nothing).
    if ($TypeName -eq 'TarvikInstaller.ImportResult') {
        foreach ($name in @('ChangedFiles', 'WithheldFiles', 'Changes')) {
            if (-not $result.Contains($name)) { $result[$name] = @() }
        }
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

# Appends --root (as a full path) and --version for the values given, --no-store when they are for this run only
# and --configuration (as a full path) for a configuration file in place of the application folder's.
function Add-TarvikSetting {
    param($Cmdlet, [System.Collections.Generic.List[string]] $Arguments, [string] $Root, [string] $Version,
        [switch] $NoStore, [string] $ConfigurationFile)
    if (-not [string]::IsNullOrEmpty($Root)) {
        $Arguments.Add('--root')
        $Arguments.Add((Resolve-TarvikPath $Cmdlet $Root))
    }
    if (-not [string]::IsNullOrEmpty($Version)) {
        $Arguments.Add('--version')
        $Arguments.Add($Version)
    }
    if ($NoStore) { $Arguments.Add('--no-store') }
    if (-not [string]::IsNullOrEmpty($ConfigurationFile)) {
        $Arguments.Add('--configuration')
        $Arguments.Add((Resolve-TarvikPath $Cmdlet $ConfigurationFile))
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
    if ($null -eq $document) { return }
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
    the export half of the transfer settings (not with -NoStore); without them the stored ones are used. Every
    warning is in log.txt and in the result. Folders piped in are exported one after the other. A failure for one
    installation (a root folder that does not exist, a malformed configurations.xml) is a non-terminating error
    TarvikCommandFailed, so -ErrorAction decides; wrong usage (an unknown version) ends the cmdlet. A piped object
    that names no folder is the error TarvikInputNotBound, and nothing runs for it.

    .PARAMETER Root
    The installation's root folder. A relative path is taken from the current location. Taken from the pipeline, as
    a string or by the property Root, FullName or PSPath (the folders of Get-ChildItem -Directory).

    .PARAMETER Version
    The installation's product version (see Get-TarvikVersion).

    .PARAMETER NoStore
    Use -Root and -Version for this export only: the stored transfer settings (which the wizard shows) stay as they
    are. The values read are still stored.

    .PARAMETER Secret
    Secrets for the secret references of configurations.xml, by parameter name: @{ 'JWT Signing Key' =
    (Read-Host -AsSecureString) }. Each reaches the command only through its environment, as the variable
    TARVIK_SECRET_ and the name in capitals with "_" for every run of other characters
    (TARVIK_SECRET_JWT_SIGNING_KEY), which the parameter's value in configurations.xml names:
    {secret:env:TARVIK_SECRET_JWT_SIGNING_KEY}.

    .PARAMETER ApplicationFolder
    The folder that holds tarvik-installer-cli, app_data.xml and configurations.xml. By default the folder that holds
    this module's folder.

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
    TarvikInstaller.ExportResult: Summary, Root, Version, WarningCount, Warnings, MissingParameters, LockWaitMs. Every
    counted warning also goes to the warning stream.
    #>
    [CmdletBinding(SupportsShouldProcess = $true, ConfirmImpact = 'Medium')]
    [OutputType('TarvikInstaller.ExportResult')]
    param(
        [Parameter(ValueFromPipeline = $true, ValueFromPipelineByPropertyName = $true)]
        [Alias('FullName', 'PSPath')] [ValidateNotNullOrEmpty()] [string] $Root,
        [ValidateNotNullOrEmpty()] [string] $Version,
        [switch] $NoStore,
        [string] $ApplicationFolder,
        [hashtable] $Secret)
    process {
        if (-not (Test-TarvikPipelineObject $PSCmdlet $_ 'Root' @('Root', 'FullName', 'PSPath') `
                    $PSBoundParameters.ContainsKey('Root'))) { return }
        $arguments = New-Object System.Collections.Generic.List[string]
        $arguments.Add('export')
        Add-TarvikSetting $PSCmdlet $arguments -Root $Root -Version $Version -NoStore:$NoStore
        $source = 'the stored export root folder'
        if (-not [string]::IsNullOrEmpty($Root)) { $source = Resolve-TarvikPath $PSCmdlet $Root }
        # The export rewrites configurations.xml.
        if (-not $PSCmdlet.ShouldProcess('configurations.xml', "Store the values read from $source")) {
            return
        }
        $document = Invoke-TarvikCli $PSCmdlet $ApplicationFolder $arguments.ToArray() $source -Secret $Secret
        if ($null -eq $document) { return }
        $result = ConvertTo-TarvikTransferResult $document 'TarvikInstaller.ExportResult'
        Write-TarvikWarning $PSCmdlet $result
        $result
    }
}

function Import-TarvikConfiguration {
    <#
    .SYNOPSIS
    Writes the values of configurations.xml into an installation's files, in place.

    .DESCRIPTION
    Runs "tarvik-installer-cli import" in the application folder. -Root and -Version are first stored as the import
    half of the transfer settings (not with -NoStore); without them the stored ones are used and configurations.xml
    is not touched. Folders piped in are imported into one after the other, each as its own -Root; with pipeline
    input the stored root folder is never used. With -WhatIf nothing changes: the dry run returns the diff of each
    file the import would change and the warnings it would log. -Confirm asks before each import. With -BackupPath
    the original of every file the import changes is kept there first, so that Restore-TarvikConfiguration can undo
    the import. A failure for one installation (a root folder that does not exist, a used backup folder, an import
    that was refused) is a non-terminating error TarvikCommandFailed, so -ErrorAction decides whether the pipeline
    goes on; wrong usage (an unknown version) ends the cmdlet. A piped object that names no folder is the error
    TarvikInputNotBound, and nothing runs for it.

    .PARAMETER Root
    The installation's root folder. A relative path is taken from the current location. Taken from the pipeline, as
    a string or by the property Root, FullName or PSPath (the folders of Get-ChildItem -Directory).

    .PARAMETER Version
    The installation's product version (see Get-TarvikVersion).

    .PARAMETER BackupPath
    A new or empty folder for the backup of the files the import changes (see Restore-TarvikConfiguration).

    .PARAMETER BackupUnder
    A folder under which the import makes a new backup folder named after the date and time (as the wizard keeps
    its backups); an import that changes no file leaves none. The result's BackupPath names the folder.

    .PARAMETER NoStore
    Use -Root and -Version for this import only: configurations.xml (whose settings the wizard shows) is not touched.

    .PARAMETER ConfigurationFile
    Take the values from this configuration file instead of the application folder's configurations.xml, which is
    then neither read nor written.

    .PARAMETER Secret
    Secrets for the secret references of configurations.xml, by parameter name: @{ 'JWT Signing Key' =
    (Read-Host -AsSecureString) }. Each reaches the command only through its environment, as the variable
    TARVIK_SECRET_ and the name in capitals with "_" for every run of other characters
    (TARVIK_SECRET_JWT_SIGNING_KEY), which the parameter's value in configurations.xml names:
    {secret:env:TARVIK_SECRET_JWT_SIGNING_KEY}.

    .PARAMETER ApplicationFolder
    The folder that holds tarvik-installer-cli, app_data.xml and configurations.xml. By default the folder that holds
    this module's folder.

    .EXAMPLE
    Import-TarvikConfiguration -Root 'D:\Tarvik' -Version 2025.1 -BackupPath 'D:\Backups\Tarvik-before-import'
    Imports, keeping the originals of the changed files for Restore-TarvikConfiguration.

    .EXAMPLE
    Import-TarvikConfiguration -Root 'D:\Tarvik' -Version 2025.1 -Secret @{ 'JWT Signing Key' = (Read-Host -AsSecureString) }
    Imports, the signing key (stored in configurations.xml as {secret:env:TARVIK_SECRET_JWT_SIGNING_KEY}) typed in.

    .EXAMPLE
    Import-TarvikConfiguration -Root 'D:\Tarvik' -Version 2025.1 -WhatIf | Select-Object -ExpandProperty Changes
    Shows the diff of each file that the import would change, without changing anything.

    .EXAMPLE
    Import-TarvikConfiguration -Root 'D:\Tarvik' -Version 2025.1 -Confirm:$false
    Imports the stored values into the 2025.1 installation in D:\Tarvik and returns the summary and the warnings.

    .EXAMPLE
    Get-ChildItem -Directory 'D:\Sites' | Import-TarvikConfiguration -Version 2025.1 -NoStore -ErrorAction Continue
    Imports into every installation below D:\Sites; one that fails is reported and the others go on.

    .EXAMPLE
    $result = Import-TarvikConfiguration; if ($result.WarningCount) { $result.Warnings | Format-List }
    Imports into the stored import folder and version and lists the warnings when there were any.

    .EXAMPLE
    Import-TarvikConfiguration -Root 'D:\Tarvik' -Version 2025.1 -BackupPath 'D:\Backups\T1' | Restore-TarvikConfiguration
    Imports and undoes the import at once: the result's BackupPath pipes into Restore-TarvikConfiguration.

    .OUTPUTS
    TarvikInstaller.ImportResult: Summary, Root, Version, WarningCount, Warnings, DryRun, BackupPath, ChangedFiles
    (the files it wrote; none in a dry run), WithheldFiles (always empty: an import writes all of its files or none),
    LockWaitMs (how long it waited for another run on the application folder or installation), and with -WhatIf
    Changes (File, Diff). A file that cannot be replaced safely, or values that would make one invalid, end the import
    (and -WhatIf) of that installation with an error naming each file and reason, and nothing is changed. Every
    counted warning also goes to the warning stream.
    #>
    [CmdletBinding(SupportsShouldProcess = $true, ConfirmImpact = 'Medium')]
    [OutputType('TarvikInstaller.ImportResult')]
    param(
        [Parameter(ValueFromPipeline = $true, ValueFromPipelineByPropertyName = $true)]
        [Alias('FullName', 'PSPath')] [ValidateNotNullOrEmpty()] [string] $Root,
        [ValidateNotNullOrEmpty()] [string] $Version,
        [ValidateNotNullOrEmpty()] [string] $BackupPath,
        [ValidateNotNullOrEmpty()] [string] $BackupUnder,
        [switch] $NoStore,
        [ValidateNotNullOrEmpty()] [string] $ConfigurationFile,
        [string] $ApplicationFolder,
        [hashtable] $Secret)
    process {
        if (-not (Test-TarvikPipelineObject $PSCmdlet $_ 'Root' @('Root', 'FullName', 'PSPath') `
                    $PSBoundParameters.ContainsKey('Root'))) { return }
        $arguments = New-Object System.Collections.Generic.List[string]
        $arguments.Add('import')
        Add-TarvikSetting $PSCmdlet $arguments -Root $Root -Version $Version -NoStore:$NoStore `
            -ConfigurationFile $ConfigurationFile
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
        } elseif ($WhatIfPreference) {
            $arguments.Add('--dry-run')
        } else {
            return
        }
        $document = Invoke-TarvikCli $PSCmdlet $ApplicationFolder $arguments.ToArray() $target -Secret $Secret
        if ($null -eq $document) { return }
        $result = ConvertTo-TarvikTransferResult $document 'TarvikInstaller.ImportResult'
        Write-TarvikWarning $PSCmdlet $result
        $backup = $null
        if ($null -ne $document.PSObject.Properties['backup']) { $backup = $document.backup }
        Add-Member -InputObject $result -NotePropertyName BackupPath -NotePropertyValue $backup
        $result
    }
}

function Restore-TarvikConfiguration {
    <#
    .SYNOPSIS
    Undoes an import made with -BackupPath: puts the files it changed back as they were.

    .DESCRIPTION
    Runs "tarvik-installer-cli restore" with the backup folder: every file that the import changed is put back,
    byte for byte, in the installation that the backup names (or, with -Root, in the installation there, when it was
    moved or renamed since). A file that someone changed after the import is not restored (a warning names it) unless
    -Force is given. A file that holds its original already is left alone, so restoring twice is harmless. With
    -WhatIf nothing changes: the result lists each file that would be restored with its diff. A missing or damaged
    backup is a non-terminating error TarvikCommandFailed for that backup, and nothing is restored from it.

    .PARAMETER BackupPath
    The folder that Import-TarvikConfiguration -BackupPath (or "import --backup") filled. Taken from the pipeline, as
    a string or by the property BackupPath, FullName or PSPath: the result of an import with -BackupPath, and the
    folders of Get-ChildItem -Directory, pipe into this cmdlet.

    .PARAMETER Root
    The installation to restore into, when it is no longer where the backup says (moved or renamed): the backup's
    files are put back at their paths below this folder. Not taken from the pipeline: a piped backup names its own.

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
    Restore-TarvikConfiguration -BackupPath 'D:\Backups\Tarvik-before-import' -Root 'E:\Tarvik'
    Undoes the import in the installation that was moved from D:\Tarvik to E:\Tarvik since.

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
        [Parameter(Mandatory = $true, ValueFromPipeline = $true, ValueFromPipelineByPropertyName = $true)]
        [Alias('FullName', 'PSPath')] [ValidateNotNullOrEmpty()] [string] $BackupPath,
        [ValidateNotNullOrEmpty()] [string] $Root,
        [switch] $Force,
        [string] $ApplicationFolder)
    process {
        if (-not (Test-TarvikPipelineObject $PSCmdlet $_ 'BackupPath' @('BackupPath', 'FullName', 'PSPath') `
                    $PSBoundParameters.ContainsKey('BackupPath'))) { return }
        $folder = Resolve-TarvikPath $PSCmdlet $BackupPath
        $arguments = New-Object System.Collections.Generic.List[string]
        $arguments.Add('restore')
        $arguments.Add($folder)
        Add-TarvikSetting $PSCmdlet $arguments -Root $Root
        if ($Force) { $arguments.Add('--force') }
        if ($PSCmdlet.ShouldProcess($folder, 'Put back the files that the import changed')) {
            $document = Invoke-TarvikCli $PSCmdlet $ApplicationFolder $arguments.ToArray() $folder
        } elseif ($WhatIfPreference) {
            $arguments.Add('--dry-run')
            $document = Invoke-TarvikCli $PSCmdlet $ApplicationFolder $arguments.ToArray() $folder
        } else {
            return
        }
        if ($null -eq $document) { return }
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
    neither is stored. Folders piped in are checked one after the other. Writes no file and no log entry. A failure
    for one installation (a root folder that does not exist) is a non-terminating error TarvikCommandFailed; wrong
    usage (an unknown version) ends the cmdlet. A piped object that names no folder is the error TarvikInputNotBound.

    .PARAMETER Root
    The installation's root folder. A relative path is taken from the current location. Taken from the pipeline, as
    a string or by the property Root, FullName or PSPath (the folders of Get-ChildItem -Directory).

    .PARAMETER Version
    The installation's product version (see Get-TarvikVersion).

    .PARAMETER All
    Return every place, the same ones too.

    .PARAMETER Quiet
    Return only $true (no drift) or $false.

    .PARAMETER ConfigurationFile
    Compare with this configuration file instead of the application folder's configurations.xml.

    .PARAMETER Secret
    Secrets for the secret references of configurations.xml, by parameter name: @{ 'JWT Signing Key' =
    (Read-Host -AsSecureString) }. Each reaches the command only through its environment, as the variable
    TARVIK_SECRET_ and the name in capitals with "_" for every run of other characters
    (TARVIK_SECRET_JWT_SIGNING_KEY), which the parameter's value in configurations.xml names:
    {secret:env:TARVIK_SECRET_JWT_SIGNING_KEY}.

    .PARAMETER ApplicationFolder
    The folder that holds tarvik-installer-cli, app_data.xml and configurations.xml. By default the folder that holds
    this module's folder.

    .EXAMPLE
    Test-TarvikConfiguration -Root 'D:\Tarvik' -Version 2025.1 | Format-Table Parameter, File, Status, Configured, Installed
    Lists the places where the installation no longer holds the value of configurations.xml.

    .EXAMPLE
    if (-not (Test-TarvikConfiguration -Quiet)) { Write-Warning 'The Tarvik configuration has drifted' }
    Checks the stored import folder and version, for example from a scheduled task, and reports drift.

    .OUTPUTS
    TarvikInstaller.CheckRow: Root, Parameter, File, Status, Matches, FirstSame, Configured, Installed, Detail; or
    with -Quiet System.Boolean.
    #>
    [CmdletBinding()]
    [OutputType('TarvikInstaller.CheckRow')]
    [OutputType([bool])]
    param(
        [Parameter(ValueFromPipeline = $true, ValueFromPipelineByPropertyName = $true)]
        [Alias('FullName', 'PSPath')] [ValidateNotNullOrEmpty()] [string] $Root,
        [ValidateNotNullOrEmpty()] [string] $Version,
        [switch] $All,
        [switch] $Quiet,
        [ValidateNotNullOrEmpty()] [string] $ConfigurationFile,
        [string] $ApplicationFolder,
        [hashtable] $Secret)
    process {
        if (-not (Test-TarvikPipelineObject $PSCmdlet $_ 'Root' @('Root', 'FullName', 'PSPath') `
                    $PSBoundParameters.ContainsKey('Root'))) { return }
        $arguments = New-Object System.Collections.Generic.List[string]
        $arguments.Add('check')
        Add-TarvikSetting $PSCmdlet $arguments -Root $Root -Version $Version -ConfigurationFile $ConfigurationFile
        if ($All) { $arguments.Add('--all') }
        $target = 'the stored import root folder'
        if (-not [string]::IsNullOrEmpty($Root)) { $target = Resolve-TarvikPath $PSCmdlet $Root }
        $document = Invoke-TarvikCli $PSCmdlet $ApplicationFolder $arguments.ToArray() $target -Secret $Secret
        if ($null -eq $document) { return }
        Write-Verbose ([string] $document.summary)
        if ($Quiet) {
            return [bool] $document.clean
        }
        foreach ($place in @($document.places)) {
            if ($null -eq $place) { continue }
            [pscustomobject] @{
                PSTypeName = 'TarvikInstaller.CheckRow'
                Root       = [string] $document.root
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
    WebAdministration module. A script that ends with an exit code other than 0 is the error TarvikIisSetupFailed
    carrying the script's output; a refused elevation (TarvikElevationRefused) and a PowerShell that cannot be
    started (TarvikPowerShellNotStarted) are errors naming the cause. All three are non-terminating, for the root
    folder at hand (-ErrorAction decides). Install-TarvikIisApplications is an alias.

    .PARAMETER Site
    The IIS site that holds the applications; it must exist.

    .PARAMETER Pool
    The application pool that runs them; created when missing.

    .PARAMETER Root
    The installation's root folder; by default the import root folder stored in configurations.xml. Taken from the
    pipeline, as a string or by the property Root, FullName or PSPath.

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
        [Parameter(Mandatory = $true)] [ValidateNotNullOrEmpty()] [string] $Site,
        [Parameter(Mandatory = $true)] [ValidateNotNullOrEmpty()] [string] $Pool,
        [Parameter(ValueFromPipeline = $true, ValueFromPipelineByPropertyName = $true)]
        [Alias('FullName', 'PSPath')] [ValidateNotNullOrEmpty()] [string] $Root,
        [string] $ApplicationFolder)
    process {
        if (-not (Test-TarvikPipelineObject $PSCmdlet $_ 'Root' @('Root', 'FullName', 'PSPath') `
                    $PSBoundParameters.ContainsKey('Root'))) { return }
        $arguments = New-Object System.Collections.Generic.List[string]
        foreach ($argument in @('iis', '--site', $Site, '--pool', $Pool)) { $arguments.Add($argument) }
        Add-TarvikSetting $PSCmdlet $arguments -Root $Root
        if (-not $PSCmdlet.ShouldProcess("site $Site, pool $Pool", 'Create or update the IIS applications')) {
            return
        }
        $target = 'the stored import root folder'
        if (-not [string]::IsNullOrEmpty($Root)) { $target = Resolve-TarvikPath $PSCmdlet $Root }
        $document = Invoke-TarvikCli $PSCmdlet $ApplicationFolder $arguments.ToArray() $target
        if ($null -eq $document) { return }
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
            Write-TarvikError $PSCmdlet $message 'TarvikIisSetupFailed' `
                ([System.Management.Automation.ErrorCategory]::InvalidResult) $result
            return
        }
        $result
    }
}

# ---- DSC resource --------------------------------------------------------------------------------------------------

# TarvikConfiguration keeps an installation in line with configurations.xml for configuration-management engines
# that speak DSC: Test() is the drift check, Set() the import (with a backup when BackupPath is given), Get() the
# state with one line per place that differs. The lines name the parameter and the file, never a value: an engine
# logs them, and a value may be a password. Set() stores nothing in configurations.xml, whose root folder and
# version the wizard shows. A failure is an exception, as an engine expects.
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
        $rows = @(Test-TarvikConfiguration -Root $this.Root -Version $this.Version -ApplicationFolder $this.ApplicationFolder `
                -ErrorAction Stop)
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
                -ApplicationFolder $this.ApplicationFolder -ErrorAction Stop)
    }

    [void] Set() {
        $arguments = @{ Root = $this.Root; Version = $this.Version; ApplicationFolder = $this.ApplicationFolder
            NoStore = $true; Confirm = $false; ErrorAction = 'Stop' }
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
