# Runs one Pester 5 test file of the module's tests and prints the closing "N passed, N failed" line. Exits 1 when a
# test failed, a block failed to run or no test ran. Every test file takes the same three parameters: the build's
# application folder, the demo installations and the build folder. Called by run-pester.sh, which CTest runs.
param(
    [Parameter(Mandatory = $true)] [string] $PesterModule,
    [Parameter(Mandatory = $true)] [string] $TestFile,
    [Parameter(Mandatory = $true)] [string] $ApplicationFolder,
    [Parameter(Mandatory = $true)] [string] $DemoFolder,
    [Parameter(Mandatory = $true)] [string] $BuildFolder
)

$ErrorActionPreference = 'Stop'
$PSStyle.OutputRendering = 'PlainText'
Import-Module $PesterModule -Force

$configuration = New-PesterConfiguration
$configuration.Run.Container = New-PesterContainer -Path $TestFile -Data @{
    ApplicationFolder = $ApplicationFolder; DemoFolder = $DemoFolder; BuildFolder = $BuildFolder }
$configuration.Run.PassThru = $true
$configuration.Output.Verbosity = 'Detailed'
$configuration.Output.RenderMode = 'Plaintext'
$configuration.Should.ErrorAction = 'Stop'
$result = Invoke-Pester -Configuration $configuration

Write-Host "$($result.PassedCount) passed, $($result.FailedCount) failed, $($result.SkippedCount) skipped"
if ($result.Result -ne 'Passed' -or $result.PassedCount -eq 0 -or $result.FailedCount -gt 0 -or
    $result.FailedBlocksCount -gt 0 -or $result.FailedContainersCount -gt 0) {
    exit 1
}
exit 0
