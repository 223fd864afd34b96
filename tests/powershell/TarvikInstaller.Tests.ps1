# Pester tests of the TarvikInstaller module under PowerShell 7: the cmdlets against the built tarvik-installer-cli,
# in a fresh copy of the application folder (the module in it, as it ships) and copies of the demo installations.
param(
    [Parameter(Mandatory = $true)] [string] $ApplicationFolder,
    [Parameter(Mandatory = $true)] [string] $DemoFolder,
    [string] $BuildFolder
)

BeforeAll {
    Import-Module (Join-Path $PSScriptRoot 'TarvikTestSupport.psm1') -Force
    $work = New-TestFolder 'tarvik_module_'
    $app = New-TestApplicationFolder -ApplicationFolder $ApplicationFolder -Target (Join-Path $work 'app')
    $pristineConfiguration = Get-Content -LiteralPath (Join-Path $app 'configurations.xml') -Raw
    $logPath = Join-Path $app 'log.txt'
    function Get-Log { if (Test-Path -LiteralPath $logPath) { Get-Content -LiteralPath $logPath -Raw } else { '' } }
    Import-Module (Join-Path $app 'TarvikInstaller') -Force
}

AfterAll {
    Stop-StandInIis
    Remove-Module TarvikInstaller -ErrorAction SilentlyContinue
    Remove-Item -LiteralPath $work -Recurse -Force -ErrorAction SilentlyContinue
}

Describe 'the module as shipped' {
    It 'exports its cmdlets, each with help, examples and an approved verb' {
        $names = @((Get-Command -Module TarvikInstaller -CommandType Function).Name | Sort-Object)
        $names | Should -Be @('Export-TarvikConfiguration', 'Get-TarvikVersion', 'Import-TarvikConfiguration',
            'Install-TarvikIisApplication', 'Restore-TarvikConfiguration', 'Test-TarvikConfiguration')
        foreach ($name in $names) {
            $help = Get-Help $name -Examples
            @($help.examples.example).Count | Should -BeGreaterOrEqual 1 -Because "$name has examples"
            [string] $help.Synopsis | Should -Not -Match "^\s*$name" -Because "$name has a synopsis"
            Get-Verb -Verb $name.Split('-')[0] | Should -Not -BeNullOrEmpty -Because "$name has an approved verb"
            @((Get-Command $name).OutputType).Count | Should -BeGreaterOrEqual 1 -Because "$name declares its output"
        }
        # Every cmdlet that changes something asks first with -Confirm and says what it would do with -WhatIf.
        foreach ($name in @('Export-TarvikConfiguration', 'Import-TarvikConfiguration', 'Restore-TarvikConfiguration',
                'Install-TarvikIisApplication')) {
            (Get-Command $name).Parameters.Keys | Should -Contain 'WhatIf'
            (Get-Command $name).Parameters.Keys | Should -Contain 'Confirm'
        }
        (Get-Command Install-TarvikIisApplications).ResolvedCommand.Name | Should -Be 'Install-TarvikIisApplication'
        (Get-Module TarvikInstaller).ExportedAliases.Keys | Should -Be @('Install-TarvikIisApplications')
    }

    It 'parses under the grammar of Windows PowerShell 5.1 too (ASCII, no newer syntax)' {
        foreach ($file in Get-ChildItem -LiteralPath (Join-Path $app 'TarvikInstaller') -File) {
            # Windows PowerShell 5.1 reads a file without a byte-order mark in the system's code page.
            $bytes = [System.IO.File]::ReadAllBytes($file.FullName)
            @($bytes | Where-Object { $_ -gt 127 }).Count | Should -Be 0 -Because "$($file.Name) is ASCII"
            if ($file.Extension -eq '.ps1xml') {
                ([xml] (Get-Content -LiteralPath $file.FullName -Raw)).Configuration | Should -Not -BeNullOrEmpty
                continue
            }
            $tokens = $null
            $errors = $null
            $ast = [System.Management.Automation.Language.Parser]::ParseInput(
                (Get-Content -LiteralPath $file.FullName -Raw), [ref] $tokens, [ref] $errors)
            @($errors).Count | Should -Be 0 -Because "$($file.Name) parses"
            # The operators and statements that PowerShell 7 added.
            $newer = @($tokens | Where-Object {
                    @('QuestionQuestion', 'QuestionQuestionEquals', 'QuestionDot', 'QuestionLBracket',
                        'AndAnd', 'OrOr') -contains $_.Kind.ToString()
                })
            $newer.Count | Should -Be 0 -Because "$($file.Name) uses no PowerShell 7 operator"
            @($ast.FindAll({ param($n) $n.GetType().Name -in @('TernaryExpressionAst', 'PipelineChainAst') }, $true)).Count |
                Should -Be 0 -Because "$($file.Name) uses no ternary operator or pipeline chain"
        }
    }

    It 'Get-TarvikVersion lists the catalogue in order, from the default application folder, logging nothing' {
        @(Get-TarvikVersion) | Should -Be @('2023.4', '2024.2', '2025.1')
        Join-Path $app 'log.txt' | Should -Not -Exist
    }
}

Describe 'a configuration carried from a 2023.4 installation into a 2025.1 one' {
    BeforeAll {
        $old = Copy-DemoInstallation $DemoFolder 'tarvik-2023.4' (Join-Path $work 'old')
        # Quotes, blanks, a dollar sign and non-ASCII letters in the folder's name reach the command as they are.
        $new = Copy-DemoInstallation $DemoFolder 'tarvik-2025.1' (Join-Path $work "new it's `"odd`" `$(x) Zürich")
    }

    It 'Export-TarvikConfiguration returns the summary, the missing parameters and the warnings' {
        Push-Location $work
        try {
            $result = Export-TarvikConfiguration -Root 'old' -Version 2023.4
        } finally {
            Pop-Location
        }
        $result.PSObject.TypeNames[0] | Should -Be 'TarvikInstaller.ExportResult'
        $result.Summary | Should -BeLike 'Export completed with 0 Warnings.*'
        $result.Root | Should -Be $old -Because 'a relative root is taken from the current location'
        $result.Version | Should -Be '2023.4'
        $result.WarningCount | Should -Be 0
        $result.MissingParameters | Should -Be @('Allowed Origins', 'Max Upload Size (MB)')
        @($result.Warnings | ForEach-Object Kind) | Should -Be @('not-in-version', 'not-in-version')
        @($result.Warnings | ForEach-Object Counted) | Should -Be @($false, $false)
        $log = Get-Log
        foreach ($warning in $result.Warnings) {
            $log.Contains($warning.Text) | Should -BeTrue -Because "logged as it is: $($warning.Text)"
        }
    }

    It 'Export-TarvikConfiguration -WhatIf neither writes configurations.xml nor logs' {
        $configurationBefore = Get-Content -LiteralPath (Join-Path $app 'configurations.xml') -Raw
        $logBefore = Get-Log
        Export-TarvikConfiguration -Root $new -Version 2025.1 -WhatIf | Should -BeNullOrEmpty
        Get-Content -LiteralPath (Join-Path $app 'configurations.xml') -Raw | Should -Be $configurationBefore
        Get-Log | Should -Be $logBefore
    }

    It 'Import-TarvikConfiguration -WhatIf runs the dry run and changes nothing' {
        $before = Get-FileSnapshot $new
        $logBefore = Get-Log
        $configurationBefore = Get-Content -LiteralPath (Join-Path $app 'configurations.xml') -Raw
        $result = Import-TarvikConfiguration -Root $new -Version 2025.1 -WhatIf
        $result.DryRun | Should -BeTrue
        $result.WarningCount | Should -Be 0
        @($result.ChangedFiles).Count | Should -Be 0 -Because 'a dry run writes nothing'
        $result.Summary | Should -Be 'Dry run: 5 files would change, 0 warnings.'
        @($result.Changes).Count | Should -Be 5 -Because 'the five files of the installation would change'
        @($result.Changes | Where-Object { -not $_.File.StartsWith($new) }).Count | Should -Be 0
        $result.Changes[0].Diff | Should -BeLike "--- $([WildcardPattern]::Escape($result.Changes[0].File))*"
        ConvertTo-Comparable (Get-FileSnapshot $new) | Should -Be (ConvertTo-Comparable $before)
        Get-Log | Should -Be $logBefore -Because 'a dry run logs nothing'
        Get-Content -LiteralPath (Join-Path $app 'configurations.xml') -Raw | Should -Be $configurationBefore
    }

    It 'Import-TarvikConfiguration writes the values and returns the summary' {
        $preview = Import-TarvikConfiguration -Root $new -Version 2025.1 -WhatIf
        @($preview.Changes).Count | Should -BeGreaterThan 0
        $result = Import-TarvikConfiguration -Root $new -Version 2025.1 -Confirm:$false
        $result.PSObject.TypeNames[0] | Should -Be 'TarvikInstaller.ImportResult'
        $result.DryRun | Should -BeFalse
        $result.Summary | Should -Be 'Import completed with 0 Warnings.'
        $result.Root | Should -Be $new
        $result.ChangedFiles.Count | Should -BeGreaterThan 0
        @($result.ChangedFiles | Where-Object { $_ -like '*Tarvik WebAPI?web.config' }).Count | Should -Be 1
        $result.WithheldFiles.Count | Should -Be 0
        $result.LockWaitMs | Should -Be 0 -Because 'no other run held the installation'
        Get-Content -LiteralPath (Join-Path $new 'Tarvik WebAPI/web.config') -Raw |
            Should -BeLike '*value="TarvikWebAPI"*'
        @((Import-TarvikConfiguration -Root $new -Version 2025.1 -WhatIf).Changes).Count |
            Should -Be 0 -Because 'a second import would change nothing'
    }

    It 'Test-TarvikConfiguration finds a value changed by hand after the import' {
        Test-TarvikConfiguration -Root $new -Version 2025.1 -Quiet | Should -BeTrue
        @(Test-TarvikConfiguration -Root $new -Version 2025.1).Count | Should -Be 0
        $all = @(Test-TarvikConfiguration -Root $new -Version 2025.1 -All)
        $all.Count | Should -BeGreaterThan 20 -Because 'every place comes with -All'
        @($all | ForEach-Object Status | Sort-Object -Unique) | Should -Be @('same')

        $webConfig = Join-Path $new 'Tarvik WebAPI/web.config'
        $text = [System.IO.File]::ReadAllText($webConfig)
        [System.IO.File]::WriteAllText($webConfig, $text.Replace('value="TarvikWebAPI"', 'value="edited by hand"'))
        try {
            $logBefore = Get-Log
            Test-TarvikConfiguration -Root $new -Version 2025.1 -Quiet | Should -BeFalse
            $rows = @(Test-TarvikConfiguration -Root $new -Version 2025.1)
            $rows.Count | Should -Be 1
            $rows[0].PSObject.TypeNames[0] | Should -Be 'TarvikInstaller.CheckRow'
            $rows[0].Parameter | Should -Be 'IIS App Name WebAPI'
            $rows[0].File | Should -Be '/Tarvik WebAPI/web.config'
            $rows[0].Status | Should -Be 'differs'
            $rows[0].Configured | Should -Be 'TarvikWebAPI'
            $rows[0].Installed | Should -Be 'edited by hand'
            Get-Log | Should -Be $logBefore -Because 'the check logs nothing'
        } finally {
            [System.IO.File]::WriteAllText($webConfig, $text)
        }
    }

    It 'a missing file is a warning object with its kind, parameter and file' {
        $target = Copy-DemoInstallation $DemoFolder 'tarvik-2025.1' (Join-Path $work 'missing-file')
        Remove-Item -LiteralPath (Join-Path $target 'Tarvik App/config/app-config.json')
        $warnings = $null
        $result = Import-TarvikConfiguration -Root $target -Version 2025.1 -Confirm:$false `
            -WarningAction SilentlyContinue -WarningVariable warnings
        # Each counted warning is in the warning stream too, without the log's "WARNING: " in front.
        $counted = @($result.Warnings | Where-Object Counted)
        $result.WarningCount | Should -BeGreaterThan 0
        @($warnings | ForEach-Object { [string] $_ }) |
            Should -Be @($counted | ForEach-Object { $_.Text -replace '^WARNING: ', '' })
        $unreadable = @($result.Warnings | Where-Object Kind -EQ 'file-unreadable')
        $unreadable.Count | Should -BeGreaterOrEqual 1
        $unreadable[0].File.Replace('\', '/') |
            Should -Be (Join-Path $target 'Tarvik App/config/app-config.json').Replace('\', '/')
        $unreadable[0].Parameter | Should -Not -BeNullOrEmpty
        @($result.Warnings | Where-Object Kind -EQ 'no-match').Count |
            Should -Be $result.WarningCount -Because 'the counted warnings are the pairs without a match'
        $result.Summary | Should -Be "Import completed with $($result.WarningCount) Warnings."
    }
}

Describe 'an import with -BackupPath undone by Restore-TarvikConfiguration' {
    It 'puts every byte back, leaves a file changed since alone unless -Force, and restoring twice is harmless' {
        $target = Copy-DemoInstallation $DemoFolder 'tarvik-2025.1' (Join-Path $work 'backed up')
        $before = Get-FileSnapshot $target
        $backup = Join-Path $work 'backup of the import'
        $result = Import-TarvikConfiguration -Root $target -Version 2025.1 -BackupPath $backup -Confirm:$false
        $result.BackupPath | Should -Be $backup
        $imported = Get-FileSnapshot $target
        $imported.Count | Should -Be $before.Count -Because 'no file is added'
        $changed = @($before.Keys | Where-Object { $imported[$_] -ne $before[$_] })
        $changed.Count | Should -BeGreaterThan 0

        $preview = Restore-TarvikConfiguration -BackupPath $backup -WhatIf
        $preview.DryRun | Should -BeTrue
        $preview.Restored | Should -Be $changed.Count
        @($preview.Files | Where-Object { $_.Diff -like '--- *' }).Count | Should -Be $changed.Count
        ConvertTo-Comparable (Get-FileSnapshot $target) | Should -Be (ConvertTo-Comparable $imported)

        $webConfig = Join-Path $target 'Tarvik WebAPI/web.config'
        Add-Content -LiteralPath $webConfig -Value '<!-- edited -->'
        $warnings = $null
        $partial = Restore-TarvikConfiguration -BackupPath $backup -WarningAction SilentlyContinue `
            -WarningVariable warnings
        $partial.ChangedSince | Should -Be 1
        $partial.Restored | Should -Be 0 -Because 'a restore writes nothing while a file was changed since'
        @($warnings).Count | Should -Be 1
        [string] $warnings[0] | Should -BeLike '*web.config'
        ConvertTo-Comparable (Get-FileSnapshot $target) | Should -Not -Be (ConvertTo-Comparable $before)

        (Restore-TarvikConfiguration -BackupPath $backup -Force).Restored | Should -Be $changed.Count
        ConvertTo-Comparable (Get-FileSnapshot $target) | Should -Be (ConvertTo-Comparable $before)
        $again = Restore-TarvikConfiguration -BackupPath $backup
        $again.Restored | Should -Be 0
        $again.Already | Should -Be $changed.Count
    }

    It 'the result of an import with -BackupPath pipes into Restore-TarvikConfiguration' {
        $target = Copy-DemoInstallation $DemoFolder 'tarvik-2025.1' (Join-Path $work 'piped')
        $before = Get-FileSnapshot $target
        $restored = Import-TarvikConfiguration -Root $target -Version 2025.1 -BackupPath (Join-Path $work 'piped backup') `
            -Confirm:$false | Restore-TarvikConfiguration
        $restored.PSObject.TypeNames[0] | Should -Be 'TarvikInstaller.RestoreResult'
        $restored.Restored | Should -BeGreaterThan 0
        ConvertTo-Comparable (Get-FileSnapshot $target) | Should -Be (ConvertTo-Comparable $before)
    }

    It 'refuses a used backup folder before anything changes, and a missing backup' {
        $target = Copy-DemoInstallation $DemoFolder 'tarvik-2025.1' (Join-Path $work 'refused')
        $backup = Join-Path $work 'used backup'
        New-Item -ItemType Directory -Path $backup | Out-Null
        Set-Content -LiteralPath (Join-Path $backup 'something') -Value 'x'
        $before = Get-FileSnapshot $target
        $refused = { Import-TarvikConfiguration -Root $target -Version 2025.1 -BackupPath $backup -Confirm:$false } |
            Should -Throw -PassThru
        $refused.Exception.Message | Should -BeLike '*is not empty*'
        ConvertTo-Comparable (Get-FileSnapshot $target) | Should -Be (ConvertTo-Comparable $before)
        $missing = { Restore-TarvikConfiguration -BackupPath (Join-Path $work 'no backup') } | Should -Throw -PassThru
        $missing.FullyQualifiedErrorId | Should -Be 'TarvikCommandFailed,Restore-TarvikConfiguration'
    }
}

Describe 'the pipeline: each object names its installation' {
    BeforeAll {
        # The stored import root folder is an installation of its own, which no piped cmdlet may touch.
        $stored = Copy-DemoInstallation $DemoFolder 'tarvik-2025.1' (Join-Path $work 'stored root')
        Import-TarvikConfiguration -Root $stored -Version 2025.1 -Confirm:$false | Out-Null
        $storedBefore = Get-FileSnapshot $stored
        function New-Installations {
            param([string] $Name, [string[]] $Names)
            $list = Join-Path $work $Name
            New-Item -ItemType Directory -Path $list | Out-Null
            foreach ($n in $Names) { Copy-DemoInstallation $DemoFolder 'tarvik-2025.1' (Join-Path $list $n) | Out-Null }
            return $list
        }
    }

    It 'Get-ChildItem -Directory | Import-TarvikConfiguration imports into each piped folder and nothing else' {
        $list = New-Installations 'piped list' @('srv a', 'srv b')
        $configurationBefore = Get-Content -LiteralPath (Join-Path $app 'configurations.xml') -Raw
        $results = @(Get-ChildItem -Directory -LiteralPath $list | Import-TarvikConfiguration -Version 2025.1 -NoStore -Confirm:$false)
        @($results | ForEach-Object Root) | Should -Be @((Join-Path $list 'srv a'), (Join-Path $list 'srv b'))
        foreach ($result in $results) { @($result.ChangedFiles).Count | Should -Be 5 }
        ConvertTo-Comparable (Get-FileSnapshot $stored) | Should -Be (ConvertTo-Comparable $storedBefore)
        Get-Content -LiteralPath (Join-Path $app 'configurations.xml') -Raw |
            Should -Be $configurationBefore -Because '-NoStore moves no setting'
        # Strings and objects with a Root bind too; Test- and Export- take the same pipeline.
        @((Join-Path $list 'srv a'), [pscustomobject] @{ Root = (Join-Path $list 'srv b') } |
                Test-TarvikConfiguration -Version 2025.1 -Quiet) | Should -Be @($true, $true)
    }

    It 'refuses an empty -Root and an object that names no folder, running nothing for it' {
        $logBefore = Get-Log
        { Import-TarvikConfiguration -Root '' -Version 2025.1 -Confirm:$false } | Should -Throw -ErrorId 'ParameterArgumentValidationError*'
        { Import-TarvikConfiguration -Root $typo -Version 2025.1 -Confirm:$false } | Should -Throw -ErrorId 'ParameterArgumentValidationError*'
        $notBound = $null
        $out = @([pscustomobject] @{ Name = 'srv a' }, 42 | Import-TarvikConfiguration -Version 2025.1 -Confirm:$false `
                -ErrorAction SilentlyContinue -ErrorVariable notBound)
        $out.Count | Should -Be 0
        @($notBound | ForEach-Object FullyQualifiedErrorId) |
            Should -Be @('TarvikInputNotBound,Import-TarvikConfiguration', 'TarvikInputNotBound,Import-TarvikConfiguration')
        $notBound[0].CategoryInfo.Category | Should -Be 'InvalidArgument'
        @(@() | Import-TarvikConfiguration -Version 2025.1 -Confirm:$false).Count | Should -Be 0 -Because 'no input, no run'
        ConvertTo-Comparable (Get-FileSnapshot $stored) | Should -Be (ConvertTo-Comparable $storedBefore)
        Get-Log | Should -Be $logBefore -Because 'the command never ran'
    }

    It 'a failed installation is a non-terminating error: -ErrorAction <Action> decides' -TestCases @(
        @{ Action = 'Stop'; Imported = @('srv a') }
        @{ Action = 'Continue'; Imported = @('srv a', 'srv c') }
        @{ Action = 'SilentlyContinue'; Imported = @('srv a', 'srv c') }
    ) {
        $list = New-Installations "errors $Action" @('srv a', 'srv c')
        $roots = @('srv a', 'srv b (missing)', 'srv c' | ForEach-Object { Join-Path $list $_ })
        $failures = $null
        $results = New-Object System.Collections.Generic.List[object]
        $stopped = $null
        try {
            $roots | Import-TarvikConfiguration -Version 2025.1 -NoStore -Confirm:$false -ErrorAction $Action `
                -ErrorVariable failures 2>$null | ForEach-Object { $results.Add($_) }
        } catch {
            $stopped = $_
        }
        @($results | ForEach-Object { Split-Path -Leaf $_.Root }) | Should -Be $Imported
        ($null -ne $stopped) | Should -Be ($Action -eq 'Stop')
        # Stop throws the error record itself; otherwise it is the one error of the run.
        $failure = $stopped
        if ($Action -ne 'Stop') {
            @($failures).Count | Should -Be 1
            $failure = $failures[0]
        }
        $failure.FullyQualifiedErrorId | Should -Be 'TarvikCommandFailed,Import-TarvikConfiguration'
        $failure.TargetObject | Should -Be $roots[1]
        $failure.Exception.Message | Should -BeLike '*does not exist*'
        $untouched = Join-Path $list 'srv c'
        (@(Test-TarvikConfiguration -Root $untouched -Version 2025.1).Count -eq 0) | Should -Be ($Action -ne 'Stop')
    }

    It 'Restore-TarvikConfiguration -Root puts the backup back into an installation that was moved' {
        $list = New-Installations 'moved' @('before')
        $pristine = Get-FileSnapshot (Join-Path $list 'before')
        $backup = Join-Path $work 'backup of the moved one'
        Import-TarvikConfiguration -Root (Join-Path $list 'before') -Version 2025.1 -NoStore -BackupPath $backup -Confirm:$false |
            Out-Null
        Rename-Item -LiteralPath (Join-Path $list 'before') -NewName 'after'
        $moved = Join-Path $list 'after'
        $restored = Restore-TarvikConfiguration -BackupPath $backup -Root $moved
        $restored.Restored | Should -Be 5
        ConvertTo-Comparable (Get-FileSnapshot $moved) | Should -Be (ConvertTo-Comparable $pristine)
        # Backup folders pipe in as folders too.
        (Get-Item -LiteralPath $backup | Restore-TarvikConfiguration -Root $moved -WhatIf).Already | Should -Be 5
    }

    It 'shows each result as one row of a table, the diffs and warnings in their properties' {
        foreach ($type in @('ExportResult', 'ImportResult', 'CheckRow', 'RestoreResult')) {
            $views = @(Get-FormatData -TypeName "TarvikInstaller.$type")
            $views.Count | Should -Be 1 -Because "the module has a view of $type"
            $views[0].FormatViewDefinition[0].Control | Should -BeOfType ([System.Management.Automation.TableControl])
        }
        $list = New-Installations 'shown' @('srv a')
        $shown = Import-TarvikConfiguration -Root (Join-Path $list 'srv a') -Version 2025.1 -WhatIf | Out-String -Width 200
        $lines = @($shown -split "`r?`n" | Where-Object { $_.Trim() -ne '' })
        $lines[0] | Should -Match '^Root\s+Version\s+DryRun\s+Files\s+Withheld\s+Warnings\s+BackupPath'
        $lines.Count | Should -Be 3 -Because 'a header, its rule and one row'
        $lines[2] | Should -Match '\sTrue\s+5\s+0\s+0'
    }

    It 'names the error of PowerShell that cannot be started as its help does' {
        & (Get-Module TarvikInstaller) { ConvertTo-TarvikErrorId 'powershell-not-started' } |
            Should -BeExactly 'TarvikPowerShellNotStarted'
        & (Get-Module TarvikInstaller) { ConvertTo-TarvikErrorId 'elevation-refused' } |
            Should -BeExactly 'TarvikElevationRefused'
    }
}

Describe 'a failure of the command' {
    It 'wrong usage is a terminating error carrying its message, as InvalidArgument' {
        $failure = { Export-TarvikConfiguration -Version 2099.1 -ErrorAction SilentlyContinue } |
            Should -Throw -PassThru
        $failure.Exception.Message | Should -BeLike '*the catalogue knows no version "2099.1"*'
        $failure.FullyQualifiedErrorId | Should -Be 'TarvikCommandFailed,Export-TarvikConfiguration'
        $failure.CategoryInfo.Category | Should -Be 'InvalidArgument'

        $noCommand = { Get-TarvikVersion -ApplicationFolder (Join-Path $work 'nowhere') } | Should -Throw -PassThru
        $noCommand.FullyQualifiedErrorId | Should -Be 'TarvikCommandNotFound,Get-TarvikVersion'

        $noRoot = { Test-TarvikConfiguration -Root (Join-Path $work 'nowhere') -Version 2025.1 -ErrorAction Stop } |
            Should -Throw -PassThru
        $noRoot.Exception.Message | Should -BeLike '*does not exist*'
    }

    It 'is an InvalidOperation when configurations.xml is broken' {
        $old = Copy-DemoInstallation $DemoFolder 'tarvik-2023.4' (Join-Path $work 'broken configuration')
        $configuration = Join-Path $app 'configurations.xml'
        Set-Content -LiteralPath $configuration -Value '<configurations><versions>' -NoNewline
        try {
            $failure = { Import-TarvikConfiguration -Root $old -Version 2023.4 -Confirm:$false } |
                Should -Throw -PassThru
        } finally {
            Set-Content -LiteralPath $configuration -Value $pristineConfiguration -NoNewline
        }
        $failure.Exception.Message | Should -BeLike '*configurations.xml*'
        $failure.CategoryInfo.Category | Should -Be 'InvalidOperation'
    }
}

Describe 'secrets handed to the command with -Secret' {
    BeforeAll {
        $old = Copy-DemoInstallation $DemoFolder 'tarvik-2023.4' (Join-Path $work 'secret old')
        $new = Copy-DemoInstallation $DemoFolder 'tarvik-2025.1' (Join-Path $work 'secret new')
        $configuration = Join-Path $app 'configurations.xml'
        Export-TarvikConfiguration -Root $old -Version 2023.4 -WarningAction SilentlyContinue | Out-Null
        $stored = Get-Content -LiteralPath $configuration -Raw
        $reference = '{secret:env:TARVIK_SECRET_SENDER_ADDRESS}'
        Set-Content -LiteralPath $configuration -NoNewline -Value ($stored -replace
            '(<parameter name="Sender Address">)[^<]*(</parameter>)', "`${1}$reference`${2}")
        $planted = 'planted-sender@example.org'
        $secret = @{ 'Sender Address' = (ConvertTo-SecureString $planted -AsPlainText -Force) }
    }
    AfterAll {
        Set-Content -LiteralPath $configuration -Value $pristineConfiguration -NoNewline
    }

    It 'reach the import through its environment only and show nowhere' {
        $verbose = Import-TarvikConfiguration -Root $new -Version 2025.1 -Secret $secret -WhatIf -Verbose 4>&1
        $preview = @($verbose | Where-Object { $_ -isnot [System.Management.Automation.VerboseRecord] })[0]
        ($verbose | Out-String).Contains($planted) | Should -BeFalse -Because 'the command line holds no secret'
        ($preview.Changes | ForEach-Object Diff | Out-String).Contains($planted) | Should -BeFalse
        @($preview.Changes | Where-Object File -like '*appsettings.json').Count | Should -Be 1

        $result = Import-TarvikConfiguration -Root $new -Version 2025.1 -Secret $secret -Confirm:$false
        $result.Summary | Should -Be 'Import completed with 0 Warnings.'
        Get-Content -LiteralPath (Join-Path $new 'Tarvik WebAPI/appsettings.json') -Raw |
            Should -BeLike "*`"SenderAddress`": `"$planted`"*"
        $env:TARVIK_SECRET_SENDER_ADDRESS | Should -BeNullOrEmpty -Because 'the session keeps no secret'
        (Get-Log).Contains($planted) | Should -BeFalse
        Get-Content -LiteralPath $configuration -Raw | Should -BeLike "*$([WildcardPattern]::Escape($reference))*"
        Test-TarvikConfiguration -Root $new -Version 2025.1 -Secret $secret -Quiet | Should -BeTrue
    }

    It 'without it the import stops naming the reference; a value that is no SecureString is refused' {
        $before = Get-FileSnapshot $new
        $failure = { Import-TarvikConfiguration -Root $new -Version 2025.1 -Confirm:$false } | Should -Throw -PassThru
        $failure.Exception.Message | Should -BeLike "*$([WildcardPattern]::Escape($reference)) cannot be resolved*"
        ConvertTo-Comparable (Get-FileSnapshot $new) | Should -Be (ConvertTo-Comparable $before)
        $plain = { Import-TarvikConfiguration -Root $new -Version 2025.1 -Secret @{ 'Sender Address' = $planted } -WhatIf } |
            Should -Throw -PassThru
        $plain.FullyQualifiedErrorId | Should -Be 'TarvikSecretNotSecure,Import-TarvikConfiguration'
    }
}

Describe 'Install-TarvikIisApplication against the stand-in IIS' {
    BeforeAll {
        # The command turns the root folder's slashes into backslashes, as on Windows.
        $iisRoot = Join-Path $work 'iis root'
        $windowsRoot = $iisRoot.Replace('/', '\')
        # With administrator rights (as root) the script runs directly; without them elevation is asked for first.
        $elevation = if (Test-Administrator) { 'already-held' } else { 'requested' }
        $elevationCalls = if (Test-Administrator) { @() } else { @('Start-Process') }
        $physicalPaths = [ordered] @{
            TarvikWebAPI          = $windowsRoot + '\Tarvik WebAPI'
            TarvikApp             = $windowsRoot + '\Tarvik App'
            TarvikReportTemplates = $windowsRoot + '\Tarvik Report Templates'
        }
    }
    AfterEach {
        Stop-StandInIis
    }

    It '-WhatIf runs nothing' {
        Install-TarvikIisApplication -Site 'Default Web Site' -Pool 'Tarvik' -WhatIf
        @(Get-ChildItem -LiteralPath (Join-Path $app 'powershell_scripts')).Count | Should -Be 0
    }

    It 'sets up a fresh IIS and returns the output; a rerun changes nothing' {
        $iis = Start-StandInIis $work @($physicalPaths.Values)
        $result = Install-TarvikIisApplication -Site 'Default Web Site' -Pool 'Tarvik' -Root $iisRoot
        $result.PSObject.TypeNames[0] | Should -Be 'TarvikInstaller.IisResult'
        $result.ExitCode | Should -Be 0
        $result.Output | Should -Be ("AppPool Tarvik created.`nIIS App TarvikWebAPI created.`n" +
            "IIS App TarvikApp created.`nIIS App TarvikReportTemplates created.`n`n")
        $result.Site | Should -Be 'Default Web Site'
        $result.Pool | Should -Be 'Tarvik'
        $result.Root | Should -Be $iisRoot
        $result.Applications | Should -Be @('TarvikApp', 'TarvikWebAPI', 'TarvikReportTemplates')
        $result.Elevation | Should -Be $elevation

        $state = Get-StandInIis $iis
        ConvertTo-Comparable @($state.appPools) | Should -Be (ConvertTo-Comparable @(
                [ordered] @{ name = 'DefaultAppPool'; enable32BitAppOnWin64 = $false; managedPipelineMode = 'Integrated' },
                [ordered] @{ name = 'Tarvik'; enable32BitAppOnWin64 = $true; managedPipelineMode = 'Integrated' }))
        $expected = @(foreach ($name in $physicalPaths.Keys) {
                [ordered] @{ name = $name; site = 'Default Web Site'; applicationPool = 'Tarvik'
                    physicalPath = $physicalPaths[$name] }
            })
        ConvertTo-Comparable @($state.applications) | Should -Be (ConvertTo-Comparable $expected)
        @(Get-StandInCommand $iis)[0] | Should -Be (@($elevationCalls) + 'Get-Website')[0]

        $callsBefore = @(Get-StandInCommand $iis).Count
        $again = Install-TarvikIisApplication -Site 'Default Web Site' -Pool 'Tarvik' -Root $iisRoot
        $again.ExitCode | Should -Be 0
        $already = -join @(foreach ($name in $physicalPaths.Keys) {
                "IIS App $name is already part of the correct site.`n" +
                "IIS App $name is already part of the correct AppPool.`nPhysical path of $name is already correct.`n"
            })
        $again.Output | Should -Be ($already + "`n")
        ConvertTo-Comparable (Get-StandInIis $iis) | Should -Be (ConvertTo-Comparable $state)
        @(Get-StandInCommand $iis | Select-Object -Skip $callsBefore | Where-Object {
                @('New-Item', 'Set-ItemProperty', 'New-WebApplication', 'Move-Item') -contains $_ }).Count |
            Should -Be 0 -Because 'nothing is changed'
    }

    It 'a missing site is an error naming it, and IIS is untouched' {
        $iis = Start-StandInIis $work @($physicalPaths.Values)
        $before = ConvertTo-Comparable (Get-StandInIis $iis)
        # Quotes, a backtick and a subexpression in the name reach the script as they are, and nothing in them runs.
        $site = "Web 'o' `"q`" ``t `$(New-Item injected) Site"
        $errors = $null
        Install-TarvikIisApplication -Site $site -Pool 'Tarvik' -Root $iisRoot -ErrorAction SilentlyContinue `
            -ErrorVariable errors | Should -BeNullOrEmpty
        @($errors).Count | Should -Be 1 -Because 'a non-terminating error, which -ErrorAction silenced'
        $failure = $errors[0]
        $failure.FullyQualifiedErrorId | Should -Be 'TarvikIisSetupFailed,Install-TarvikIisApplication'
        $failure.Exception.Message | Should -Be "The site $site does not exist. Please create the site first and try again."
        $failure.CategoryInfo.Category | Should -Be 'InvalidResult'
        $failure.TargetObject.ExitCode | Should -Be 1 -Because 'the result travels with the error'
        $failure.TargetObject.Site | Should -Be $site
        ConvertTo-Comparable (Get-StandInIis $iis) | Should -Be $before
        Get-StandInCommand $iis | Should -Be (@($elevationCalls) + 'Get-Website') -Because 'only the site check ran'
        @(Get-ChildItem -LiteralPath $work -Recurse -Filter 'injected').Count | Should -Be 0
    }

    It 'the plural name still works, and -WhatIf of either runs nothing' {
        Get-ChildItem -LiteralPath (Join-Path $app 'powershell_scripts') | Remove-Item
        Install-TarvikIisApplications -Site 'Default Web Site' -Pool 'Tarvik' -WhatIf | Should -BeNullOrEmpty
        @(Get-ChildItem -LiteralPath (Join-Path $app 'powershell_scripts')).Count | Should -Be 0
    }

    # Without administrator rights and without a desktop (a scheduled task, a service, a remote session) the consent
    # prompt cannot be shown: the error names the refused elevation, and IIS is untouched.
    It 'without rights, a refused elevation is an error naming its cause' {
        $iis = Start-StandInIis $work @($physicalPaths.Values)
        Remove-Item -LiteralPath (Join-Path $iis 'desktop')
        $before = ConvertTo-Comparable (Get-StandInIis $iis)
        $probe = Join-Path $work 'refused.ps1'
        Set-Content -LiteralPath $probe -Value @'
param([string] $Module, [string] $Root)
Import-Module $Module
try {
    Install-TarvikIisApplication -Site 'Default Web Site' -Pool 'Tarvik' -Root $Root -ErrorAction Stop | Out-Null
    'no error'
} catch {
    ConvertTo-Json -Compress @{ Id = $_.FullyQualifiedErrorId; Message = $_.Exception.Message }
}
'@
        $answer = Invoke-WithoutRights -ScriptFile $probe -Arguments @((Join-Path $app 'TarvikInstaller'), $iisRoot) `
            -Folders @($app, $iis, $probe) -HomeFolder (Join-Path $work 'home')
        $failure = ($answer | Select-Object -Last 1) | ConvertFrom-Json
        $failure.Id | Should -Be 'TarvikElevationRefused,Install-TarvikIisApplication'
        $failure.Message | Should -BeLike 'the elevation to administrator rights was refused*'
        ConvertTo-Comparable (Get-StandInIis $iis) | Should -Be $before
        Get-StandInCommand $iis | Should -Be @('Start-Process') -Because 'nothing ran but the request'
    }
}
