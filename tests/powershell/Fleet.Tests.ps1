# Pester tests of many servers at once: examples/fleet/Update-TarvikServers.ps1 drives nine "servers" over PowerShell
# remoting through SSH, each an sshd of the test's own on a loopback address, with its own application folder,
# installation and temporary folder (SetEnv), plus a host name that cannot be resolved and an address where nothing
# listens. Run from one PowerShell session, as an administrator with a fleet would.
param(
    [Parameter(Mandatory = $true)] [string] $ApplicationFolder,
    [Parameter(Mandatory = $true)] [string] $DemoFolder,
    [string] $BuildFolder
)

BeforeAll {
    Import-Module (Join-Path $PSScriptRoot 'TarvikTestSupport.psm1') -Force
    $fleetScript = Join-Path $PSScriptRoot '../../examples/fleet/Update-TarvikServers.ps1'
    $work = New-TestFolder 'tarvik_fleet_'
    # The installer that goes to every server, with what the workstation's own runs left in it, which must not.
    $installer = New-TestApplicationFolder -ApplicationFolder $ApplicationFolder -Target (Join-Path $work 'installer')
    Set-Content -LiteralPath (Join-Path $installer 'log.txt') -Value 'the workstation log'
    New-Item -ItemType Directory -Path (Join-Path $installer 'backups/2026-12-14_23-30-05') | Out-Null
    Set-Content -LiteralPath (Join-Path $installer 'backups/2026-12-14_23-30-05/tarvik-backup.xml') -Value '<backup/>'
    Set-Content -LiteralPath (Join-Path $installer 'powershell_scripts/IIS_Apps_create.ps1') -Value '# the workstation'
    $configuration = Join-Path $work 'carried configurations.xml'
    Copy-Item -LiteralPath (Join-Path $installer 'configurations.xml') -Destination $configuration

    # Eight good servers, each with a copy of the 2025.1 demo, and one whose installation is missing.
    $serverFolders = @(foreach ($i in 0..8) { Join-Path $work "server$i" })
    function Reset-Installation {
        param([int] $Index)
        $root = Join-Path $serverFolders[$Index] 'tarvik'
        if (Test-Path -LiteralPath $root) { Remove-Item -LiteralPath $root -Recurse -Force }
        Copy-DemoInstallation $DemoFolder 'tarvik-2025.1' $root | Out-Null
    }
    $environments = @(foreach ($i in 0..8) {
            $app = Join-Path $serverFolders[$i] 'app'
            $tmp = Join-Path $serverFolders[$i] 'tmp'
            New-Item -ItemType Directory -Path $app, $tmp -Force | Out-Null
            if ($i -ne 8) { Reset-Installation $i }
            @{ TARVIK_APPLICATION_FOLDER = $app; TARVIK_ROOT = (Join-Path $serverFolders[$i] 'tarvik'); TMPDIR = $tmp
                # Each server's own secret, for the references of a carried configuration.
                TARVIK_TEST_SENDER = "sender$i@example.org" }
        })
    $pristine = Get-FileSnapshot (Join-Path $serverFolders[0] 'tarvik')
    $ssh = Start-SshServers -Folder (Join-Path $work 'ssh') -Servers $environments
    $good = @($ssh.HostNames[0..7])
    $broken = $ssh.HostNames[8]
    $refused = "$($ssh.Network).99"
    $unresolvable = 'bad host'
    $connection = @{ UserName = $ssh.UserName; KeyFilePath = $ssh.KeyFilePath; Port = $ssh.Port
        SshOption = $ssh.SshOption }

    # The results, and the summary on the information stream.
    function Invoke-Fleet {
        param([string[]] $Servers, [hashtable] $More)
        $information = $null
        $results = @(& $fleetScript -HostName $Servers @connection -ConfigurationFile $configuration -Version '2025.1' `
                -InformationAction SilentlyContinue -InformationVariable information @More)
        $script:summary = @($information | Where-Object { $_.Tags -contains 'TarvikFleetSummary' } |
                ForEach-Object { [string] $_.MessageData })
        return $results
    }
    function Get-Result {
        param($Results, [string] $Server)
        $found = @($Results | Where-Object ComputerName -EQ $Server)
        $found.Count | Should -Be 1 -Because "one result for $Server"
        return $found[0]
    }
    function Get-Installation { param([int] $Index) Get-FileSnapshot (Join-Path $serverFolders[$Index] 'tarvik') }
    # Every file of every server: application folder, installation and temporary folder.
    function Get-Servers { ConvertTo-Comparable @(foreach ($folder in $serverFolders) { Get-FileSnapshot $folder }) }
}

AfterAll {
    if ($null -ne $ssh) { Stop-SshServers $ssh }
    Remove-Item -LiteralPath $work -Recurse -Force -ErrorAction SilentlyContinue
}

Describe 'Update-TarvikServers.ps1 over SSH remoting' {
    It 'with -WhatIf returns each server''s diffs in the given order, then the summary, and changes nothing' {
        $before = Get-Servers
        $order = @($good[0], $unresolvable, $good[1], $refused, $good[2], $broken, $good[3])
        $results = Invoke-Fleet $order @{ InstallerFolder = $installer; WhatIf = $true }
        @($results | ForEach-Object ComputerName) | Should -Be $order
        foreach ($server in $good[0..3]) {
            $result = Get-Result $results $server
            $result.Status | Should -Be 'WouldChange'
            @($result.ChangedFiles).Count | Should -Be 5 -Because "the five files of $server would change"
            $result.Changes[0].Diff | Should -BeLike '--- *'
        }
        (Get-Result $results $broken).Status | Should -Be 'Failed'
        (Get-Result $results $broken).Error | Should -BeLike '*root folder*does not exist*'
        (Get-Result $results $unresolvable).Status | Should -Be 'Unreachable'
        (Get-Result $results $unresolvable).Error | Should -BeLike 'the host name bad host cannot be resolved: *'
        (Get-Result $results $refused).Status | Should -Be 'Unreachable'
        (Get-Result $results $refused).Error | Should -BeLike "$refused port $($ssh.Port): *refused*"
        $script:summary | Should -Be @('4 would change, 0 unchanged, 1 failed, 2 unreachable')
        Get-Servers | Should -Be $before -Because 'a dry run leaves every application folder and installation as it was'
    }

    It 'imports with -InstallerFolder and -BackupPath, copying the program only; a second run finds nothing to change' {
        $backups = Join-Path $work 'backups'
        $results = Invoke-Fleet ($good[0..3] + $broken) @{ InstallerFolder = $installer; BackupPath = $backups; Confirm = $false }
        foreach ($server in $good[0..3]) {
            $result = Get-Result $results $server
            $result.Status | Should -Be 'Imported'
            @($result.ChangedFiles).Count | Should -Be 5
            $result.BackupPath | Should -BeLike "$backups*"
        }
        (Get-Result $results $broken).Status | Should -Be 'Failed'
        $script:summary | Should -Be @('4 imported, 0 unchanged, 1 failed, 0 unreachable')
        foreach ($i in 0..3) {
            $app = Join-Path $serverFolders[$i] 'app'
            Join-Path $app 'TarvikInstaller/TarvikInstaller.psd1' | Should -Exist
            Join-Path $app 'configurations.xml' | Should -Not -Exist -Because 'the carried file is passed by its path'
            Join-Path $app 'backups' | Should -Not -Exist
            @(Get-ChildItem -LiteralPath (Join-Path $app 'powershell_scripts') -ErrorAction SilentlyContinue).Count | Should -Be 0
            Get-Content -LiteralPath (Join-Path $app 'log.txt') -Raw | Should -Not -BeLike '*the workstation log*'
            @(Get-ChildItem -LiteralPath (Join-Path $serverFolders[$i] 'tmp') -Filter 'tarvik-fleet-*').Count |
                Should -Be 0 -Because 'the temporary folder of the run is removed'
        }
        $script:imported = Get-Installation 0
        ConvertTo-Comparable $script:imported | Should -Not -Be (ConvertTo-Comparable $pristine)
        $script:backupOf = @{}
        foreach ($server in $good[0..3]) { $script:backupOf[$server] = (Get-Result $results $server).BackupPath }

        $again = Invoke-Fleet $good[0..3] @{ BackupPath = $backups; Confirm = $false }
        @($again | ForEach-Object Status) | Should -Be @('Unchanged', 'Unchanged', 'Unchanged', 'Unchanged')
        @($again | Where-Object { @($_.ChangedFiles).Count -gt 0 -or $_.BackupPath }).Count | Should -Be 0
        $script:summary | Should -Be @('0 imported, 4 unchanged, 0 failed, 0 unreachable')
        @(Invoke-Fleet $good[0..3] @{ Check = $true } | ForEach-Object Status) | Should -Be @('InLine', 'InLine', 'InLine', 'InLine')
    }

    It 'finds a hand edit with -Check, both values kept, changing nothing; Restore-TarvikConfiguration undoes that server' {
        $webConfig = Join-Path $serverFolders[1] 'tarvik/Tarvik WebAPI/web.config'
        $text = [System.IO.File]::ReadAllText($webConfig)
        [System.IO.File]::WriteAllText($webConfig, $text.Replace('value="TarvikWebAPI"', 'value="edited by hand"'))

        $before = Get-Servers
        $check = Invoke-Fleet $good[0..3] @{ Check = $true }
        Get-Servers | Should -Be $before -Because 'a check leaves every server as it was'
        $drifted = Get-Result $check $good[1]
        $drifted.Status | Should -Be 'Drifted'
        $drifted.Summary | Should -Be '1 place differs'
        $drifted.Differences[0].Parameter | Should -Be 'IIS App Name WebAPI'
        $drifted.Differences[0].Configured | Should -Be 'TarvikWebAPI'
        $drifted.Differences[0].Installed | Should -Be 'edited by hand'
        foreach ($server in @($good[0], $good[2], $good[3])) { (Get-Result $check $server).Status | Should -Be 'InLine' }
        $script:summary | Should -Be @('3 in line, 1 drifted, 0 failed, 0 unreachable')

        $session = New-PSSession -HostName $good[1] -UserName $ssh.UserName -KeyFilePath $ssh.KeyFilePath `
            -Port $ssh.Port -Options $ssh.SshOption -ErrorAction Stop
        try {
            $restored = Invoke-Command -Session $session -ScriptBlock {
                param($Backup)
                Import-Module (Join-Path $env:TARVIK_APPLICATION_FOLDER 'TarvikInstaller')
                Restore-TarvikConfiguration -BackupPath $Backup -Force
            } -ArgumentList $script:backupOf[$good[1]]
        } finally {
            Remove-PSSession $session
        }
        $restored.PSComputerName | Should -Be $good[1]
        $restored.Restored | Should -Be 5
        ConvertTo-Comparable (Get-Installation 1) | Should -Be (ConvertTo-Comparable $pristine) -Because 'as before the import'
        foreach ($i in @(0, 2, 3)) {
            ConvertTo-Comparable (Get-Installation $i) | Should -Be (ConvertTo-Comparable $script:imported)
        }
    }

    It 'keeps to -ThrottleLimit, and shows the results as a table' {
        foreach ($limit in @(1, 2)) {
            $results = Invoke-Fleet $good[0..3] @{ Check = $true; ThrottleLimit = $limit }
            $results.Count | Should -Be 4
            # The most servers at work at any moment, from each run's start and end on the servers (one clock).
            $most = 0
            foreach ($result in $results) {
                $at = $result.Started
                $busy = @($results | Where-Object { $_.Started -le $at -and $_.Finished -gt $at }).Count
                if ($busy -gt $most) { $most = $busy }
            }
            $most | Should -BeLessOrEqual $limit -Because "-ThrottleLimit $limit"
        }
        # The view came with the installer folder of the runs above.
        (Get-FormatData -TypeName 'TarvikFleet.ServerResult').FormatViewDefinition[0].Control |
            Should -BeOfType ([System.Management.Automation.TableControl])
        (($results | Out-String -Width 200) -split "`r?`n" | Where-Object { $_.Trim() })[0] |
            Should -Match '^ComputerName\s+Status\s+Files\s+Warnings\s+BackupPath\s+Error'
    }

    It 'gives the time of the whole run for 1, 4 and 8 servers (a figure, not a limit)' {
        # Every server gets the program first, and each import starts from the demo installation.
        foreach ($i in 0..7) { Reset-Installation $i }
        Invoke-Fleet $good @{ InstallerFolder = $installer; Confirm = $false } | Out-Null
        $seconds = [ordered] @{}
        foreach ($count in @(1, 4, 8)) {
            foreach ($i in 0..7) { Reset-Installation $i }
            $servers = @($good[0..($count - 1)])
            $whatIf = Measure-Command { $script:w = Invoke-Fleet $servers @{ WhatIf = $true } }
            $import = Measure-Command { $script:m = Invoke-Fleet $servers @{ Confirm = $false } }
            $check = Measure-Command { $script:c = Invoke-Fleet $servers @{ Check = $true } }
            @($script:w | Where-Object Status -EQ 'WouldChange').Count | Should -Be $count
            @($script:m | Where-Object Status -EQ 'Imported').Count | Should -Be $count
            @($script:c | Where-Object Status -EQ 'InLine').Count | Should -Be $count
            $seconds["$count"] = @($whatIf.TotalSeconds, $import.TotalSeconds, $check.TotalSeconds)
            Write-Host ("fleet figure: {0} server(s): -WhatIf {1:N1} s, import {2:N1} s, -Check {3:N1} s" -f $count,
                $whatIf.TotalSeconds, $import.TotalSeconds, $check.TotalSeconds)
        }
        Write-Host ("fleet figure: 8 servers against 1: -WhatIf {0:N2}x, import {1:N2}x, -Check {2:N2}x" -f
            ($seconds['8'][0] / $seconds['1'][0]), ($seconds['8'][1] / $seconds['1'][1]), ($seconds['8'][2] / $seconds['1'][2]))
    }

    It 'carries one configuration whose secrets come from each server''s environment and from -Secret' {
        $carried = Join-Path $work 'carried.xml'
        $text = [System.IO.File]::ReadAllText($configuration)
        $text = $text -replace '(<parameter name="Sender Address">)[^<]*(</parameter>)', '${1}{secret:env:TARVIK_TEST_SENDER}${2}'
        $text = $text -replace '(<parameter name="Client ID">)[^<]*(</parameter>)', '${1}{secret:env:TARVIK_SECRET_CLIENT_ID}${2}'
        [System.IO.File]::WriteAllText($carried, $text)
        $secret = @{ 'Client ID' = (ConvertTo-SecureString 'planted-client-7' -AsPlainText -Force) }
        $results = @(& $fleetScript -HostName $good[0..1] @connection -ConfigurationFile $carried -Version '2025.1' `
                -Secret $secret -Confirm:$false)
        foreach ($i in 0..1) {
            (Get-Result $results $good[$i]).Status | Should -Be 'Imported'
            $settings = [System.IO.File]::ReadAllText((Join-Path $serverFolders[$i] 'tarvik/Tarvik WebAPI/appsettings.json'))
            $settings | Should -BeLike "*`"SenderAddress`": `"sender$i@example.org`"*"
            $settings | Should -BeLike '*"ClientId": "planted-client-7"*'
            # The carried configuration goes by path and is removed; a server's own one holds no resolved secret.
            $own = Join-Path $serverFolders[$i] 'app/configurations.xml'
            if (Test-Path -LiteralPath $own) {
                $stored = [System.IO.File]::ReadAllText($own)
                $stored.Contains('planted-client-7') -or $stored.Contains("sender$i@") | Should -BeFalse
            }
        }
        ($results | Out-String).Contains('planted-client-7') | Should -BeFalse
    }
}
