# Pester tests of many servers at once: examples/fleet/Update-TarvikServers.ps1 drives five "servers" over PowerShell
# remoting through SSH, each an sshd of the test's own on a loopback address, with its own application folder and
# installation (SetEnv), plus an address where nothing listens. Run from one PowerShell session, as an administrator
# with a fleet would.
param(
    [Parameter(Mandatory = $true)] [string] $ApplicationFolder,
    [Parameter(Mandatory = $true)] [string] $DemoFolder,
    [string] $BuildFolder
)

BeforeAll {
    Import-Module (Join-Path $PSScriptRoot 'TarvikTestSupport.psm1') -Force
    $fleetScript = Join-Path $PSScriptRoot '../../examples/fleet/Update-TarvikServers.ps1'
    $work = New-TestFolder 'tarvik_fleet_'
    # The installer that goes to every server, and the configuration to carry.
    $installer = New-TestApplicationFolder -ApplicationFolder $ApplicationFolder -Target (Join-Path $work 'installer')
    $configuration = Join-Path $installer 'configurations.xml'

    # Four good servers, each with a copy of the 2025.1 demo, and one whose installation is missing.
    $serverFolders = @(foreach ($i in 0..4) { Join-Path $work "server$i" })
    $environments = @(foreach ($i in 0..4) {
            $app = Join-Path $serverFolders[$i] 'app'
            New-Item -ItemType Directory -Path $app -Force | Out-Null
            $root = Join-Path $serverFolders[$i] 'tarvik'
            if ($i -ne 4) { Copy-DemoInstallation $DemoFolder 'tarvik-2025.1' $root | Out-Null }
            # Each server's own secret, for the references of a carried configuration.
            @{ TARVIK_APPLICATION_FOLDER = $app; TARVIK_ROOT = $root; TARVIK_TEST_SENDER = "sender$i@example.org" }
        })
    $pristine = Get-FileSnapshot (Join-Path $serverFolders[0] 'tarvik')
    $ssh = Start-SshServers -Folder (Join-Path $work 'ssh') -Servers $environments
    $good = @($ssh.HostNames[0..3])
    $broken = $ssh.HostNames[4]
    $unreachable = "$($ssh.Network).99"
    $connection = @{ UserName = $ssh.UserName; KeyFilePath = $ssh.KeyFilePath; Port = $ssh.Port
        SshOption = $ssh.SshOption }

    function Invoke-Fleet {
        param([string[]] $Servers, [hashtable] $More)
        & $fleetScript -HostName $Servers @connection -ConfigurationFile $configuration -Version '2025.1' @More
    }
    function Get-Result {
        param($Results, [string] $Server)
        $found = @($Results | Where-Object ComputerName -EQ $Server)
        $found.Count | Should -Be 1 -Because "one result for $Server"
        return $found[0]
    }
    function Get-Installation { param([int] $Index) Get-FileSnapshot (Join-Path $serverFolders[$Index] 'tarvik') }
}

AfterAll {
    if ($null -ne $ssh) { Stop-SshServers $ssh }
    Remove-Item -LiteralPath $work -Recurse -Force -ErrorAction SilentlyContinue
}

Describe 'Update-TarvikServers.ps1 over SSH remoting' {
    It 'copies the installer and the configuration to every server and returns each server''s diffs with -WhatIf' {
        $results = @(Invoke-Fleet ($ssh.HostNames + $unreachable) @{ InstallerFolder = $installer; WhatIf = $true })
        $results.Count | Should -Be 6
        foreach ($server in $good) {
            $result = Get-Result $results $server
            $result.Status | Should -Be 'WouldChange'
            @($result.Changes).Count | Should -Be 5 -Because "the five files of $server would change"
            $result.Changes[0].Diff | Should -BeLike '--- *'
        }
        (Get-Result $results $broken).Status | Should -Be 'Failed'
        (Get-Result $results $broken).Error | Should -BeLike "*root folder*does not exist*"
        (Get-Result $results $unreachable).Status | Should -Be 'Unreachable'
        (Get-Result $results $unreachable).Error | Should -Not -BeNullOrEmpty
        foreach ($i in 0..4) {
            $app = Join-Path $serverFolders[$i] 'app'
            Get-FileHash (Join-Path $app 'configurations.xml') | ForEach-Object Hash |
                Should -Be (Get-FileHash $configuration).Hash
            Join-Path $app 'TarvikInstaller/TarvikInstaller.psd1' | Should -Exist
        }
        foreach ($i in 0..3) {
            ConvertTo-Comparable (Get-Installation $i) | Should -Be (ConvertTo-Comparable $pristine) -Because 'a dry run'
        }
    }

    It 'imports with -BackupPath on every server; the drift check then finds every server in line' {
        $backups = Join-Path $work 'backups'
        $results = @(Invoke-Fleet ($ssh.HostNames + $unreachable) @{ BackupPath = $backups; Confirm = $false })
        foreach ($server in $good) {
            $result = Get-Result $results $server
            $result.Status | Should -Be 'Imported'
            $result.Summary | Should -Be 'Import completed with 0 Warnings.'
            $result.BackupPath | Should -BeLike "$backups*"
        }
        (Get-Result $results $broken).Status | Should -Be 'Failed'
        (Get-Result $results $unreachable).Status | Should -Be 'Unreachable'
        # The broken server had nothing to lose: its folder holds only what was copied to it.
        @(Get-ChildItem -LiteralPath $serverFolders[4]).Name | Should -Be @('app')
        $script:imported = Get-Installation 0
        ConvertTo-Comparable $script:imported | Should -Not -Be (ConvertTo-Comparable $pristine)
        $script:backupOf = @{}
        foreach ($server in $good) { $script:backupOf[$server] = (Get-Result $results $server).BackupPath }

        $check = @(Invoke-Fleet $good @{ Check = $true })
        @($check | ForEach-Object Status) | Should -Be @('InLine', 'InLine', 'InLine', 'InLine')
    }

    It 'finds a hand edit on one server, and Restore-TarvikConfiguration undoes the import on that one only' {
        $webConfig = Join-Path $serverFolders[1] 'tarvik/Tarvik WebAPI/web.config'
        $text = [System.IO.File]::ReadAllText($webConfig)
        [System.IO.File]::WriteAllText($webConfig, $text.Replace('value="TarvikWebAPI"', 'value="edited by hand"'))

        $check = @(Invoke-Fleet $good @{ Check = $true })
        (Get-Result $check $good[1]).Status | Should -Be 'Drifted'
        (Get-Result $check $good[1]).Differences[0].Parameter | Should -Be 'IIS App Name WebAPI'
        foreach ($server in @($good[0], $good[2], $good[3])) { (Get-Result $check $server).Status | Should -Be 'InLine' }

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

    It 'keeps to -ThrottleLimit' {
        foreach ($limit in @(1, 2)) {
            $results = @(Invoke-Fleet $good @{ Check = $true; ThrottleLimit = $limit })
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
    }

    It 'gives the time of the whole run for four servers against one (a figure, not a limit)' {
        $one = Measure-Command { Invoke-Fleet @($good[0]) @{ WhatIf = $true } | Out-Null }
        $four = Measure-Command { Invoke-Fleet $good @{ WhatIf = $true } | Out-Null }
        Write-Host ("fleet figure: a dry run on 1 server took {0:N1} s, on 4 servers {1:N1} s ({2:N2} times as long)" -f
            $one.TotalSeconds, $four.TotalSeconds, ($four.TotalSeconds / $one.TotalSeconds))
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
            $stored = [System.IO.File]::ReadAllText((Join-Path $serverFolders[$i] 'app/configurations.xml'))
            $stored.Contains('planted-client-7') -or $stored.Contains("sender$i@") | Should -BeFalse
        }
        ($results | Out-String).Contains('planted-client-7') | Should -BeFalse
    }
}
