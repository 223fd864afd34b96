# StandInCalls.psm1: records the calls of the stand-in cmdlets (WebAdministration and elevation) in calls.jsonl in
# $env:TARVIK_IIS_STANDIN, one JSON object a line: the command and its arguments, switches and booleans as booleans,
# lists as lists of text, everything else as text.

$script:standInFolder = $env:TARVIK_IIS_STANDIN

function Add-StandInCall([string]$Command, [System.Collections.IDictionary]$Arguments)
{
    $recorded = [ordered]@{}
    foreach ($key in $Arguments.Keys) {
        $value = $Arguments[$key]
        if ($value -is [System.Management.Automation.SwitchParameter]) { $recorded[$key] = $value.IsPresent }
        elseif ($value -is [array]) { $recorded[$key] = @($value | ForEach-Object { [string]$_ }) }
        elseif ($value -is [bool]) { $recorded[$key] = $value }
        else { $recorded[$key] = [string]$value }
    }
    $line = ConvertTo-Json -InputObject ([ordered]@{ command = $Command; arguments = $recorded }) -Compress -Depth 4
    [System.IO.File]::AppendAllText([System.IO.Path]::Combine($script:standInFolder, 'calls.jsonl'), $line + "`n",
        [System.Text.UTF8Encoding]::new($false))
}

Export-ModuleMember -Function Add-StandInCall
