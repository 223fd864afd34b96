// iis_apps_manager.h: the IIS set-up: the generated PowerShell script, its elevated run and the IIS application
// names of configurations.xml.
#pragma once

#include "platform_error.h"

#include "application.h"
#include "process_util.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace iis_apps_manager {

// The physical paths' sub-folders below the root folder, in the order web API, web app, report templates.
inline constexpr const char* WEB_API_SUBFOLDER = "\\Tarvik WebAPI";
inline constexpr const char* WEB_APP_SUBFOLDER = "\\Tarvik App";
inline constexpr const char* REPORT_TEMPLATES_SUBFOLDER = "\\Tarvik Report Templates";

// The set-up creates three IIS applications, named by the first three names of a list in the order web app, web API,
// report templates; a list with fewer names cannot be used.
inline constexpr std::size_t IIS_APP_COUNT = 3;
bool enoughIISAppNames(std::size_t count);

// The IIS applications of the "IIS-Applications" paragraph of configurations.xml, in document order, as
// (label, IIS application name): each child element's `name` attribute and its text, unchanged. Throws
// platform::FileError when the file cannot be parsed or has no such paragraph.
std::vector<std::pair<std::string, std::string>> readIISAppNames(const application::Application& app);

// A single-quoted PowerShell literal whose value is `value`: every character that PowerShell takes for a single
// quote (the ASCII one and U+2018 to U+201B) is doubled, so nothing in the value can end or expand it.
std::string powershellLiteral(std::string_view value);

// The text of the set-up script. Uses the first three names (web app, web API, report templates); every forward
// slash of the root folder becomes a backslash. Throws std::invalid_argument for fewer than three names.
std::string createScriptText(const std::vector<std::string>& IIS_app_name_list, const std::string& import_filepath,
                             const std::string& Site_name, const std::string& AppPool_name);

// The command that the elevated PowerShell runs: change into the application folder (a literal, never
// interpreted), run the script with its error stream merged into its output, write that output to the output file
// and end with the script's exit code.
std::string elevatedCommand(const std::string& app_folder);
// Base64 of the UTF-16LE form of a command, as powershell.exe's -EncodedCommand takes it.
std::string encodeCommand(std::string_view command);
// The two statements that the outer powershell.exe runs: start the elevated PowerShell with the encoded command,
// wait for it, and exit with its exit code.
std::string outerCommand(const std::string& app_folder);

// The exit codes with which the command of requestingCommand() tells why the script did not run: the elevation was
// refused, or the elevated PowerShell could not be started. The script itself exits with its error count, which its
// few calls cannot bring anywhere near these; they stay below 256, which is all of an exit code that some systems
// pass on.
inline constexpr int ELEVATION_REFUSED_EXIT_CODE = 250;
inline constexpr int ELEVATED_START_FAILED_EXIT_CODE = 251;
// The outer command of the headless set-up where the rights must be asked for: as outerCommand(), but a refused
// elevation and an elevated PowerShell that cannot start end it with the two exit codes above.
std::string requestingCommand(const std::string& app_folder);

// How the headless set-up came by its administrator rights: the process held them already (it runs the elevated
// command directly), or it asked Windows for them (Start-Process -Verb RunAs, with the consent prompt).
enum class Elevation {
    AlreadyHeld,
    Requested,
};
// "already-held" or "requested".
const char* elevationName(Elevation elevation);

// The elevation was refused: the consent prompt was declined, or there was no desktop to show it on.
struct ElevationRefused : platform::Error
{
    using platform::Error::Error;
};

struct IisSetUp
{
    int exit_code = 0;
    std::string script_output;
    Elevation elevation = Elevation::Requested;
};

// The IIS set-up for callers that may run unattended (the command, the module): as CreateIIsApps, but where this
// process already has administrator rights it runs the elevated command in powershell.exe directly (same script,
// same output file, same exit code) instead of asking for elevation, which needs a desktop. Throws as CreateIIsApps,
// and ElevationRefused when asked-for rights were refused, platform::ProcessError when powershell.exe, or the
// elevated one, could not be started (each logged first).
IisSetUp runIisSetUp(const application::Application& app, const std::vector<std::string>& IIS_app_name_list,
                     const std::string& import_filepath, const std::string& Site_name, const std::string& AppPool_name);

// Writes powershell_scripts/IIS_Apps_create.ps1 of the application folder, runs it elevated through powershell.exe
// in that folder, reads and then empties powershell_scripts/redirect_output.txt, logs the exit code and the
// output and returns (exit code, script output). Throws std::invalid_argument for fewer than three names (before
// anything is written or started), platform::FileError when the script cannot be written and
// platform::ProcessError when powershell.exe cannot be started (which is logged first). With `stop`, stop->stop()
// ends powershell.exe and what it started; the stop is logged and platform::ProcessStopped thrown.
std::pair<int, std::string> CreateIIsApps(const application::Application& app,
                                          const std::vector<std::string>& IIS_app_name_list,
                                          const std::string& import_filepath, const std::string& Site_name,
                                          const std::string& AppPool_name, process_util::StopSignal* stop = nullptr);

} // namespace iis_apps_manager
