// import_commit.h: the last steps of an import, once every new file is computed: the checks of each file before the
// first write, the backup of every file that changes, the replaces, and putting back what was replaced when a
// replace fails, so that an import changes all of its files or none.
#pragma once

#include "configuration_transfer.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace import_commit {

using configuration_transfer::FileProblem;
using configuration_transfer::TransferReport;

// One product file whose bytes the import changes.
struct PlannedFile
{
    std::string path;     // root folder + relative path, as the report names it
    std::string original; // its bytes as they are
    std::string bytes;    // its bytes as the import leaves them
};

// Adds to problems what keeps path from being replaced safely (platform::replaceProblem). Writes nothing.
void checkTarget(const std::string& path, std::vector<FileProblem>& problems);

// The message of an import that found problems before its first write: "nothing was changed: " and each file with
// its reason.
std::string refusalText(const std::vector<FileProblem>& problems);

// Where the backup of the files goes, and what its manifest names (import_backup::Backup).
struct BackupTarget
{
    std::string folder;
    std::string root;
    std::string version;
};

// In one line, what an import that a stop request ends has done.
std::string interruptedText(const std::vector<std::string>& replaced, std::size_t planned,
                            const std::string& backup_folder);

// Takes the backup of every file, when one is asked for, each copy flushed, then replaces the files in order, each
// whole (report.written_files, report.backed_up_files). A backup that cannot be taken raises BackupError before any
// product file changes, and what the backup had made is gone again. A stop asked for ends it between two files
// (platform::Interrupted); before the first replace it also takes back the backup. A replace that fails puts the
// files replaced before back from their originals and raises ImportRefused (rolled_back, the backup gone); only when
// putting one back fails too does the failure itself go on, with report.written_files naming the files left changed,
// which the backup holds.
void write(const std::vector<PlannedFile>& files, const std::optional<BackupTarget>& target, TransferReport& report);

} // namespace import_commit
