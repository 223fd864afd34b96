// configuration_parameter_manager.h: the transfer settings in configurations.xml, export and import.
#pragma once

#include <optional>
#include <string>
#include <utility>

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

} // namespace configuration_parameter_manager
