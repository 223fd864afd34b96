// configuration_parameter_manager.h: the transfer settings in configurations.xml (root folders and versions) and the
// warnings that they, export and import log (configuration_transfer.h).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace configuration_parameter_manager {

// The four transfer settings, each trimmed of white space ("" where missing).
struct TransferSettings
{
    std::string root_folderpath_export;
    std::string root_folderpath_import;
    std::string TRV_version_export;
    std::string TRV_version_import;
};

// The kinds of warning that the transfer settings, export and import log. Their names (warningKindName) are part of
// the command's machine-readable output and stay as they are.
enum class WarningKind {
    VersionMissing,   // no export or import version stored
    SettingNotStored, // a transfer setting could not be written into configurations.xml
    NotInVersion,     // export: the parameter does not exist in the version
    FileUnreadable,   // a product file could not be read
    NoMatch,          // a pattern found nothing in a file
    MultipleMatches,  // a pattern matched more than once in a file
    DifferentValues,  // export: the files of a parameter hold different values
    NoValue,          // export: no value could be stored for a parameter
    NotWritten,       // import: the values would make a JSON or XML file invalid, so it is not written
};
const char* warningKindName(WarningKind kind);

// One warning entry as logged: its kind, the parameter and the file (root folder + relative path) it concerns, ""
// where it concerns none, its text exactly as written to the log (without the time stamp), and whether the summary's
// count includes it.
struct Warning
{
    WarningKind kind;
    std::string parameter;
    std::string file;
    std::string text;
    bool counted;
};

// Reads configurations.xml once and logs nothing.
TransferSettings readTransferSettings();
// The warnings that readTRVVersions logs for settings without a version, export first.
std::vector<std::string> missingVersionWarnings(const TransferSettings& settings);

// (export root folder, import root folder), trimmed of white space; "" where missing. Logs nothing.
std::pair<std::string, std::string> readRootFolderpaths();
// (export version, import version), trimmed; a missing one gives "" and a warning entry, export first.
std::pair<std::string, std::string> readTRVVersions();

// The settings to store: each given one replaces the text of its element, an absent one stays as it is.
struct TransferSettingsUpdate
{
    std::optional<std::string> root_folderpath_export;
    std::optional<std::string> root_folderpath_import;
    std::optional<std::string> TRV_version_export;
    std::optional<std::string> TRV_version_import;
};
// Stores the given settings in one parse and one rewrite of configurations.xml, with the warnings and the written
// bytes of writeRootFolderpaths followed by writeTRVVersions: a failure leaves the file as it was. The warnings it
// logs are also appended to *warnings when it is given.
void writeTransferSettings(const TransferSettingsUpdate& settings, std::vector<Warning>* warnings = nullptr);

// Replace the texts of the given settings (absent ones stay) and rewrite configurations.xml whole.
void writeRootFolderpaths(const std::optional<std::string>& root_folderpath_export = std::nullopt,
                          const std::optional<std::string>& root_folderpath_import = std::nullopt);
void writeTRVVersions(const std::optional<std::string>& TRV_version_export = std::nullopt,
                      const std::optional<std::string>& TRV_version_import = std::nullopt);

} // namespace configuration_parameter_manager
