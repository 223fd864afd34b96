# Pester tests of the module's DSC resource TarvikConfiguration under PowerShell 7: Get(), Test() and Set() called as
# an engine calls them, on copies of the demo installations, against the built tarvik-installer-cli.
param(
    [Parameter(Mandatory = $true)] [string] $ApplicationFolder,
    [Parameter(Mandatory = $true)] [string] $DemoFolder,
    [string] $BuildFolder
)

BeforeAll {
    Import-Module (Join-Path $PSScriptRoot 'TarvikTestSupport.psm1') -Force
    $work = New-TestFolder 'tarvik_dsc_'
    $app = New-TestApplicationFolder -ApplicationFolder $ApplicationFolder -Target (Join-Path $work 'app')
    $module = Import-Module (Join-Path $app 'TarvikInstaller') -Force -PassThru
    # The class is the module's own: an instance is made inside the module, as an engine does.
    function New-Resource {
        param([hashtable] $Properties)
        $resource = & $module { [TarvikConfiguration]::new() }
        foreach ($name in $Properties.Keys) { $resource.$name = $Properties[$name] }
        return $resource
    }
}

AfterAll {
    Remove-Module TarvikInstaller -ErrorAction SilentlyContinue
    Remove-Item -LiteralPath $work -Recurse -Force -ErrorAction SilentlyContinue
}

Describe 'the TarvikConfiguration DSC resource' {
    It 'is exported by the manifest, with its key, mandatory and read-only properties' {
        $manifest = Import-PowerShellDataFile (Join-Path $app 'TarvikInstaller/TarvikInstaller.psd1')
        $manifest.DscResourcesToExport | Should -Be @('TarvikConfiguration')
        $type = & $module { [TarvikConfiguration] }
        $kinds = [ordered] @{}
        foreach ($property in $type.GetProperties() | Sort-Object Name) {
            $attribute = $property.GetCustomAttributes($true) |
                Where-Object { $_ -is [System.Management.Automation.DscPropertyAttribute] }
            $kinds[$property.Name] = if ($attribute.Key) { 'key' } elseif ($attribute.Mandatory) { 'mandatory' }
            elseif ($attribute.NotConfigurable) { 'read-only' } else { 'optional' }
        }
        ConvertTo-Comparable $kinds | Should -Be (ConvertTo-Comparable ([ordered] @{
                    ApplicationFolder = 'optional'; BackupPath = 'optional'; Differences = 'read-only'
                    InSync = 'read-only'; Root = 'key'; Version = 'mandatory' }))
    }

    It 'Test() finds the drift, Set() imports with a new backup each time, a hand edit makes Test() false again' {
        $root = Copy-DemoInstallation $DemoFolder 'tarvik-2025.1' (Join-Path $work 'server')
        $before = Get-FileSnapshot $root
        $backups = Join-Path $work 'backups'
        $resource = New-Resource @{ Root = $root; Version = '2025.1'; BackupPath = $backups }

        $resource.Test() | Should -BeFalse -Because 'the demo installation holds other values'
        $state = $resource.Get()
        $state.InSync | Should -BeFalse
        $state.Root | Should -Be $root
        $state.Version | Should -Be '2025.1'
        $state.BackupPath | Should -Be $backups
        @($state.Differences).Count | Should -BeGreaterThan 1
        $state.Differences | Should -Contain 'IIS App Name WebAPI in /Tarvik WebAPI/web.config: differs'
        ConvertTo-Comparable (Get-FileSnapshot $root) |
            Should -Be (ConvertTo-Comparable $before) -Because 'Get and Test change nothing'

        $configuration = Join-Path $app 'configurations.xml'
        $configurationBefore = Get-Content -LiteralPath $configuration -Raw
        $resource.Set()
        Get-Content -LiteralPath $configuration -Raw |
            Should -Be $configurationBefore -Because 'Set() moves none of the settings the wizard shows'
        $resource.Test() | Should -BeTrue
        $state = $resource.Get()
        $state.InSync | Should -BeTrue
        @($state.Differences).Count | Should -Be 0
        $first = @(Get-ChildItem -LiteralPath $backups -Directory)
        $first.Count | Should -Be 1 -Because 'the backup is a new folder below BackupPath'

        $webConfig = Join-Path $root 'Tarvik WebAPI/web.config'
        $text = [System.IO.File]::ReadAllText($webConfig)
        [System.IO.File]::WriteAllText($webConfig, $text.Replace('value="TarvikWebAPI"', 'value="edited by hand"'))
        $resource.Test() | Should -BeFalse
        $resource.Get().Differences | Should -Be @('IIS App Name WebAPI in /Tarvik WebAPI/web.config: differs')
        $resource.Set()
        $resource.Test() | Should -BeTrue
        @(Get-ChildItem -LiteralPath $backups -Directory).Count | Should -Be 2 -Because 'each Set() keeps its own backup'
        [System.IO.File]::ReadAllText($webConfig) | Should -Be $text

        # The two backups undo the two imports, newest first: the installation is as before the first.
        foreach ($backup in @(Get-ChildItem -LiteralPath $backups -Directory | Sort-Object Name -Descending)) {
            Restore-TarvikConfiguration -BackupPath $backup.FullName -Force | Out-Null
        }
        ConvertTo-Comparable (Get-FileSnapshot $root) | Should -Be (ConvertTo-Comparable $before)
    }

    It 'Set() without BackupPath imports without a backup, and an unknown version is an error' {
        $root = Copy-DemoInstallation $DemoFolder 'tarvik-2023.4' (Join-Path $work 'no backup')
        $resource = New-Resource @{ Root = $root; Version = '2023.4' }
        $resource.Set()
        $resource.Test() | Should -BeTrue
        $broken = New-Resource @{ Root = $root; Version = '2099.1' }
        { $broken.Test() } | Should -Throw '*2099.1*'
        { $broken.Set() } | Should -Throw '*2099.1*'
    }

    It 'Set() and Test() on a folder that is not the installation fail and change nothing' {
        $empty = Join-Path $work 'not the server'
        New-Item -ItemType Directory -Path $empty | Out-Null
        $configuration = Join-Path $app 'configurations.xml'
        $stored = [System.IO.File]::ReadAllText($configuration)
        $resource = New-Resource @{ Root = $empty; Version = '2025.1' }
        { $resource.Set() } | Should -Throw '*no file of version 2025.1 was found under*'
        { $resource.Test() } | Should -Throw '*is it the installation''s root folder?*'
        [System.IO.File]::ReadAllText($configuration) | Should -Be $stored
        @(Get-ChildItem -LiteralPath $empty -Force).Count | Should -Be 0
    }
}
