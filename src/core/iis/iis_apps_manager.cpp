// iis_apps_manager.cpp: writes the IIS set-up script, runs it with administrator rights and reports its outcome.
#include "iis_apps_manager.h"

#include "app_data.h"
#include "detail/xml_util.h"
#include "installer_utils.h"
#include "platform.h"
#include "platform_files.h"
#include "platform_process.h"
#include "process_util.h"
#include "utf8_util.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

namespace iis_apps_manager {
namespace {

// The UTF-8 form of the characters that PowerShell takes for a single quote besides the ASCII one:
// U+2018 to U+201B are E2 80 98 to E2 80 9B.
bool isTypographicQuote(std::string_view text, std::size_t at)
{
    return at + 2 < text.size() && static_cast<unsigned char>(text[at]) == 0xE2 &&
           static_cast<unsigned char>(text[at + 1]) == 0x80 && static_cast<unsigned char>(text[at + 2]) >= 0x98 &&
           static_cast<unsigned char>(text[at + 2]) <= 0x9B;
}

// UTF-8 to UTF-16 code units; a malformed sequence becomes U+FFFD.
std::u16string utf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const utf8_util::Sequence sequence = utf8_util::decode(text, i);
        if (sequence.length == 0) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        char32_t cp = sequence.code_point;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += sequence.length;
    }
    return out;
}

std::string base64(std::string_view bytes)
{
    static constexpr char BASE64_DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k)
            group = (group << 8) | (k < count ? static_cast<unsigned char>(bytes[i + k]) : 0U);
        out += BASE64_DIGITS[(group >> 18) & 0x3F];
        out += BASE64_DIGITS[(group >> 12) & 0x3F];
        out += count > 1 ? BASE64_DIGITS[(group >> 6) & 0x3F] : '=';
        out += count > 2 ? BASE64_DIGITS[group & 0x3F] : '=';
    }
    return out;
}

} // namespace

bool enoughIISAppNames(std::size_t count)
{
    return count >= IIS_APP_COUNT;
}

std::vector<std::pair<std::string, std::string>> readIISAppNames(const application::Application& app)
{
    const auto doc = xml_util::parseXmlFile(app.configPath(), app_data::CONFIG_FILENAME);
    for (xmlNode* paragraph :
         xml_util::elementsAtPath(xmlDocGetRootElement(doc.get()), {"parameters", "priority", "p"})) {
        if (xml_util::attribute(paragraph, "name") != "IIS-Applications") continue;
        std::vector<std::pair<std::string, std::string>> names;
        for (const xmlNode* child : xml_util::childElements(paragraph))
            names.emplace_back(xml_util::attribute(child, "name"), xml_util::nodeText(child));
        return names;
    }
    throw platform::FileError(std::string(app_data::CONFIG_FILENAME) +
                              ": there is no \"IIS-Applications\" paragraph (a p element named "
                              "\"IIS-Applications\" under parameters/priority)");
}

std::string powershellLiteral(std::string_view value)
{
    std::string literal = "'";
    literal.reserve(value.size() + 2);
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\'') {
            literal += "''";
        } else if (isTypographicQuote(value, i)) {
            literal.append(value.substr(i, 3));
            literal.append(value.substr(i, 3));
            i += 2;
        } else {
            literal += value[i];
        }
    }
    literal += '\'';
    return literal;
}

// What the script does with the values set before it: check the site, create or update the AppPool and each IIS
// application, and say what it did.
const char* const SCRIPT_STEPS = R"ps($popup_message = ''

# The site must exist; its name is compared whole and without regard to case.
$sites = Get-Website
$site_exists = $false
foreach ($site in $sites) {
    if ($site.Name -eq $site_name) {
        $site_exists = $true
    }
}
if (-not $site_exists) {
    $popup_message = "The site $($site_name) does not exist. Please create the site first and try again.`n"
    Write-Output $popup_message
    exit 1
}

$app_pool_path = 'IIS:\AppPools\' + $app_pool_name
if (Test-Path -LiteralPath $app_pool_path) {
    $app_pool = Get-Item -LiteralPath $app_pool_path
    if (-not ($app_pool.enable32BitAppOnWin64 -eq $true -and $app_pool.managedPipelineMode -eq 'Integrated')) {
        Set-ItemProperty -LiteralPath $app_pool_path -Name enable32BitAppOnWin64 -Value $true
        Set-ItemProperty -LiteralPath $app_pool_path -Name managedPipelineMode -Value 'Integrated'
        $popup_message += "The settings of the existing AppPool $($app_pool_name) have been updated.`n"
    }
}
else {
    # The name goes in whole as -Name: a -Path loses the blanks and dots at its end before the provider sees it.
    New-Item -Path 'IIS:\AppPools' -Name $app_pool_name -Force -ErrorVariable pool_errors | Out-Null
    Set-ItemProperty -LiteralPath $app_pool_path -Name enable32BitAppOnWin64 -Value $true -ErrorVariable +pool_errors
    Set-ItemProperty -LiteralPath $app_pool_path -Name managedPipelineMode -Value 'Integrated' -ErrorVariable +pool_errors
    # A failure is reported by its error record alone, never as a creation.
    if (-not $pool_errors) {
        $popup_message += "AppPool $($app_pool_name) created.`n"
    }
}

for ($i = 0; $i -lt $TRV_Apps.Count; $i++) {
    $app_name = $TRV_Apps[$i]
    $app_physical_path = $physical_path + $relative_physical_paths[$i]
    $app_site_path = 'IIS:\Sites\' + $site_name + '\' + $app_name
    $existing_app = Get-WebApplication -Name $app_name
    if ($existing_app) {
        # -Name alone finds the application in every site. Pool and path are judged on the one in the site: with
        # copies elsewhere, comparing all of them at once would filter the list instead of comparing one value.
        $site_app = Get-WebApplication -Site $site_name -Name $app_name
        if (-not $site_app) {
            $all_sites = @(Get-Website)
            for ($j = 0; $j -lt $all_sites.Count; $j++) {
                $other_site_name = $all_sites[$j].Name
                if (Get-WebApplication -Site $other_site_name -Name $app_name) {
                    Move-Item -LiteralPath ('IIS:\Sites\' + $other_site_name + '\' + $app_name) -Destination ('IIS:\Sites\' + $site_name)
                }
            }
            $popup_message += "Site of existing IIS App $($app_name) changed to $($site_name).`n"
            # A moved application keeps its pool and path; when the move failed, its error stands in the output.
            $site_app = Get-WebApplication -Site $site_name -Name $app_name
        }
        else {
            Write-Output "IIS App $($app_name) is already part of the correct site."
        }
        if ($site_app) {
            if ($site_app.ApplicationPool -ne $app_pool_name) {
                Set-ItemProperty -LiteralPath $app_site_path -Name applicationPool -Value $app_pool_name
                $popup_message += "AppPool of existing IIS App $($app_name) changed to $($app_pool_name).`n"
            }
            else {
                Write-Output "IIS App $($app_name) is already part of the correct AppPool."
            }
            if ($site_app.PhysicalPath -ne $app_physical_path) {
                Set-ItemProperty -LiteralPath $app_site_path -Name physicalPath -Value $app_physical_path
                $popup_message += "Physical path of existing IIS App $($app_name) changed to $($app_physical_path).`n"
            }
            else {
                Write-Output "Physical path of $($app_name) is already correct."
            }
        }
    }
    else {
        New-WebApplication -Name $app_name -Site $site_name -PhysicalPath $app_physical_path -ApplicationPool $app_pool_name -Force -ErrorVariable creation_errors | Out-Null
        if (-not $creation_errors) {
            $popup_message += "IIS App $($app_name) created.`n"
        }
    }
}

Write-Output $popup_message
exit $error.count
)ps";

std::string createScriptText(const std::vector<std::string>& IIS_app_name_list, const std::string& import_filepath,
                             const std::string& Site_name, const std::string& AppPool_name)
{
    if (!enoughIISAppNames(IIS_app_name_list.size())) {
        throw std::invalid_argument("The IIS set-up needs three IIS application names (web app, web API, report "
                                    "templates), but " +
                                    std::to_string(IIS_app_name_list.size()) +
                                    (IIS_app_name_list.size() == 1 ? " was" : " were") + " given.");
    }
    std::string root = import_filepath;
    std::replace(root.begin(), root.end(), '/', '\\');

    // Each value stands once, as a literal; everything below refers to it only through its variable, and a
    // variable expanded inside a double-quoted string is never evaluated again.
    std::string script = "Import-Module WebAdministration\n\n";
    script += "$physical_path = " + powershellLiteral(root) + "\n";
    script += "$TRV_App = " + powershellLiteral(IIS_app_name_list[0]) + "\n";
    script += "$TRV_Api = " + powershellLiteral(IIS_app_name_list[1]) + "\n";
    script += "$TRV_Report = " + powershellLiteral(IIS_app_name_list[2]) + "\n";
    script += "$site_name = " + powershellLiteral(Site_name) + "\n";
    script += "$app_pool_name = " + powershellLiteral(AppPool_name) + "\n\n";
    script += "$TRV_Apps = @($TRV_Api, $TRV_App, $TRV_Report)\n";
    script += "$relative_physical_paths = @(" + powershellLiteral(WEB_API_SUBFOLDER) + ", " +
              powershellLiteral(WEB_APP_SUBFOLDER) + ", " + powershellLiteral(REPORT_TEMPLATES_SUBFOLDER) + ")\n";
    script += SCRIPT_STEPS;
    return script;
}

std::string elevatedCommand(const std::string& app_folder)
{
    // The folder is a literal for -LiteralPath, so neither PowerShell's expansion nor its wildcards touch it; the
    // exit code of the script (its error count) is passed on, which the pipeline into Out-File would otherwise hide.
    // The code starts at 1, so a script that cannot be found or started never counts as a success; a folder that
    // cannot be entered stops the command (exit code 1) before anything runs. The script is called inside a block,
    // so that the error of a script that cannot be found goes to the output file too instead of the elevated
    // console, which closes at once.
    return "$LASTEXITCODE = 1; Set-Location -LiteralPath " + powershellLiteral(app_folder) +
           " -ErrorAction Stop; & { & " + app_data::PS_IISAPPS_CREATE_FILENAME +
           " } 2>&1 | Out-File -Encoding UTF8 -FilePath " + app_data::PS_TEMP_OUTPUT_FILENAME + "; exit $LASTEXITCODE";
}

std::string encodeCommand(std::string_view command)
{
    const std::u16string units = utf16(command);
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (const char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return base64(bytes);
}

std::string outerCommand(const std::string& app_folder)
{
    // The elevated command travels as Base64, which no quoting layer between here and the elevated process can
    // alter. A refused elevation stops with an error (exit code 1) instead of exiting with the code of no process.
    return "$process = Start-Process -ErrorAction Stop -Verb RunAs -PassThru -Wait powershell.exe -Args "
           "\"-ExecutionPolicy Bypass "
           "-noprofile -EncodedCommand " +
           encodeCommand(elevatedCommand(app_folder)) + "\"\nExit $process.ExitCode";
}

std::string requestingCommand(const std::string& app_folder)
{
    // Windows reports a declined consent prompt as ERROR_CANCELLED inside the error of Start-Process; its text is
    // the fallback for a wrapper that drops the inner exception.
    return "try { $process = Start-Process -ErrorAction Stop -Verb RunAs -PassThru -Wait powershell.exe -Args "
           "\"-ExecutionPolicy Bypass -noprofile -EncodedCommand " +
           encodeCommand(elevatedCommand(app_folder)) +
           "\" }\ncatch {\n"
           "    $refused = $_.Exception.Message -match 'canceled by the user'\n"
           "    for ($e = $_.Exception; $null -ne $e; $e = $e.InnerException) {\n"
           "        if ($e -is [System.ComponentModel.Win32Exception] -and $e.NativeErrorCode -eq 1223) { $refused = "
           "$true }\n"
           "    }\n"
           "    if ($refused) { Exit " +
           std::to_string(ELEVATION_REFUSED_EXIT_CODE) + " }\n    Exit " +
           std::to_string(ELEVATED_START_FAILED_EXIT_CODE) + "\n}\nExit $process.ExitCode";
}

const char* elevationName(Elevation elevation)
{
    return elevation == Elevation::AlreadyHeld ? "already-held" : "requested";
}

namespace {

// Writes the script of the run (replacing the previous one).
void writeScript(const application::Application& app, const std::vector<std::string>& IIS_app_name_list,
                 const std::string& import_filepath, const std::string& Site_name, const std::string& AppPool_name)
{
    const std::string script = createScriptText(IIS_app_name_list, import_filepath, Site_name, AppPool_name);
    // With a byte-order mark Windows PowerShell reads the script as UTF-8; without one it would read it in the
    // system's code page, where the bytes of a letter such as "Ò" (C3 92) turn into a quote (U+2019) and could end
    // a literal.
    installer_utils::writeStringToFile(app.path(app_data::PS_IISAPPS_CREATE_FILENAME), "\xEF\xBB\xBF" + script);
}

// Starts powershell.exe with the arguments and waits for its exit code; a failure to start it is logged and raised.
int runPowerShell(const application::Application& app, const std::vector<std::string>& arguments,
                  process_util::StopSignal* stop)
{
    try {
        return platform::runProcess("powershell.exe", arguments, stop);
    } catch (const platform::ProcessError& e) {
        app.log(std::string("IIS App creator: ") + e.what());
        throw;
    }
}

// Reads and then empties the output file, and logs the exit code and the output. A run that was stopped is logged
// as such (with what the script had written, if anything) and raised as platform::ProcessStopped.
std::string collectOutput(const application::Application& app, int exit_code, const process_util::StopSignal* stop)
{
    const std::string output_path = app.path(app_data::PS_TEMP_OUTPUT_FILENAME);
    const bool stopped = stop && stop->stopped();
    std::string script_output;
    // A PowerShell ended half-way may not have come to write the file: that is no anomaly of its own.
    const platform::ReadResult read = installer_utils::readTextFile(output_path, script_output);
    if (!read && !(stopped && read.status == platform::ReadStatus::Missing))
        app.log(installer_utils::unreadableFileWarning(app_data::PS_TEMP_OUTPUT_FILENAME));
    // Out-File -Encoding UTF8 starts the file with a byte-order mark; it is not part of what the script wrote.
    if (script_output.rfind("\xEF\xBB\xBF", 0) == 0) script_output.erase(0, 3);
    installer_utils::writeStringToFile(output_path, "");

    if (stopped) {
        const bool said_something = script_output.find_first_not_of(" \t\r\n") != std::string::npos;
        app.log(
            "IIS App creator: stopped by the user; PowerShell and the programs it started were ended before the "
            "IIS set-up finished." +
            (said_something ? " Script output so far: " + script_output : std::string(" The script wrote no output.")));
        throw platform::ProcessStopped(
            "It was stopped, and PowerShell and the programs it started were ended before the IIS set-up finished. "
            "IIS may be partly set up; \"Create / Update\" sets it up again.");
    }

    app.log("IIS App creator exit code: " + std::to_string(exit_code));
    app.log("IIS App creator script output: " + script_output);
    return script_output;
}

} // namespace

std::pair<int, std::string> CreateIIsApps(const application::Application& app,
                                          const std::vector<std::string>& IIS_app_name_list,
                                          const std::string& import_filepath, const std::string& Site_name,
                                          const std::string& AppPool_name, process_util::StopSignal* stop)
{
    writeScript(app, IIS_app_name_list, import_filepath, Site_name, AppPool_name);
    const std::string& app_folder = app.folder();
    const int exit_code =
        runPowerShell(app, {"-ExecutionPolicy", "Bypass", "-noprofile", "-c", outerCommand(app_folder)}, stop);
    return {exit_code, collectOutput(app, exit_code, stop)};
}

IisSetUp runIisSetUp(const application::Application& app, const std::vector<std::string>& IIS_app_name_list,
                     const std::string& import_filepath, const std::string& Site_name, const std::string& AppPool_name)
{
    writeScript(app, IIS_app_name_list, import_filepath, Site_name, AppPool_name);
    const std::string& app_folder = app.folder();
    IisSetUp run;
    if (platform::hasAdministratorRights()) {
        // The rights are there: no consent prompt, which a scheduled task, a service or a remote session cannot
        // show. The same command as the elevated process's, started directly.
        run.elevation = Elevation::AlreadyHeld;
        run.exit_code = runPowerShell(
            app,
            {"-ExecutionPolicy", "Bypass", "-noprofile", "-EncodedCommand", encodeCommand(elevatedCommand(app_folder))},
            nullptr);
    } else {
        run.elevation = Elevation::Requested;
        run.exit_code = runPowerShell(
            app, {"-ExecutionPolicy", "Bypass", "-noprofile", "-c", requestingCommand(app_folder)}, nullptr);
    }
    run.script_output = collectOutput(app, run.exit_code, nullptr);
    if (run.elevation == Elevation::Requested && run.exit_code == ELEVATION_REFUSED_EXIT_CODE) {
        const std::string message = "the elevation to administrator rights was refused (the consent prompt was "
                                    "declined or could not be shown, as in a session without a desktop); run it in "
                                    "a session that already has administrator rights";
        app.log("IIS App creator: " + message);
        throw ElevationRefused(message);
    }
    if (run.elevation == Elevation::Requested && run.exit_code == ELEVATED_START_FAILED_EXIT_CODE) {
        const std::string message = "powershell.exe could not be started with administrator rights (Start-Process "
                                    "-Verb RunAs failed)";
        app.log("IIS App creator: " + message);
        throw platform::ProcessError(message);
    }
    return run;
}

} // namespace iis_apps_manager
