// configuration_parameter_manager.h: the transfer settings in configurations.xml, export and import.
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

// What an export or import did: the summary it returns, the root folder and version it used, the number of counted
// warnings and every warning it logged, in order.
struct TransferReport
{
    std::string summary;
    std::string root;
    std::string version;
    int warning_count = 0;
    std::vector<Warning> warnings;
    std::vector<std::string> missing_parameters; // export: the parameters absent in the version, in catalogue order
    // import: the product files it wrote, and those it withheld because the values would make them invalid (each as
    // root folder + relative path, in the order they were first read).
    std::vector<std::string> written_files;
    std::vector<std::string> withheld_files;
};

// Reads every catalogued parameter out of the export installation into configurations.xml; returns the summary.
std::string exportConfigurations();
TransferReport exportConfigurationsReport();
// Writes the values of configurations.xml into the import installation's files; returns the summary.
std::string importConfigurations();
// The same with a backup in backup_folder (import_backup.h) of each file before it is replaced. Throws
// import_backup::BackupError before anything is logged or written when the folder is not new or empty or cannot be
// created, and, ending the import there, before a file is replaced whose backup cannot be written.
std::string importConfigurations(const std::string& backup_folder);
TransferReport importConfigurationsReport(const std::optional<std::string>& backup_folder = std::nullopt);
// The same, filling report as the import goes: when it raises, report lists the files written before the failure
// (written_files), which the backup, when one was taken, holds.
void importConfigurationsInto(TransferReport& report, const std::optional<std::string>& backup_folder = std::nullopt);

// One product file that an import would change: its path as root folder + relative path (as the first pair naming
// it gives it), its text as first read and as the import would leave it, both with "\n" line ends.
struct FileChange
{
    std::string path;
    std::string before;
    std::string after;
};
struct ImportPreview : TransferReport
{
    // TransferReport: the summary importConfigurations would return and the warnings it would log, in order.
    std::vector<FileChange> changes; // files whose text would change, in the order they are first read
};
// Computes everything an import would do, in memory: writes no product file, no log entry, no configurations.xml.
// Raises what an import raises, except the failure to write a product file. A given root folder or version stands
// for the stored import one, as if it had been saved first (and read back trimmed).
ImportPreview previewImport(const std::optional<std::string>& root = std::nullopt,
                            const std::optional<std::string>& version = std::nullopt);

} // namespace configuration_parameter_manager
