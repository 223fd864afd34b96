// restore_run.h: putting back the files that an import with a backup changed, all or none: every file is decided
// before the first is written, under the installation's lock.
#pragma once

#include "application.h"
#include "import_backup.h"
#include "operation_lock.h"
#include "platform_error.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace restore_run {

struct RestoreRequest
{
    std::string folder;              // the backup folder
    std::optional<std::string> root; // the installation, when it was moved since the backup (else the backup's)
    bool force = false;              // restore also the files changed since the import, keeping them first
    bool interruptible = false;      // Ctrl-C and SIGTERM end the run between two files (platform::Interrupted)
    std::chrono::milliseconds lock_wait = operation_lock::WAIT_LIMIT;
    operation_lock::WaitNotice lock_notice; // told when the run begins to wait for the lock
};

// What a restore does, or would do, with one file.
enum class Action {
    Restore,       // holds what the import wrote: the original goes back
    Overwrite,     // changed since the import, and forced: kept in overwritten/, then restored
    Already,       // holds its original already
    Refuse,        // changed since the import, not forced: the restore writes nothing
    FolderMissing, // its folder is not in the installation: the restore writes nothing
    NotRestored,   // would be restored, but another file keeps the restore from writing anything
};

// The status names of the command's JSON: "restored" ("would-restore" for a dry run), "overwritten"
// ("would-overwrite"), "as-before-import", "changed-since-import", "folder-missing", "not-restored".
const char* actionName(Action action, bool dry_run);

struct PlannedFile
{
    import_backup::BackedUpFile file;
    Action action = Action::Restore;
    std::string kept; // where Overwrite kept the file as it was, once done
    bool done = false;
};

struct RestoreCounts
{
    std::size_t restore = 0;
    std::size_t overwrite = 0;
    std::size_t already = 0;
    std::size_t refused = 0;
    std::size_t folder_missing = 0;
    std::size_t not_restored = 0;
};

struct RestorePlan
{
    import_backup::BackupContent backup;
    std::string files_root;         // where the files are: the request's root, or the backup's
    std::vector<PlannedFile> files; // in the manifest's order
    RestoreCounts counts;
    bool refused = false; // a file changed since the import and no force: nothing is written

    [[nodiscard]] bool foldersMissing() const { return counts.folder_missing > 0; }
    // Files restored (or overwritten) so far.
    [[nodiscard]] std::vector<std::string> donePaths() const;
};

struct RestoreReport
{
    RestorePlan plan;
    std::chrono::milliseconds lock_wait{0};
};

// The restore failed after it had restored files: the message is the failure's, `report` says which are done.
struct RestoreFailed : platform::Error
{
    RestoreFailed(const std::string& message, RestoreReport done) : platform::Error(message), report(std::move(done)) {}
    RestoreReport report;
};

// Reads the backup and decides every file; writes nothing and takes no lock (a dry run). Throws
// import_backup::BackupError for a missing or damaged backup.
RestorePlan planRestore(const RestoreRequest& request);

// Decides every file again under the installation's lock and restores them, unless one is refused or a folder is
// missing (then nothing is written). Logs in app's log.txt where it began and how it ended (transfer_log::Trail);
// app needs no catalogue. Throws import_backup::BackupError, platform::FileError naming every file that cannot be
// replaced (read-only, say) before any is written, operation_lock::Busy, platform::Interrupted (between files), and
// RestoreFailed once a file is restored.
RestoreReport runRestore(const application::Application& app, const RestoreRequest& request);

} // namespace restore_run
