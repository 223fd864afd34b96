// restore_command.cpp: the restore command of tarvik-installer-cli: puts back the files that an import with
// --backup changed.
#include "cli_options.h"
#include "commands.h"

#include "import_backup.h"
#include "line_ends.h"
#include "platform.h"
#include "unified_diff.h"

#include <exception>
#include <iostream>

namespace {

const std::string RESTORE_USAGE = R"(usage: tarvik-installer-cli restore FOLDER [--dry-run] [--force]

Puts back every file that an import with --backup FOLDER changed, as it was before the import, byte for byte. A file
that holds something else than what the import wrote (someone changed it since) is not restored but listed, and the
command exits with 3. A file that holds its original already is left alone, so restoring twice is harmless.
Needs no application folder: the backup names the installation's root folder.

options:
  --dry-run   change nothing: print a unified diff of each file that would be restored
  --force     restore also the files that were changed since the import
  -h, --help  show this help

Exit codes: 0 done, 1 failed (a missing or damaged backup restores nothing), 2 wrong usage, 3 files changed since
the import were left as they are.
)";

} // namespace

int runRestoreCommand(const std::vector<std::string>& args)
{
    // FOLDER is the one argument that is not an option.
    std::vector<std::string> folders;
    std::vector<std::string> options_only;
    for (const std::string& arg : args)
        (arg.empty() || arg.front() != '-' ? folders : options_only).push_back(arg);
    const CommandOptions options = parseCommandOptions(options_only, {}, {"dry-run", "force"});
    if (options.help) {
        std::cout << RESTORE_USAGE;
        return 0;
    }
    if (!options.error.empty()) return usageError(options.error, RESTORE_USAGE);
    if (folders.size() != 1 || folders.front().empty())
        return usageError(folders.empty() ? "the backup FOLDER is missing" : "give one backup FOLDER", RESTORE_USAGE);
    const bool dry_run = options.flag("dry-run");
    const bool force = options.flag("force");

    try {
        // Read and checked whole before anything is written: a damaged backup restores nothing.
        const import_backup::BackupContent backup = import_backup::readBackup(folders.front());
        std::cout << "Backup of " << backup.root << " (version " << backup.version << ", " << backup.time
                  << "): " << backup.files.size() << " files\n";
        std::size_t restored = 0;
        std::size_t already = 0;
        std::size_t refused = 0;
        for (const import_backup::BackedUpFile& file : backup.files) {
            if (file.state == import_backup::FileState::Original) {
                ++already;
            } else if (file.state == import_backup::FileState::ChangedSince && !force) {
                ++refused;
                std::cout << "Changed since the import, not restored: " << file.path << "\n";
            } else if (dry_run) {
                ++restored;
                std::cout << unified_diff::unifiedDiff(platform::normaliseLineEnds(file.current),
                                                       platform::normaliseLineEnds(file.original), file.path,
                                                       file.path);
            } else {
                import_backup::restoreFile(file);
                ++restored;
                std::cout << "Restored: " << file.path << "\n";
            }
        }
        std::cout << (dry_run ? "Dry run: " : "Restore completed: ") << restored
                  << (dry_run ? " would be restored, " : " restored, ") << already << " already as before the import, "
                  << refused << " changed since the import" << (refused ? " (not restored; --force restores them)" : "")
                  << ".\n";
        return refused ? 3 : 0;
    } catch (const std::exception& error) {
        std::cout.flush();
        std::cerr << "error: " << error.what() << "\n";
        return 1;
    }
}
