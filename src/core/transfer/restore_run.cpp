// restore_run.cpp: the restore of a backup, decided whole and then written file by file.
#include "restore_run.h"

#include "operation_lock.h"
#include "platform.h"
#include "platform_files.h"
#include "platform_interrupt.h"
#include "text_util.h"
#include "transfer_log.h"

#include <filesystem>

namespace restore_run {
namespace {

// The count and the list both come from the files already restored, so after 2 of 5 the message
// names those 2.
std::string interruptedText(const std::vector<std::string>& restored, std::size_t files)
{
    if (restored.empty()) return "restore interrupted before any file was restored: nothing was changed";
    return "restore interrupted after restoring " + std::to_string(restored.size()) + " of " + std::to_string(files) +
           " files (" + text_util::join(restored) + "); the others are as they were";
}

Action decide(const import_backup::BackedUpFile& file, bool force)
{
    // The error_code overload does not throw; a folder that cannot be examined counts as missing.
    // This test comes first, so force cannot turn a file without its folder into an overwrite.
    std::error_code error;
    if (!std::filesystem::is_directory(platform::fsPath(file.path).parent_path(), error)) return Action::FolderMissing;
    if (file.state == import_backup::FileState::Original) return Action::Already;
    // A file that is gone also has this state, so bringing it back needs force as well.
    if (file.state == import_backup::FileState::ChangedSince) return force ? Action::Overwrite : Action::Refuse;
    return Action::Restore;
}

void count(RestoreCounts& counts, Action action)
{
    switch (action) {
    case Action::Restore:
        ++counts.restore;
        break;
    case Action::Overwrite:
        ++counts.overwrite;
        break;
    case Action::Already:
        ++counts.already;
        break;
    case Action::Refuse:
        ++counts.refused;
        break;
    case Action::FolderMissing:
        ++counts.folder_missing;
        break;
    case Action::NotRestored:
        ++counts.not_restored;
        break;
    }
}

// Decides every file; a refused restore writes nothing, so the files it would have restored are not (a dry run
// still shows them as it would restore them).
RestorePlan plan(const RestoreRequest& request, bool dry_run)
{
    RestorePlan result;
    result.backup = import_backup::readBackup(request.folder, request.root);
    // A root given in the request wins over the one the manifest names, as it does for the file
    // paths in readBackup.
    result.files_root = request.root ? *request.root : result.backup.root;
    for (const import_backup::BackedUpFile& file : result.backup.files) {
        const Action action = decide(file, request.force);
        // One refused file refuses the whole restore, which is known only after the last file;
        // hence the second loop for adjusting and counting.
        result.refused = result.refused || action == Action::Refuse;
        result.files.push_back({file, action, {}, false});
    }
    for (PlannedFile& planned : result.files) {
        // For files decided as Restore, Refuse and Already, a real run ends with not_restored 1,
        // refused 1, already 1, while a dry run keeps restore 1. Overwrite needs no such change:
        // it requires force, and with force nothing is refused.
        if (result.refused && !dry_run && planned.action == Action::Restore) planned.action = Action::NotRestored;
        count(result.counts, planned.action);
    }
    return result;
}

// Every file that the restore writes must take its original whole: one that is read-only (or cannot be replaced
// otherwise) keeps the restore from writing any.
void requireReplaceable(const RestorePlan& plan)
{
    std::string problems;
    for (const PlannedFile& planned : plan.files) {
        // Only files about to be written are checked, and a file that is gone has nothing to be
        // replaced. All problems are gathered before throwing, so the user sees them in one go.
        const bool writes = planned.action == Action::Restore || planned.action == Action::Overwrite;
        const std::string problem =
            writes && planned.file.exists ? platform::replaceProblem(planned.file.path) : std::string();
        if (!problem.empty()) problems += "\n  " + planned.file.path + ": " + problem;
    }
    if (!problems.empty())
        throw platform::FileError("nothing was restored, since files cannot be replaced:" + problems);
}

} // namespace

const char* actionName(Action action, bool dry_run)
{
    // The dry run changes the wording only of the two actions that write; the others describe a
    // state that is the same either way.
    switch (action) {
    case Action::Restore:
        return dry_run ? "would-restore" : "restored";
    case Action::Overwrite:
        return dry_run ? "would-overwrite" : "overwritten";
    case Action::Already:
        return "as-before-import";
    case Action::Refuse:
        return "changed-since-import";
    case Action::FolderMissing:
        return "folder-missing";
    case Action::NotRestored:
        return "not-restored";
    }
    return "";
}

std::vector<std::string> RestorePlan::donePaths() const
{
    // Filled from the done flags, so during a run it holds just the files whose restore has
    // returned, in manifest order.
    std::vector<std::string> done;
    for (const PlannedFile& planned : files) {
        if (planned.done) done.push_back(planned.file.path);
    }
    return done;
}

RestorePlan planRestore(const RestoreRequest& request)
{
    // Plans as a dry run, taking no lock and leaving Restore actions visible even when another
    // file is refused.
    return plan(request, true);
}

namespace {

RestoreReport restoreRun(const RestoreRequest& request, transfer_log::Trail& trail)
{
    operation_lock::Locks locks(request.lock_wait, request.lock_notice); // held until the run ends
    RestoreReport report;
    // Read first to know the installation; its files are compared again under the lock.
    const import_backup::BackupContent first = import_backup::readBackup(request.folder, request.root);
    // The lock needs the root folder, which may be known only from the manifest; that is why the
    // backup is read once before it and again by plan() after it.
    locks.lockInstallation(request.root ? *request.root : first.root);
    report.plan = plan(request, false);
    report.lock_wait = locks.waited();
    // Written after planning because the version, time and root folder come from the plan.
    trail.started("backup folder " + transfer_log::trailFolder(request.folder) + " (version " +
                  text_util::showUnprintable(report.plan.backup.version) + ", " + report.plan.backup.time +
                  "), root folder " + transfer_log::trailFolder(report.plan.files_root) +
                  (request.force ? ", forced" : ""));
    if (request.interruptible) platform::catchInterrupts();
    // Returned as a normal report with no file done, not thrown; endTrail records it as refused.
    if (report.plan.refused || report.plan.foldersMissing()) return report;
    // Must come before the loop, so that one read-only file stops the restore while nothing has
    // been written yet.
    requireReplaceable(report.plan);
    std::string kept_folder; // this restore's own below overwritten/, made for its first overwritten file
    try {
        for (PlannedFile& planned : report.plan.files) {
            if (planned.action != Action::Restore && planned.action != Action::Overwrite) continue;
            platform::checkInterrupt(interruptedText(report.plan.donePaths(), report.plan.files.size()));
            // A forced file that is gone has no current bytes to keep. The numbered folder is
            // claimed at the first file that needs it, so a restore that overwrites nothing leaves
            // no empty one.
            if (planned.action == Action::Overwrite && planned.file.exists) {
                if (kept_folder.empty()) kept_folder = import_backup::newOverwrittenFolder(request.folder);
                // Kept before the original goes back: if keeping throws, the file still has its
                // current bytes.
                planned.kept = import_backup::keepOverwritten(kept_folder, planned.file);
            }
            import_backup::restoreFile(planned.file);
            // Set only after restoreFile returns, so a file that failed is not reported as
            // restored.
            planned.done = true;
        }
    } catch (const platform::Interrupted&) {
        // Passes unchanged, so a stop is not wrapped as RestoreFailed; files restored so far stay
        // restored.
        throw;
    } catch (const std::exception& failure) {
        // With nothing restored the plain failure says enough. Otherwise the report travels inside
        // RestoreFailed, because the finished files are not undone and the caller must learn which
        // they are.
        if (report.plan.donePaths().empty()) throw;
        throw RestoreFailed(failure.what(), std::move(report));
    }
    return report;
}

std::vector<std::string> pathsWith(const RestorePlan& plan, Action action)
{
    std::vector<std::string> paths;
    for (const PlannedFile& planned : plan.files)
        if (planned.action == action) paths.push_back(planned.file.path);
    return paths;
}

// How the trail says that a run ended: what it restored, or why it wrote nothing.
void endTrail(transfer_log::Trail& trail, const RestorePlan& plan)
{
    // Tested before the missing folders, so a plan with both is logged by its changed files.
    if (plan.refused) {
        trail.end("refused", "nothing was written: " + transfer_log::filesText(pathsWith(plan, Action::Refuse), "file",
                                                                               "files", "changed since the import"));
        return;
    }
    if (plan.foldersMissing()) {
        trail.end("refused",
                  "nothing was written: " + transfer_log::filesText(pathsWith(plan, Action::FolderMissing), "file",
                                                                    "files", "without its folder in the installation"));
        return;
    }
    // Reached only by a run that was neither refused nor short of a folder; when every file was
    // already original, the restored list is empty.
    std::string text = transfer_log::filesText(plan.donePaths(), "file", "files", "restored");
    std::vector<std::string> kept;
    for (const PlannedFile& planned : plan.files)
        if (!planned.kept.empty()) kept.push_back(planned.kept);
    if (!kept.empty()) text += "; " + transfer_log::filesText(kept, "file", "files", "kept as they were");
    trail.end("ended", text + "; " + std::to_string(plan.counts.already) + " already as before the import");
}

} // namespace

RestoreReport runRestore(const application::Application& app, const RestoreRequest& request)
{
    // Created outside the try so that the handlers can still write the closing entry.
    transfer_log::Trail trail(app, "Restore");
    try {
        RestoreReport report = restoreRun(request, trail);
        endTrail(trail, report.plan);
        return report;
    } catch (const RestoreFailed& failed) {
        // This handler must precede the general one, as only RestoreFailed carries the report that
        // names the files restored before the failure.
        trail.end("failed",
                  std::string(failed.what()) + "; " +
                      transfer_log::filesText(failed.report.plan.donePaths(), "file", "files", "restored before it"));
        throw;
    } catch (const std::exception& failure) {
        // Covers the rest, including a backup that could not be read, where started() was not
        // reached.
        trail.endWith(failure);
        throw;
    }
}

} // namespace restore_run
