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
    // import: the product files it wrote (each as root folder + relative path, in the order they were first read).
    std::vector<std::string> written_files;
    // import with a backup: the files it holds, relative to the root folder, as its manifest lists them.
    std::vector<std::string> backed_up_files;
    // import: the parameters whose values secret references give; their values are shown nowhere (as those of
    // sensitive parameters), whatever their names.
    std::vector<std::string> referenced_parameters;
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
// Writes the values of configurations.xml into the import installation's files, all of them or none; returns the
// summary. Every new file is computed and every file that changes is checked (a regular file, not read-only, in a
// folder that takes the temporary file, still valid JSON or XML where it was) before the first is replaced: any
// problem raises ImportRefused, and nothing is written. A replace that fails puts back the files replaced before it
// and raises ImportRefused (rolled_back); only when that fails too does the failure itself go on, with the files left
// changed in written_files. Failures of configurations.xml, of the catalogue's patterns and a stop asked for
// (platform::Interrupted) before the first replace also leave every product file as it was. Every secret reference
// of the values to write is resolved first: one that cannot be ends the import with ImportRefused before any file is
// read, with a FileProblem for configurations.xml per reference, naming the parameter and the reference.
std::string importConfigurations(const application::Application& app);
// The same with a backup in backup_folder (import_backup.h) of every file that changes, taken and flushed before the
// first is replaced; an import that changes nothing leaves no backup (a folder given empty stays empty). Throws
// import_backup::BackupError when the folder is not new or empty or a copy cannot be written, and then no product
// file has changed and the backup made so far is gone.
std::string importConfigurations(const application::Application& app, const std::string& backup_folder);
TransferReport importConfigurationsReport(const application::Application& app,
                                          const std::optional<std::string>& backup_folder = std::nullopt);
// The same, filling report as the import goes: when it raises, report lists the files left changed (written_files),
// which the backup, when one was taken, holds. A given root folder or version stands for the stored import one in
// this run, as in previewImport, without being stored.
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
    // The values of sensitive parameters would make the file invalid, so where they stand in `after` cannot be told
    // by their patterns: what is shown of the file holds none of its changed lines.
    bool changes_hidden = false;
};
struct ImportPreview : TransferReport
{
    // TransferReport: the summary importConfigurations would return and the warnings it would log, in order.
    std::vector<FileChange> changes;         // files whose text would change, in the order they are first read
    std::vector<std::string> files_to_write; // those whose bytes the import would replace (line ends included)
    std::vector<FileProblem> problems;       // what would make the import refuse, as ImportRefused would list it
};
// Computes everything an import would do, in memory, and checks the files as the import checks them: writes no
// product file, no log entry, no configurations.xml. Raises what an import raises before its checks; the problems
// that the import would refuse for are in the preview. A given root folder or version stands for the stored import
// one, as if it had been saved first (and read back trimmed).
ImportPreview previewImport(const application::Application& app, const std::optional<std::string>& root = std::nullopt,
                            const std::optional<std::string>& version = std::nullopt);

} // namespace configuration_transfer
