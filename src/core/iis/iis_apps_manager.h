// iis_apps_manager.h: the IIS set-up: the generated PowerShell script, its elevated run and the IIS application
// names of configurations.xml.
#pragma once

#include "process_util.h"

#include <cstddef>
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
std::vector<std::pair<std::string, std::string>> readIISAppNames();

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

// Writes powershell_scripts/IIS_Apps_create.ps1, runs it elevated through powershell.exe in the current folder (the
// application folder), reads and then empties powershell_scripts/redirect_output.txt, logs the exit code and the
// output and returns (exit code, script output). Throws std::invalid_argument for fewer than three names (before
// anything is written or started), platform::FileError when the script cannot be written and
// platform::ProcessError when powershell.exe cannot be started (which is logged first). With `stop`, stop->stop()
// ends powershell.exe and what it started; the stop is logged and platform::ProcessStopped thrown.
std::pair<int, std::string> CreateIIsApps(const std::vector<std::string>& IIS_app_name_list,
                                          const std::string& import_filepath, const std::string& Site_name,
                                          const std::string& AppPool_name, process_util::StopSignal* stop = nullptr);

} // namespace iis_apps_manager
