# StandInElevation.psm1: the tests' stand-in for elevation. Start-Process -Verb RunAs does not ask anyone: it starts
# the stand-in powershell.exe again with the arguments given, as Windows would split them from the command line, in a
# folder of its own (an elevated process starts in System32, not in the caller's folder), and returns the process,
# whose ExitCode is the child's. The consent prompt needs a desktop: without a file "desktop" in
# $env:TARVIK_IIS_STANDIN (a scheduled task, a service, a remote session) it fails as a declined prompt does, and so it
# does with a file "refuse_elevation" there; with a file "elevated_start_fails" the elevated program cannot be started.
# Every call is recorded in calls.jsonl there (StandInCalls.psm1).

$script:standInFolder = $env:TARVIK_IIS_STANDIN

Import-Module ([System.IO.Path]::Combine($PSScriptRoot, 'StandInCalls.psm1'))

# The arguments of a Windows command line as CommandLineToArgvW gives them: 2n backslashes before a quote give n and
# the quote opens or closes quoting, 2n+1 give n and a literal quote, "" inside quotes gives a quote, other backslashes
# stand for themselves.
function Split-WindowsCommandLine([string]$Line)
{
    $arguments = [System.Collections.Generic.List[string]]::new()
    $i = 0
    while ($true) {
        while ($i -lt $Line.Length -and ($Line[$i] -eq [char]' ' -or $Line[$i] -eq [char]"`t")) { $i++ }
        if ($i -ge $Line.Length) { break }
        $current = [System.Text.StringBuilder]::new()
        $quoted = $false
        while ($i -lt $Line.Length -and ($quoted -or ($Line[$i] -ne [char]' ' -and $Line[$i] -ne [char]"`t"))) {
            $backslashes = 0
            while ($i -lt $Line.Length -and $Line[$i] -eq [char]'\') { $backslashes++; $i++ }
            if ($i -lt $Line.Length -and $Line[$i] -eq [char]'"') {
                [void]$current.Append([char]'\', [int][math]::Floor($backslashes / 2))
                if ($backslashes % 2 -eq 1) { [void]$current.Append([char]'"') }
                elseif ($quoted -and $i + 1 -lt $Line.Length -and $Line[$i + 1] -eq [char]'"') {
                    [void]$current.Append([char]'"')
                    $i++
                }
                else { $quoted = -not $quoted }
                $i++
            }
            else {
                [void]$current.Append([char]'\', $backslashes)
                if ($i -lt $Line.Length -and ($quoted -or ($Line[$i] -ne [char]' ' -and $Line[$i] -ne [char]"`t"))) {
                    [void]$current.Append($Line[$i])
                    $i++
                }
            }
        }
        $arguments.Add($current.ToString())
    }
    return , $arguments.ToArray()
}

function Start-Process
{
    [CmdletBinding()]
    param(
        [Parameter(Mandatory = $true, Position = 0)] [string]$FilePath,
        [Parameter(Position = 1)] [Alias('Args')] [string[]]$ArgumentList,
        [string]$Verb,
        [switch]$PassThru,
        [switch]$Wait,
        [string]$WorkingDirectory
    )
    Add-StandInCall 'Start-Process' $PSBoundParameters
    if ($Verb -ne 'RunAs') {
        Microsoft.PowerShell.Management\Start-Process @PSBoundParameters
        return
    }
    $marker = { param($Name) [System.IO.File]::Exists([System.IO.Path]::Combine($script:standInFolder, $Name)) }
    $failure = $null
    if ((& $marker 'refuse_elevation') -or -not (& $marker 'desktop')) {
        $failure = [System.ComponentModel.Win32Exception]::new(1223, 'The operation was canceled by the user')
    } elseif (& $marker 'elevated_start_fails') {
        $failure = [System.ComponentModel.Win32Exception]::new(2, 'The system cannot find the file specified')
    }
    if ($failure) {
        $exception = [System.InvalidOperationException]::new(
            "This command cannot be run due to the error: $($failure.Message).", $failure)
        $PSCmdlet.WriteError([System.Management.Automation.ErrorRecord]::new($exception,
                'InvalidOperationException,Microsoft.PowerShell.Commands.StartProcessCommand',
                [System.Management.Automation.ErrorCategory]::InvalidOperation, $null))
        return
    }
    $program = Get-Command -Name $FilePath -CommandType Application -ErrorAction Stop | Select-Object -First 1
    $system32 = [System.IO.Path]::Combine($script:standInFolder, 'system32')
    [void][System.IO.Directory]::CreateDirectory($system32)
    $start = [System.Diagnostics.ProcessStartInfo]::new($program.Source)
    foreach ($argument in (Split-WindowsCommandLine ($ArgumentList -join ' '))) { $start.ArgumentList.Add($argument) }
    $start.WorkingDirectory = $system32
    $start.UseShellExecute = $false
    # The elevated process has a console window of its own: its output never reaches the caller. It is kept for
    # whoever looks into a failed test.
    $start.RedirectStandardOutput = $true
    $start.RedirectStandardError = $true
    $process = [System.Diagnostics.Process]::Start($start)
    $output = $process.StandardOutput.ReadToEndAsync()
    $errors = $process.StandardError.ReadToEndAsync()
    if ($Wait) { $process.WaitForExit() }
    [System.IO.File]::AppendAllText([System.IO.Path]::Combine($script:standInFolder, 'elevated_console.txt'),
        $output.Result + $errors.Result, [System.Text.UTF8Encoding]::new($false))
    if ($PassThru) { return $process }
}

Export-ModuleMember -Function Start-Process
