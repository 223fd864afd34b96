# Tests of the TarvikInstaller module under PowerShell 7: the cmdlets against the built tarvik-installer-cli, in a copy
# of the application folder (the module in it, as it ships) and copies of the demo installations. Plain assertions;
# prints "N passed, N failed" and exits 1 when a test failed.
param(
    [Parameter(Mandatory = $true)] [string] $ApplicationFolder,
    [Parameter(Mandatory = $true)] [string] $DemoFolder
)

Set-StrictMode -Version 2.0
$ErrorActionPreference = 'Stop'

$script:passed = 0
$script:failed = 0

function Assert-Equal {
    param($Expected, $Actual, [string] $What)
    $expectedText = ($Expected | ConvertTo-Json -Compress -Depth 4)
    $actualText = ($Actual | ConvertTo-Json -Compress -Depth 4)
    if ($expectedText -ne $actualText) {
        throw "$What`n  expected: $expectedText`n  actual:   $actualText"
    }
}

function Assert-True {
    param([bool] $Condition, [string] $What)
    if (-not $Condition) { throw $What }
}

# The terminating error that the script block ends with.
function Get-TerminatingError {
    param([scriptblock] $Script)
    try {
        & $Script | Out-Null
    } catch {
        return $_
    }
    throw 'no terminating error'
}

function Test-Case {
    param([string] $Name, [scriptblock] $Body)
    try {
        & $Body
        $script:passed++
        Write-Host "[ PASS ] $Name"
    } catch {
        $script:failed++
        Write-Host "[ FAIL ] $Name`n         $($_.Exception.Message)`n         at $($_.InvocationInfo.PositionMessage)"
    }
}

function Get-Tree {
    param([string] $Folder)
    $files = [ordered] @{}
    foreach ($file in Get-ChildItem -LiteralPath $Folder -Recurse -File | Sort-Object FullName) {
        $files[$file.FullName.Substring($Folder.Length)] = (Get-FileHash -LiteralPath $file.FullName).Hash
    }
    return $files
}

# A fresh application folder: the command, the shipped catalogue and configuration, and the module as it ships.
$work = Join-Path ([System.IO.Path]::GetTempPath()) ("tarvik_module_" + [guid]::NewGuid().ToString('N'))
$app = Join-Path $work 'app'
New-Item -ItemType Directory -Path (Join-Path $app 'powershell_scripts') -Force | Out-Null
foreach ($name in @('tarvik-installer-cli', 'tarvik-installer-cli.exe', 'app_data.xml')) {
    $source = Join-Path $ApplicationFolder $name
    if (Test-Path -LiteralPath $source) { Copy-Item -LiteralPath $source -Destination $app }
}
$resources = Join-Path $PSScriptRoot '../../resources'
Copy-Item -LiteralPath (Join-Path $resources 'configurations.xml') -Destination $app
Copy-Item -LiteralPath (Join-Path $ApplicationFolder 'TarvikInstaller') -Destination $app -Recurse
$pristineConfiguration = Get-Content -LiteralPath (Join-Path $app 'configurations.xml') -Raw

function New-Installation {
    param([string] $Demo, [string] $Name)
    $target = Join-Path $work $Name
    Copy-Item -LiteralPath (Join-Path $DemoFolder $Demo) -Destination $target -Recurse
    return $target
}

# IIS for Install-TarvikIisApplications: the stand-in of the C++ tests of the IIS set-up. Its powershell.exe, first on
# the PATH, runs $env:TARVIK_PWSH (set by run-module-tests.sh) with the stand-in WebAdministration module and
# elevation; IIS is the JSON file iis.json in the folder $env:TARVIK_IIS_STANDIN, and every cmdlet call is recorded in
# calls.jsonl there.
$standInTools = [System.IO.Path]::GetFullPath((Join-Path $PSScriptRoot '../tools/powershell_standin'))
$pathBefore = $env:PATH

# A fresh stand-in IIS: two sites, a pool of IIS's own, the installation's three folders and no applications.
function Start-StandInIis {
    param([string[]] $Folders)
    $folder = Join-Path $work ('iis_' + [guid]::NewGuid().ToString('N'))
    New-Item -ItemType Directory -Path $folder | Out-Null
    $state = [ordered] @{
        sites        = @([ordered] @{ name = 'Default Web Site'; id = 1 }, [ordered] @{ name = 'Intranet'; id = 2 })
        appPools     = @([ordered] @{ name = 'DefaultAppPool'; enable32BitAppOnWin64 = $false
                managedPipelineMode = 'Integrated' })
        applications = @()
        folders      = @($Folders)
    }
    [System.IO.File]::WriteAllText((Join-Path $folder 'iis.json'), (ConvertTo-Json -InputObject $state -Depth 4))
    $env:TARVIK_IIS_STANDIN = $folder
    $env:PATH = $standInTools + [System.IO.Path]::PathSeparator + $pathBefore
    return $folder
}

function Get-StandInIis {
    param([string] $Folder)
    return Get-Content -LiteralPath (Join-Path $Folder 'iis.json') -Raw | ConvertFrom-Json
}

# The cmdlets called so far, in the caller's and the elevated PowerShell.
function Get-StandInCommand {
    param([string] $Folder)
    $calls = Join-Path $Folder 'calls.jsonl'
    if (-not (Test-Path -LiteralPath $calls)) { return @() }
    return @(Get-Content -LiteralPath $calls | ForEach-Object { ($_ | ConvertFrom-Json).command })
}

Import-Module (Join-Path $app 'TarvikInstaller') -Force

try {
    Test-Case 'the module exports its cmdlets, each with help and examples' {
        $names = @((Get-Command -Module TarvikInstaller).Name | Sort-Object)
        Assert-Equal @('Export-TarvikConfiguration', 'Get-TarvikVersion', 'Import-TarvikConfiguration',
            'Install-TarvikIisApplications', 'Restore-TarvikConfiguration', 'Test-TarvikConfiguration') $names `
            'exported cmdlets'
        foreach ($name in $names) {
            $help = Get-Help $name -Examples
            Assert-True (@($help.examples.example).Count -ge 1) "$name has examples"
            Assert-True ([string] $help.Synopsis -notmatch "^\s*$name") "$name has a synopsis"
            $verb = $name.Split('-')[0]
            Assert-True ($null -ne (Get-Verb -Verb $verb)) "$verb is an approved verb"
        }
        Assert-True ((Get-Command Import-TarvikConfiguration).Parameters.ContainsKey('WhatIf')) 'import has -WhatIf'
        Assert-True ((Get-Command Import-TarvikConfiguration).Parameters.ContainsKey('Confirm')) 'import has -Confirm'
        Assert-True ((Get-Command Restore-TarvikConfiguration).Parameters.ContainsKey('WhatIf')) 'restore has -WhatIf'
    }

    Test-Case 'the module parses under the grammar of Windows PowerShell 5.1 too (no newer syntax)' {
        foreach ($file in Get-ChildItem -LiteralPath (Join-Path $app 'TarvikInstaller') -File) {
            # Windows PowerShell 5.1 reads a file without a byte-order mark in the system's code page.
            $bytes = [System.IO.File]::ReadAllBytes($file.FullName)
            Assert-Equal 0 @($bytes | Where-Object { $_ -gt 127 }).Count "$($file.Name) is ASCII"
            $text = Get-Content -LiteralPath $file.FullName -Raw
            $tokens = $null
            $errors = $null
            $ast = [System.Management.Automation.Language.Parser]::ParseInput($text, [ref] $tokens, [ref] $errors)
            Assert-Equal 0 @($errors).Count "$($file.Name) parses"
            # The operators and statements that PowerShell 7 added.
            $newer = @($tokens | Where-Object {
                    @('QuestionQuestion', 'QuestionQuestionEquals', 'QuestionDot', 'QuestionLBracket',
                        'AndAnd', 'OrOr') -contains $_.Kind.ToString()
                })
            Assert-Equal 0 $newer.Count "$($file.Name) uses no PowerShell 7 operator"
            $ternary = @($ast.FindAll({ param($n) $n.GetType().Name -eq 'TernaryExpressionAst' }, $true))
            Assert-Equal 0 $ternary.Count "$($file.Name) uses no ternary operator"
            $clean = @($ast.FindAll({ param($n) $n.GetType().Name -eq 'PipelineChainAst' }, $true))
            Assert-Equal 0 $clean.Count "$($file.Name) uses no pipeline chain"
        }
    }

    Test-Case 'Get-TarvikVersion lists the catalogue in order, from the default application folder' {
        Assert-Equal @('2023.4', '2024.2', '2025.1') @(Get-TarvikVersion) 'versions'
        Assert-True (-not (Test-Path -LiteralPath (Join-Path $app 'log.txt'))) 'no log entry'
    }

    $old = New-Installation 'tarvik-2023.4' 'old'
    # Quotes, blanks, a dollar sign and non-ASCII letters in the folder's name reach the command as they are.
    $new = New-Installation 'tarvik-2025.1' "new it's `"odd`" `$(x) Zürich"

    Test-Case 'Export-TarvikConfiguration returns the summary, the missing parameters and the warnings' {
        Push-Location $work
        try {
            $result = Export-TarvikConfiguration -Root 'old' -Version 2023.4
        } finally {
            Pop-Location
        }
        Assert-Equal 'TarvikInstaller.ExportResult' $result.PSObject.TypeNames[0] 'type name'
        Assert-True ($result.Summary.StartsWith('Export completed with 0 Warnings.')) $result.Summary
        Assert-Equal $old $result.Root 'a relative root is taken from the current location'
        Assert-Equal '2023.4' $result.Version 'version'
        Assert-Equal 0 $result.WarningCount 'warning count'
        Assert-Equal @('Allowed Origins', 'Max Upload Size (MB)') $result.MissingParameters 'missing parameters'
        Assert-Equal @('not-in-version', 'not-in-version') @($result.Warnings | ForEach-Object Kind) 'kinds'
        Assert-Equal @($false, $false) @($result.Warnings | ForEach-Object Counted) 'not counted'
        $log = Get-Content -LiteralPath (Join-Path $app 'log.txt') -Raw
        foreach ($warning in $result.Warnings) {
            Assert-True ($log.Contains($warning.Text)) "logged as it is: $($warning.Text)"
        }
    }

    Test-Case 'Import-TarvikConfiguration -WhatIf runs the dry run and changes nothing' {
        $before = Get-Tree $new
        $logBefore = Get-Content -LiteralPath (Join-Path $app 'log.txt') -Raw
        $configurationBefore = Get-Content -LiteralPath (Join-Path $app 'configurations.xml') -Raw
        $result = Import-TarvikConfiguration -Root $new -Version 2025.1 -WhatIf
        Assert-Equal $true $result.DryRun 'dry run'
        Assert-Equal 'Import completed with 0 Warnings.' $result.Summary 'summary'
        Assert-Equal 5 @($result.Changes).Count 'the five files of the installation would change'
        Assert-True (@($result.Changes | Where-Object { -not $_.File.StartsWith($new) }).Count -eq 0) 'paths'
        Assert-True ($result.Changes[0].Diff.StartsWith("--- $($result.Changes[0].File)")) 'a unified diff'
        Assert-Equal $before (Get-Tree $new) 'no product file written'
        Assert-Equal $logBefore (Get-Content -LiteralPath (Join-Path $app 'log.txt') -Raw) 'no log entry'
        Assert-Equal $configurationBefore (Get-Content -LiteralPath (Join-Path $app 'configurations.xml') -Raw) `
            'configurations.xml untouched'
    }

    Test-Case 'Import-TarvikConfiguration writes the values and returns the summary' {
        $preview = Import-TarvikConfiguration -Root $new -Version 2025.1 -WhatIf
        $result = Import-TarvikConfiguration -Root $new -Version 2025.1 -Confirm:$false
        Assert-Equal 'TarvikInstaller.ImportResult' $result.PSObject.TypeNames[0] 'type name'
        Assert-Equal $false $result.DryRun 'not a dry run'
        Assert-Equal 'Import completed with 0 Warnings.' $result.Summary 'summary'
        Assert-Equal $new $result.Root 'root'
        $webConfig = Get-Content -LiteralPath (Join-Path $new 'Tarvik WebAPI/web.config') -Raw
        Assert-True ($webConfig.Contains('value="TarvikWebAPI"')) 'the stored value arrived'
        $again = Import-TarvikConfiguration -Root $new -Version 2025.1 -WhatIf
        Assert-Equal 0 @($again.Changes).Count 'a second import would change nothing'
        Assert-True (@($preview.Changes).Count -gt 0) 'the first would have'
    }

    Test-Case 'Test-TarvikConfiguration finds a value changed by hand after the import' {
        Assert-Equal $true (Test-TarvikConfiguration -Root $new -Version 2025.1 -Quiet) 'no drift after the import'
        Assert-Equal 0 @(Test-TarvikConfiguration -Root $new -Version 2025.1).Count 'no rows'
        $all = @(Test-TarvikConfiguration -Root $new -Version 2025.1 -All)
        Assert-True ($all.Count -gt 20) 'every place with -All'
        Assert-Equal @('same') @($all | ForEach-Object Status | Sort-Object -Unique) 'all the same'

        $webConfig = Join-Path $new 'Tarvik WebAPI/web.config'
        $text = [System.IO.File]::ReadAllText($webConfig)
        [System.IO.File]::WriteAllText($webConfig, $text.Replace('value="TarvikWebAPI"', 'value="edited by hand"'))
        $logBefore = Get-Content -LiteralPath (Join-Path $app 'log.txt') -Raw
        Assert-Equal $false (Test-TarvikConfiguration -Root $new -Version 2025.1 -Quiet) 'drift'
        $rows = @(Test-TarvikConfiguration -Root $new -Version 2025.1)
        Assert-Equal 1 $rows.Count 'one place differs'
        Assert-Equal 'TarvikInstaller.CheckRow' $rows[0].PSObject.TypeNames[0] 'type name'
        Assert-Equal 'IIS App Name WebAPI' $rows[0].Parameter 'parameter'
        Assert-Equal '/Tarvik WebAPI/web.config' $rows[0].File 'file'
        Assert-Equal 'differs' $rows[0].Status 'status'
        Assert-Equal 'TarvikWebAPI' $rows[0].Configured 'value in configurations.xml'
        Assert-Equal 'edited by hand' $rows[0].Installed 'value in the installation'
        Assert-Equal $logBefore (Get-Content -LiteralPath (Join-Path $app 'log.txt') -Raw) 'no log entry'
        [System.IO.File]::WriteAllText($webConfig, $text)
    }

    Test-Case 'import with -BackupPath, then Restore-TarvikConfiguration puts every byte back' {
        $target = New-Installation 'tarvik-2025.1' 'backed up'
        $before = Get-Tree $target
        $backup = Join-Path $work 'backup of the import'
        $result = Import-TarvikConfiguration -Root $target -Version 2025.1 -BackupPath $backup -Confirm:$false
        Assert-Equal $backup $result.BackupPath 'the backup folder'
        Assert-True ((Get-Tree $target).Count -eq $before.Count) 'no file added'
        $changed = @($before.Keys | Where-Object { (Get-Tree $target)[$_] -ne $before[$_] })
        Assert-True ($changed.Count -gt 0) 'the import changed files'

        $imported = Get-Tree $target
        $preview = Restore-TarvikConfiguration -BackupPath $backup -WhatIf
        Assert-Equal $true $preview.DryRun 'dry run'
        Assert-Equal $changed.Count $preview.Restored 'each changed file would be restored'
        Assert-True (@($preview.Files | Where-Object { $_.Diff -like '--- *' }).Count -eq $changed.Count) 'diffs'
        Assert-Equal $imported (Get-Tree $target) 'the dry run changes nothing'

        # A file changed by hand after the import is left alone, with a warning, unless -Force.
        $webConfig = Join-Path $target 'Tarvik WebAPI/web.config'
        Add-Content -LiteralPath $webConfig -Value '<!-- edited -->'
        $warnings = $null
        $partial = Restore-TarvikConfiguration -BackupPath $backup -WarningAction SilentlyContinue `
            -WarningVariable warnings
        Assert-Equal 1 $partial.ChangedSince 'one file changed since'
        Assert-Equal ($changed.Count - 1) $partial.Restored 'the others restored'
        Assert-Equal 1 @($warnings).Count 'a warning names it'
        Assert-True ([string] $warnings[0] -like '*web.config') ([string] $warnings[0])

        $forced = Restore-TarvikConfiguration -BackupPath $backup -Force
        Assert-Equal 1 $forced.Restored 'the changed file with -Force'
        Assert-Equal $before (Get-Tree $target) 'every file byte for byte as before the import'
        $again = Restore-TarvikConfiguration -BackupPath $backup
        Assert-Equal 0 $again.Restored 'restoring twice is harmless'
        Assert-Equal $changed.Count $again.Already 'all as before the import'

        $refused = Get-TerminatingError {
            Import-TarvikConfiguration -Root $target -Version 2025.1 -BackupPath $backup -Confirm:$false }
        Assert-True ($refused.Exception.Message.Contains('is not an empty folder')) $refused.Exception.Message
        Assert-Equal $before (Get-Tree $target) 'a used backup folder is refused before anything changes'
        $missing = Get-TerminatingError { Restore-TarvikConfiguration -BackupPath (Join-Path $work 'no backup') }
        Assert-Equal 'TarvikCommandFailed,Restore-TarvikConfiguration' $missing.FullyQualifiedErrorId 'no backup'
    }

    Test-Case 'a missing file is a warning object with its kind, parameter and file' {
        $target = New-Installation 'tarvik-2025.1' 'missing-file'
        Remove-Item -LiteralPath (Join-Path $target 'Tarvik App/config/app-config.json')
        $result = Import-TarvikConfiguration -Root $target -Version 2025.1 -Confirm:$false
        $unreadable = @($result.Warnings | Where-Object Kind -eq 'file-unreadable')
        Assert-True ($unreadable.Count -ge 1) 'a file-unreadable warning'
        Assert-Equal (Join-Path $target 'Tarvik App/config/app-config.json').Replace('\', '/') `
            $unreadable[0].File.Replace('\', '/') 'its file'
        Assert-True (-not [string]::IsNullOrEmpty($unreadable[0].Parameter)) 'its parameter'
        $noMatch = @($result.Warnings | Where-Object Kind -eq 'no-match')
        Assert-Equal $result.WarningCount $noMatch.Count 'the counted warnings are the pairs without a match'
        Assert-True ($result.Summary -eq "Import completed with $($result.WarningCount) Warnings.") $result.Summary
    }

    Test-Case 'a failure of the command is a terminating error carrying its message' {
        $error1 = Get-TerminatingError { Export-TarvikConfiguration -Version 2099.1 -ErrorAction SilentlyContinue }
        Assert-True ($error1.Exception.Message.Contains('the catalogue knows no version "2099.1"')) $error1
        Assert-Equal 'TarvikCommandFailed,Export-TarvikConfiguration' $error1.FullyQualifiedErrorId 'error id'
        Assert-Equal 'InvalidArgument' $error1.CategoryInfo.Category.ToString() 'wrong usage'

        $error2 = Get-TerminatingError { Get-TarvikVersion -ApplicationFolder (Join-Path $work 'nowhere') }
        Assert-Equal 'TarvikCommandNotFound,Get-TarvikVersion' $error2.FullyQualifiedErrorId 'no command'

        $error4 = Get-TerminatingError { Test-TarvikConfiguration -Root (Join-Path $work 'nowhere') -Version 2025.1 }
        Assert-True ($error4.Exception.Message.Contains('does not exist')) $error4.Exception.Message

        $configuration = Join-Path $app 'configurations.xml'
        Set-Content -LiteralPath $configuration -Value '<configurations><versions>' -NoNewline
        try {
            $error3 = Get-TerminatingError { Import-TarvikConfiguration -Root $old -Version 2023.4 -Confirm:$false }
        } finally {
            Set-Content -LiteralPath $configuration -Value $pristineConfiguration -NoNewline
        }
        Assert-True ($error3.Exception.Message.Contains('configurations.xml')) $error3.Exception.Message
        Assert-Equal 'InvalidOperation' $error3.CategoryInfo.Category.ToString() 'a failed operation'
    }

    Test-Case 'Install-TarvikIisApplications -WhatIf runs nothing' {
        $scripts = Join-Path $app 'powershell_scripts'
        Install-TarvikIisApplications -Site 'Default Web Site' -Pool 'Tarvik' -WhatIf
        Assert-Equal 0 @(Get-ChildItem -LiteralPath $scripts).Count 'no script written'
    }

    # The command turns the root folder's slashes into backslashes, as on Windows.
    $iisRoot = Join-Path $work 'iis root'
    $windowsRoot = $iisRoot.Replace('/', '\')
    $physicalPaths = [ordered] @{
        TarvikWebAPI          = $windowsRoot + '\Tarvik WebAPI'
        TarvikApp             = $windowsRoot + '\Tarvik App'
        TarvikReportTemplates = $windowsRoot + '\Tarvik Report Templates'
    }

    Test-Case 'Install-TarvikIisApplications sets up a fresh IIS and returns the output; a rerun changes nothing' {
        $iis = Start-StandInIis @($physicalPaths.Values)
        $result = Install-TarvikIisApplications -Site 'Default Web Site' -Pool 'Tarvik' -Root $iisRoot
        Assert-Equal 'TarvikInstaller.IisResult' $result.PSObject.TypeNames[0] 'type name'
        Assert-Equal 0 $result.ExitCode 'exit code'
        Assert-Equal ("AppPool Tarvik created.`nIIS App TarvikWebAPI created.`nIIS App TarvikApp created.`n" +
            "IIS App TarvikReportTemplates created.`n`n") $result.Output 'what the script wrote'
        Assert-Equal 'Default Web Site' $result.Site 'site'
        Assert-Equal 'Tarvik' $result.Pool 'pool'
        Assert-Equal $iisRoot $result.Root 'root'
        Assert-Equal @('TarvikApp', 'TarvikWebAPI', 'TarvikReportTemplates') $result.Applications 'applications'

        $state = Get-StandInIis $iis
        Assert-Equal @([ordered] @{ name = 'DefaultAppPool'; enable32BitAppOnWin64 = $false
                managedPipelineMode = 'Integrated' }, [ordered] @{ name = 'Tarvik'; enable32BitAppOnWin64 = $true
                managedPipelineMode = 'Integrated' }) @($state.appPools) 'the pool created with its settings'
        $expected = @(foreach ($name in $physicalPaths.Keys) {
                [ordered] @{ name = $name; site = 'Default Web Site'; applicationPool = 'Tarvik'
                    physicalPath = $physicalPaths[$name] }
            })
        Assert-Equal $expected @($state.applications) 'the three applications'
        Assert-Equal 'Start-Process' (Get-StandInCommand $iis)[0] 'run with elevation'

        $callsBefore = @(Get-StandInCommand $iis).Count
        $again = Install-TarvikIisApplications -Site 'Default Web Site' -Pool 'Tarvik' -Root $iisRoot
        Assert-Equal 0 $again.ExitCode 'exit code of the second run'
        $already = -join @(foreach ($name in $physicalPaths.Keys) {
                "IIS App $name is already part of the correct site.`n" +
                "IIS App $name is already part of the correct AppPool.`nPhysical path of $name is already correct.`n"
            })
        Assert-Equal ($already + "`n") $again.Output 'the second run finds everything in place'
        Assert-Equal $state (Get-StandInIis $iis) 'IIS unchanged'
        $changing = @(Get-StandInCommand $iis | Select-Object -Skip $callsBefore | Where-Object {
                @('New-Item', 'Set-ItemProperty', 'New-WebApplication', 'Move-Item') -contains $_ })
        Assert-Equal 0 $changing.Count 'no changing call'
    }

    Test-Case 'Install-TarvikIisApplications: a missing site is a terminating error naming it, and IIS is untouched' {
        $iis = Start-StandInIis @($physicalPaths.Values)
        $before = Get-StandInIis $iis
        # Quotes, a backtick and a subexpression in the name reach the script as they are, and nothing in them runs.
        $site = "Web 'o' `"q`" ``t `$(New-Item injected) Site"
        $failure = Get-TerminatingError {
            Install-TarvikIisApplications -Site $site -Pool 'Tarvik' -Root $iisRoot -ErrorAction SilentlyContinue }
        Assert-Equal 'TarvikIisSetupFailed,Install-TarvikIisApplications' $failure.FullyQualifiedErrorId 'error id'
        Assert-Equal "The site $site does not exist. Please create the site first and try again." `
            $failure.Exception.Message "the script's message"
        Assert-Equal 'InvalidResult' $failure.CategoryInfo.Category.ToString() 'category'
        Assert-Equal 1 $failure.TargetObject.ExitCode 'the result travels with the error'
        Assert-Equal $site $failure.TargetObject.Site 'its site'
        Assert-Equal $before (Get-StandInIis $iis) 'IIS unchanged'
        Assert-Equal @('Start-Process', 'Get-Website') (Get-StandInCommand $iis) 'only the site check ran'
        $injected = @(Get-ChildItem -LiteralPath $work -Recurse -Filter 'injected')
        Assert-Equal 0 $injected.Count 'nothing in the name ran'
    }

    Test-Case 'Install-TarvikIisApplications: refused elevation is a terminating error, and IIS is untouched' {
        $iis = Start-StandInIis @($physicalPaths.Values)
        $before = Get-StandInIis $iis
        Set-Content -LiteralPath (Join-Path $iis 'refuse_elevation') -Value 'declined'
        $failure = Get-TerminatingError {
            Install-TarvikIisApplications -Site 'Default Web Site' -Pool 'Tarvik' -Root $iisRoot }
        Assert-Equal 'TarvikIisSetupFailed,Install-TarvikIisApplications' $failure.FullyQualifiedErrorId 'error id'
        Assert-True ($failure.Exception.Message.Contains('exit code 1')) $failure.Exception.Message
        Assert-Equal '' $failure.TargetObject.Output 'the script wrote nothing'
        Assert-Equal $before (Get-StandInIis $iis) 'IIS unchanged'
        Assert-Equal @('Start-Process') (Get-StandInCommand $iis) 'nothing ran but the request'
    }
} finally {
    $env:PATH = $pathBefore
    Remove-Item Env:TARVIK_IIS_STANDIN -ErrorAction SilentlyContinue
    Remove-Module TarvikInstaller -ErrorAction SilentlyContinue
    Remove-Item -LiteralPath $work -Recurse -Force -ErrorAction SilentlyContinue
}

Write-Host "$script:passed passed, $script:failed failed"
if ($script:failed -gt 0) { exit 1 }
exit 0
