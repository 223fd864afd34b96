// configuration_parameter_manager.h: the transfer settings in configurations.xml (root folders and versions).
#pragma once

#include "application.h"
#include "transfer_warnings.h"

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

using transfer_warnings::Warning;
using transfer_warnings::WarningKind;
using transfer_warnings::warningKindName;

// Reads configurations.xml once and logs nothing.
TransferSettings readTransferSettings(const application::Application& app);
// The warnings that readTRVVersions logs for settings without a version, export first.
std::vector<std::string> missingVersionWarnings(const TransferSettings& settings);

// (export root folder, import root folder), trimmed of white space; "" where missing. Logs nothing.
std::pair<std::string, std::string> readRootFolderpaths(const application::Application& app);
// (export version, import version), trimmed; a missing one gives "" and a warning entry, export first.
std::pair<std::string, std::string> readTRVVersions(const application::Application& app);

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
void writeTransferSettings(const application::Application& app, const TransferSettingsUpdate& settings,
                           std::vector<Warning>* warnings = nullptr);

// Replace the texts of the given settings (absent ones stay) and rewrite configurations.xml whole.
void writeRootFolderpaths(const application::Application& app,
                          const std::optional<std::string>& root_folderpath_export = std::nullopt,
                          const std::optional<std::string>& root_folderpath_import = std::nullopt);
void writeTRVVersions(const application::Application& app,
                      const std::optional<std::string>& TRV_version_export = std::nullopt,
                      const std::optional<std::string>& TRV_version_import = std::nullopt);

} // namespace configuration_parameter_manager
