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
// bytes of writeRootFolderpaths followed by writeTRVVersions: a failure leaves the file as it was.
void writeTransferSettings(const TransferSettingsUpdate& settings);

// Replace the texts of the given settings (absent ones stay) and rewrite configurations.xml whole.
void writeRootFolderpaths(const std::optional<std::string>& root_folderpath_export = std::nullopt,
                          const std::optional<std::string>& root_folderpath_import = std::nullopt);
void writeTRVVersions(const std::optional<std::string>& TRV_version_export = std::nullopt,
                      const std::optional<std::string>& TRV_version_import = std::nullopt);

// Reads every catalogued parameter out of the export installation into configurations.xml; returns the summary.
std::string exportConfigurations();
// Writes the values of configurations.xml into the import installation's files; returns the summary.
std::string importConfigurations();
// The same with a backup in backup_folder (import_backup.h) of each file before it is replaced. Throws
// import_backup::BackupError before anything is logged or written when the folder is not new or empty or cannot be
// created, and, ending the import there, before a file is replaced whose backup cannot be written.
std::string importConfigurations(const std::string& backup_folder);

// One product file that an import would change: its path as root folder + relative path (as the first pair naming
// it gives it), its text as first read and as the import would leave it, both with "\n" line ends.
struct FileChange
{
    std::string path;
    std::string before;
    std::string after;
};
struct ImportPreview
{
    std::vector<FileChange> changes;   // files whose text would change, in the order they are first read
    std::vector<std::string> warnings; // the entries an import would log, in order, without time stamps or banner
    std::string summary;               // what importConfigurations would return
};
// Computes everything an import would do, in memory: writes no product file, no log entry, no configurations.xml.
// Raises what an import raises, except the failure to write a product file. A given root folder or version stands
// for the stored import one, as if it had been saved first (and read back trimmed).
ImportPreview previewImport(const std::optional<std::string>& root = std::nullopt,
                            const std::optional<std::string>& version = std::nullopt);

} // namespace configuration_parameter_manager
