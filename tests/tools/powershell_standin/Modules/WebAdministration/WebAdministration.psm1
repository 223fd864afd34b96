# WebAdministration.psm1: the tests' stand-in for IIS's WebAdministration module. IIS is a JSON file,
# $env:TARVIK_IIS_STANDIN/iis.json:
#   { "sites": [ { "name": ..., "id": ... } ],
#     "appPools": [ { "name": ..., "enable32BitAppOnWin64": bool, "managedPipelineMode": "Integrated"|"Classic" } ],
#     "applications": [ { "name": ..., "site": ..., "applicationPool": ..., "physicalPath": ... } ],
#     "folders": [ the Windows folders that exist, for New-WebApplication's check of the physical path ] }
# The cmdlets that the set-up script uses are functions here: Get-Website, Get-WebApplication, New-WebApplication,
# and Test-Path, Get-Item, New-Item, Set-ItemProperty and Move-Item for IIS:\AppPools\<pool>, IIS:\Sites\<site> and
# IIS:\Sites\<site>\<app> (every other path goes to the real cmdlet). Names are compared as IIS does, ignoring case;
# -LiteralPath takes a path as written, -Path treats [ ] * ? as wildcards and loses the blanks and dots at its end
# before the provider sees it, as New-Item -Path does in Windows PowerShell (taken for every -Path, the stricter
# reading); New-Item -Name and -Destination are taken as written. Every call is recorded with its arguments
# in calls.jsonl beside iis.json, one JSON object a line (StandInCalls.psm1). Errors are non-terminating, as the real
# cmdlets' are.

$script:standInFolder = $env:TARVIK_IIS_STANDIN
if (-not $script:standInFolder) { throw 'The stand-in WebAdministration module needs $env:TARVIK_IIS_STANDIN' }
$script:statePath = [System.IO.Path]::Combine($script:standInFolder, 'iis.json')
$script:utf8 = [System.Text.UTF8Encoding]::new($false)

Import-Module ([System.IO.Path]::Combine($PSScriptRoot, '..', '..', 'StandInCalls.psm1'))

function Read-IisState
{
    $raw = ConvertFrom-Json -InputObject ([System.IO.File]::ReadAllText($script:statePath))
    $state = [ordered]@{}
    foreach ($list in 'sites', 'appPools', 'applications', 'folders') {
        $state[$list] = [System.Collections.Generic.List[object]]::new()
        foreach ($entry in @($raw.$list)) { if ($null -ne $entry) { $state[$list].Add($entry) } }
    }
    return $state
}

function Save-IisState($State)
{
    $json = ConvertTo-Json -InputObject $State -Depth 5
    [System.IO.File]::WriteAllText($script:statePath, $json, $script:utf8)
}

function Test-SameName([string]$A, [string]$B)
{
    return [string]::Equals($A, $B, [System.StringComparison]::OrdinalIgnoreCase)
}

# Whether a name fits what was given: as written for -LiteralPath, as a wildcard pattern for -Path.
function Test-NameFits([string]$Name, [string]$Given, [bool]$Literal)
{
    if ($Literal) { return (Test-SameName $Name $Given) }
    return [System.Management.Automation.WildcardPattern]::Get($Given,
        [System.Management.Automation.WildcardOptions]::IgnoreCase).IsMatch($Name)
}

# An IIS:\ path taken apart: @{ Kind = 'AppPool' | 'Site' | 'Application' | 'Folder'; Pool; Site; Application }, or
# $null for a path outside the IIS: drive.
function Split-IisPath([string]$Path)
{
    if ($null -eq $Path -or -not $Path.StartsWith('IIS:\', [System.StringComparison]::OrdinalIgnoreCase)) {
        return $null
    }
    $parts = $Path.Substring(5).Split([char]'\', 3)
    if ($parts.Count -eq 2 -and (Test-SameName $parts[0] 'AppPools')) { return @{ Kind = 'AppPool'; Pool = $parts[1] } }
    if ($parts.Count -eq 2 -and (Test-SameName $parts[0] 'Sites')) { return @{ Kind = 'Site'; Site = $parts[1] } }
    if ($parts.Count -eq 3 -and (Test-SameName $parts[0] 'Sites')) {
        return @{ Kind = 'Application'; Site = $parts[1]; Application = $parts[2] }
    }
    return @{ Kind = 'Folder' }
}

# A path as the provider sees it: a -Path without the blanks and dots at its end.
function Get-ProviderPath([string]$Path, [bool]$Literal)
{
    if ($Literal) { return $Path }
    return $Path.TrimEnd([char]' ', [char]'.')
}

# The state's entries that an IIS:\ path names (several for a -Path with wildcards).
function Find-IisEntries($State, $Parts, [bool]$Literal)
{
    switch ($Parts.Kind) {
        'AppPool' { return @($State.appPools | Where-Object { Test-NameFits $_.name $Parts.Pool $Literal }) }
        'Site' { return @($State.sites | Where-Object { Test-NameFits $_.name $Parts.Site $Literal }) }
        'Application' {
            return @($State.applications | Where-Object {
                    (Test-NameFits $_.site $Parts.Site $Literal) -and (Test-NameFits $_.name $Parts.Application $Literal)
                })
        }
    }
    return @()
}

function Write-StandInError($Cmdlet, [string]$Message, [string]$Category = 'ObjectNotFound', $Target = $null)
{
    $Cmdlet.WriteError([System.Management.Automation.ErrorRecord]::new(
            [System.Management.Automation.ItemNotFoundException]::new($Message), 'WebAdministrationStandIn',
            [System.Management.Automation.ErrorCategory]$Category, $Target))
}

function Write-PathNotFound($Cmdlet, [string]$Path)
{
    Write-StandInError $Cmdlet "Cannot find path '$Path' because it does not exist." 'ObjectNotFound' $Path
}

function New-PoolObject($Pool)
{
    [pscustomobject]@{
        name                  = $Pool.name
        state                 = 'Started'
        enable32BitAppOnWin64 = [bool]$Pool.enable32BitAppOnWin64
        managedPipelineMode   = [string]$Pool.managedPipelineMode
        managedRuntimeVersion = 'v4.0'
        PSPath                = 'WebAdministration::\\localhost\AppPools\' + $Pool.name
    }
}

function New-SiteObject($Site)
{
    [pscustomobject]@{
        name         = $Site.name
        id           = $Site.id
        state        = 'Started'
        physicalPath = '%SystemDrive%\inetpub\wwwroot'
        bindings     = 'http *:80:'
    }
}

function New-ApplicationObject($Application)
{
    [pscustomobject]@{
        path             = '/' + $Application.name
        applicationPool  = $Application.applicationPool
        enabledProtocols = 'http'
        PhysicalPath     = $Application.physicalPath
        ItemXPath        = "/system.applicationHost/sites/site[@name='$($Application.site)']/application[@path='/$($Application.name)']"
    }
}

function New-IisItemObject($Entry, [string]$Kind)
{
    switch ($Kind) {
        'AppPool' { return New-PoolObject $Entry }
        'Site' { return New-SiteObject $Entry }
        'Application' { return New-ApplicationObject $Entry }
    }
}

# "C:\a\\b\" and "c:\A\b" are the same folder on Windows.
function Get-FolderKey([string]$Folder)
{
    return ([regex]::Replace($Folder, '(?<=.)\\+', '\')).TrimEnd([char]'\').ToUpperInvariant()
}

# ---- the module's cmdlets ------------------------------------------------------------------------------------

function Get-Website
{
    [CmdletBinding()]
    param([Parameter(Position = 0)] [string]$Name)
    Add-StandInCall 'Get-Website' $PSBoundParameters
    foreach ($site in (Read-IisState).sites) {
        if (-not $PSBoundParameters.ContainsKey('Name') -or (Test-SameName $site.name $Name)) { New-SiteObject $site }
    }
}

# No wildcards: -Name alone gives the applications of that name in every site, with -Site only that site's.
function Get-WebApplication
{
    [CmdletBinding()]
    param([Parameter(Position = 0)] [string]$Name, [string]$Site)
    Add-StandInCall 'Get-WebApplication' $PSBoundParameters
    foreach ($application in (Read-IisState).applications) {
        if ($PSBoundParameters.ContainsKey('Name') -and -not (Test-SameName $application.name $Name)) { continue }
        if ($PSBoundParameters.ContainsKey('Site') -and -not (Test-SameName $application.site $Site)) { continue }
        New-ApplicationObject $application
    }
}

function New-WebApplication
{
    [CmdletBinding()]
    param(
        [Parameter(Mandatory = $true, Position = 0)] [string]$Name,
        [string]$Site,
        [string]$PhysicalPath,
        [string]$ApplicationPool,
        [switch]$Force
    )
    Add-StandInCall 'New-WebApplication' $PSBoundParameters
    $state = Read-IisState
    $siteEntry = @($state.sites | Where-Object { Test-SameName $_.name $Site }) | Select-Object -First 1
    if (-not $siteEntry) {
        Write-StandInError $PSCmdlet "Site '$Site' does not exist." 'ObjectNotFound' $Site
        return
    }
    $folderKey = Get-FolderKey $PhysicalPath
    if (-not $PhysicalPath -or -not @($state.folders | Where-Object { (Get-FolderKey $_) -eq $folderKey })) {
        Write-StandInError $PSCmdlet "Parameter 'PhysicalPath' should point to existing path." 'InvalidArgument' $PhysicalPath
        return
    }
    $existing = @($state.applications | Where-Object { (Test-SameName $_.site $siteEntry.name) -and (Test-SameName $_.name $Name) })
    if ($existing.Count -gt 0) {
        if (-not $Force) {
            Write-StandInError $PSCmdlet 'Destination element already exists, please use "force" parameter to override.' 'InvalidOperation' $Name
            return
        }
        foreach ($entry in $existing) { [void]$state.applications.Remove($entry) }
    }
    $application = [pscustomobject]@{
        name            = $Name
        site            = $siteEntry.name
        applicationPool = $(if ($PSBoundParameters.ContainsKey('ApplicationPool')) { $ApplicationPool } else { 'DefaultAppPool' })
        physicalPath    = $PhysicalPath
    }
    $state.applications.Add($application)
    Save-IisState $state
    New-ApplicationObject $application
}

# ---- the provider cmdlets on IIS:\ paths -----------------------------------------------------------------------

function Test-Path
{
    [CmdletBinding(DefaultParameterSetName = 'Path')]
    param(
        [Parameter(ParameterSetName = 'Path', Mandatory = $true, Position = 0)] [string[]]$Path,
        [Parameter(ParameterSetName = 'LiteralPath', Mandatory = $true)] [Alias('PSPath', 'LP')] [string[]]$LiteralPath,
        [string]$PathType,
        [switch]$IsValid
    )
    Add-StandInCall 'Test-Path' $PSBoundParameters
    $literal = $PSCmdlet.ParameterSetName -eq 'LiteralPath'
    $paths = @(if ($literal) { $LiteralPath } else { $Path | ForEach-Object { Get-ProviderPath $_ $false } })
    if (-not (Split-IisPath $paths[0])) { return Microsoft.PowerShell.Management\Test-Path @PSBoundParameters }
    $state = Read-IisState
    foreach ($one in $paths) {
        $parts = Split-IisPath $one
        @(Find-IisEntries $state $parts $literal).Count -gt 0
    }
}

function Get-Item
{
    [CmdletBinding(DefaultParameterSetName = 'Path')]
    param(
        [Parameter(ParameterSetName = 'Path', Mandatory = $true, Position = 0)] [string[]]$Path,
        [Parameter(ParameterSetName = 'LiteralPath', Mandatory = $true)] [Alias('PSPath', 'LP')] [string[]]$LiteralPath,
        [switch]$Force
    )
    Add-StandInCall 'Get-Item' $PSBoundParameters
    $literal = $PSCmdlet.ParameterSetName -eq 'LiteralPath'
    $paths = @(if ($literal) { $LiteralPath } else { $Path | ForEach-Object { Get-ProviderPath $_ $false } })
    if (-not (Split-IisPath $paths[0])) { return Microsoft.PowerShell.Management\Get-Item @PSBoundParameters }
    $state = Read-IisState
    foreach ($one in $paths) {
        $parts = Split-IisPath $one
        $entries = @(Find-IisEntries $state $parts $literal)
        if ($entries.Count -eq 0) { Write-PathNotFound $PSCmdlet $one; continue }
        foreach ($entry in $entries) { New-IisItemObject $entry $parts.Kind }
    }
}

# Creates application pools: IIS:\AppPools\<pool> as -Path, or IIS:\AppPools as -Path and the pool as -Name. -Path has no
# wildcards here but loses the blanks and dots at its end; -Name is taken as written. -Force replaces an existing
# pool with a new one of the default settings.
function New-Item
{
    [CmdletBinding()]
    param(
        [Parameter(Mandatory = $true, Position = 0)] [string[]]$Path,
        [string]$Name,
        [string]$ItemType,
        [Parameter(ValueFromPipeline = $true)] [object]$Value,
        [switch]$Force
    )
    Add-StandInCall 'New-Item' $PSBoundParameters
    if (-not (Split-IisPath $Path[0])) { return Microsoft.PowerShell.Management\New-Item @PSBoundParameters }
    $state = Read-IisState
    foreach ($given in $Path) {
        $one = Get-ProviderPath $given $false
        if ($PSBoundParameters.ContainsKey('Name')) { $one = $one.TrimEnd([char]'\') + '\' + $Name }
        $parts = Split-IisPath $one
        if ($parts.Kind -ne 'AppPool') {
            Write-StandInError $PSCmdlet "The stand-in creates application pools only, not '$one'." 'NotImplemented' $one
            continue
        }
        $existing = @(Find-IisEntries $state $parts $true)
        if ($existing.Count -gt 0) {
            if (-not $Force) {
                Write-StandInError $PSCmdlet "'$one' already exists." 'ResourceExists' $one
                continue
            }
            foreach ($entry in $existing) { [void]$state.appPools.Remove($entry) }
        }
        $pool = [pscustomobject]@{ name = $parts.Pool; enable32BitAppOnWin64 = $false; managedPipelineMode = 'Integrated' }
        $state.appPools.Add($pool)
        Save-IisState $state
        New-PoolObject $pool
    }
}

function ConvertTo-PoolSetting([string]$Property, $Value)
{
    if (Test-SameName $Property 'enable32BitAppOnWin64') {
        if ($Value -is [bool]) { return $Value }
        $text = [string]$Value
        if (Test-SameName $text 'true') { return $true }
        if (Test-SameName $text 'false') { return $false }
        throw "'$text' is not a valid value for enable32BitAppOnWin64."
    }
    foreach ($mode in 'Integrated', 'Classic') {
        if (Test-SameName ([string]$Value) $mode) { return $mode }
    }
    if ([string]$Value -eq '0') { return 'Integrated' }
    if ([string]$Value -eq '1') { return 'Classic' }
    throw "'$Value' is not a valid value for managedPipelineMode."
}

function Set-ItemProperty
{
    [CmdletBinding(DefaultParameterSetName = 'Path')]
    param(
        [Parameter(ParameterSetName = 'Path', Mandatory = $true, Position = 0)] [string[]]$Path,
        [Parameter(ParameterSetName = 'LiteralPath', Mandatory = $true)] [Alias('PSPath', 'LP')] [string[]]$LiteralPath,
        [Parameter(Mandatory = $true, Position = 1)] [string]$Name,
        [Parameter(Position = 2)] [object]$Value
    )
    Add-StandInCall 'Set-ItemProperty' $PSBoundParameters
    $literal = $PSCmdlet.ParameterSetName -eq 'LiteralPath'
    $paths = @(if ($literal) { $LiteralPath } else { $Path | ForEach-Object { Get-ProviderPath $_ $false } })
    if (-not (Split-IisPath $paths[0])) { return Microsoft.PowerShell.Management\Set-ItemProperty @PSBoundParameters }
    $state = Read-IisState
    foreach ($one in $paths) {
        $parts = Split-IisPath $one
        $entries = @(Find-IisEntries $state $parts $literal)
        if ($entries.Count -eq 0) { Write-PathNotFound $PSCmdlet $one; continue }
        $known = switch ($parts.Kind) {
            'AppPool' { 'enable32BitAppOnWin64', 'managedPipelineMode' }
            'Application' { 'applicationPool', 'physicalPath' }
            default { @() }
        }
        $property = $known | Where-Object { Test-SameName $_ $Name } | Select-Object -First 1
        if (-not $property) {
            Write-StandInError $PSCmdlet "Property $Name is not found on $one." 'InvalidArgument' $one
            continue
        }
        try {
            $converted = if ($parts.Kind -eq 'AppPool') { ConvertTo-PoolSetting $property $Value } else { [string]$Value }
        }
        catch {
            Write-StandInError $PSCmdlet $_.Exception.Message 'InvalidArgument' $one
            continue
        }
        foreach ($entry in $entries) { $entry.$property = $converted }
    }
    Save-IisState $state
}

# Moves an application to another site: IIS:\Sites\<site>\<app> to the destination IIS:\Sites\<other site>.
function Move-Item
{
    [CmdletBinding(DefaultParameterSetName = 'Path')]
    param(
        [Parameter(ParameterSetName = 'Path', Mandatory = $true, Position = 0)] [string[]]$Path,
        [Parameter(ParameterSetName = 'LiteralPath', Mandatory = $true)] [Alias('PSPath', 'LP')] [string[]]$LiteralPath,
        [Parameter(Position = 1)] [string]$Destination,
        [switch]$Force
    )
    Add-StandInCall 'Move-Item' $PSBoundParameters
    $literal = $PSCmdlet.ParameterSetName -eq 'LiteralPath'
    $paths = @(if ($literal) { $LiteralPath } else { $Path | ForEach-Object { Get-ProviderPath $_ $false } })
    if (-not (Split-IisPath $paths[0])) { return Microsoft.PowerShell.Management\Move-Item @PSBoundParameters }
    $state = Read-IisState
    $target = Split-IisPath $Destination
    $site = if ($target -and $target.Kind -eq 'Site') { @(Find-IisEntries $state $target $true) | Select-Object -First 1 }
    if (-not $site) {
        Write-StandInError $PSCmdlet "The destination '$Destination' is not an existing site." 'ObjectNotFound' $Destination
        return
    }
    foreach ($one in $paths) {
        $parts = Split-IisPath $one
        $entries = if ($parts.Kind -eq 'Application') { @(Find-IisEntries $state $parts $literal) } else { @() }
        if ($entries.Count -eq 0) { Write-PathNotFound $PSCmdlet $one; continue }
        foreach ($entry in $entries) {
            if (@($state.applications | Where-Object { (Test-SameName $_.site $site.name) -and (Test-SameName $_.name $entry.name) }).Count -gt 0) {
                Write-StandInError $PSCmdlet "The site '$($site.name)' already has an application '$($entry.name)'." 'ResourceExists' $one
                continue
            }
            $entry.site = $site.name
        }
    }
    Save-IisState $state
}

Export-ModuleMember -Function Get-Website, Get-WebApplication, New-WebApplication, Test-Path, Get-Item, New-Item,
    Set-ItemProperty, Move-Item
