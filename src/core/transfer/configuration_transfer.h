// configuration_transfer.h: export (product files -> configurations.xml) and import (configurations.xml -> product
// files), with the report of what each did and the preview of an import.
#pragma once

#include "application.h"
#include "configuration_parameter_manager.h"
#include "platform_error.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace configuration_transfer {

using configuration_parameter_manager::Warning;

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
    // import with a backup: the files it holds, relative to the root folder, as its manifest lists them.
    std::vector<std::string> backed_up_files;
};

// One reason why an import cannot go ahead: the product file (root folder + relative path) or the configuration's
// file name it concerns, and the reason in words about that file.
struct FileProblem
{
    std::string path;
    std::string reason;
    bool operator==(const FileProblem&) const = default;
};

// An import that changed no product file: the checks made before the first write found problems, or a replace failed
// part-way and every file already replaced was put back (rolled_back).
struct ImportRefused : platform::Error
{
    ImportRefused(const std::string& message, std::vector<FileProblem> found, bool put_back = false)
        : platform::Error(message), problems(std::move(found)), rolled_back(put_back)
    {
    }
    std::vector<FileProblem> problems;
    bool rolled_back = false;
};

// Reads every catalogued parameter out of the export installation into configurations.xml; returns the summary.
std::string exportConfigurations(const application::Application& app);
// A given root folder or version stands for the stored export one in this run (trimmed), without being stored.
TransferReport exportConfigurationsReport(const application::Application& app,
                                          const std::optional<std::string>& root = std::nullopt,
                                          const std::optional<std::string>& version = std::nullopt);
// Writes the values of configurations.xml into the import installation's files; returns the summary.
std::string importConfigurations(const application::Application& app);
// The same with a backup in backup_folder (import_backup.h) of each file before it is replaced. Throws
// import_backup::BackupError before anything is logged or written when the folder is not new or empty or cannot be
// created, and, ending the import there, before a file is replaced whose backup cannot be written.
std::string importConfigurations(const application::Application& app, const std::string& backup_folder);
TransferReport importConfigurationsReport(const application::Application& app,
                                          const std::optional<std::string>& backup_folder = std::nullopt);
// The same, filling report as the import goes: when it raises, report lists the files written before the failure
// (written_files), which the backup, when one was taken, holds. A given root folder or version stands for the stored
// import one in this run, as in previewImport, without being stored.
void importConfigurationsInto(const application::Application& app, TransferReport& report,
                              const std::optional<std::string>& backup_folder = std::nullopt,
                              const std::optional<std::string>& root = std::nullopt,
                              const std::optional<std::string>& version = std::nullopt);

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
ImportPreview previewImport(const application::Application& app, const std::optional<std::string>& root = std::nullopt,
                            const std::optional<std::string>& version = std::nullopt);

} // namespace configuration_transfer
