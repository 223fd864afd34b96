// configuration_parameter_manager.h: the transfer settings in configurations.xml, export and import.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace configuration_parameter_manager {

// (export root folder, import root folder), trimmed of white space; "" where missing. Logs nothing.
std::pair<std::string, std::string> readRootFolderpaths();
// (export version, import version), trimmed; a missing one gives "" and a warning entry, export first.
std::pair<std::string, std::string> readTRVVersions();

// Replace the texts of the given settings (absent ones stay) and rewrite configurations.xml whole.
void writeRootFolderpaths(const std::optional<std::string>& root_folderpath_export = std::nullopt,
                          const std::optional<std::string>& root_folderpath_import = std::nullopt);
void writeTRVVersions(const std::optional<std::string>& TRV_version_export = std::nullopt,
                      const std::optional<std::string>& TRV_version_import = std::nullopt);

// Reads every catalogued parameter out of the export installation into configurations.xml; returns the summary.
std::string exportConfigurations();
// Writes the values of configurations.xml into the import installation's files; returns the summary.
std::string importConfigurations();

// One product file that an import would rewrite: root folder + relative path, and its text before and after, with
// "\n" line ends.
struct FileChange
{
    std::string path;
    std::string before;
    std::string after;
};
struct ImportPreview
{
    std::vector<FileChange> changes;
    std::vector<std::string> warnings;
    std::string summary;
};
// Everything an import would do, in memory; writes no product file, no log entry and no configurations.xml. A given
// root folder or version is used instead of the stored one.
ImportPreview previewImport(std::optional<std::string> root = {}, std::optional<std::string> version = {});

} // namespace configuration_parameter_manager
