# Module manifest of TarvikInstaller: cmdlets over tarvik-installer-cli for scripts, scheduled tasks and remoting.
@{
    RootModule           = 'TarvikInstaller.psm1'
    FormatsToProcess     = @('TarvikInstaller.Format.ps1xml')
    ModuleVersion        = '1.2.0'
    GUID                 = '754905c6-15e6-487f-a718-f7a6af6031fc'
    Author               = 'Tarvik Installer'
    Description          = 'Export, import and IIS set-up of Tarvik configurations through tarvik-installer-cli, returning objects.'
    PowerShellVersion    = '5.1'
    CompatiblePSEditions = @('Desktop', 'Core')
    FunctionsToExport    = @(
        'Get-TarvikVersion',
        'Export-TarvikConfiguration',
        'Import-TarvikConfiguration',
        'Restore-TarvikConfiguration',
        'Test-TarvikConfiguration',
        'Install-TarvikIisApplication'
    )
    CmdletsToExport      = @()
    VariablesToExport    = @()
    AliasesToExport      = @('Install-TarvikIisApplications')
    DscResourcesToExport = @('TarvikConfiguration')
}
