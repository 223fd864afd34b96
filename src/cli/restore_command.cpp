// restore_command.cpp: the restore command of tarvik-installer-cli: puts back the files that an import with
// --backup changed.
#include "cli_options.h"
#include "commands.h"
#include "json_output.h"

#include "app_data.h"
#include "import_backup.h"
#include "line_ends.h"
#include "operation_lock.h"
#include "platform.h"
#include "platform_interrupt.h"
#include "sensitive_values.h"
#include "text_util.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>

namespace {

const std::string RESTORE_USAGE =
    R"(usage: tarvik-installer-cli restore FOLDER [--root FOLDER] [--dry-run] [--force] [--json]

Puts back every file that an import with --backup FOLDER changed, as it was before the import, byte for byte, or
none: every file is checked before the first is written. A file that holds something else than what the import
wrote (someone changed it since) stops the restore, which then writes nothing, lists it and exits with 3; --force
restores it too, keeping it first in FOLDER/overwritten/ at its path. A file that holds its original already is
left alone, so restoring twice is harmless, and a restore that a failure (a full disk) stopped part-way is finished
by running it again. Needs no application folder: the backup names the installation's root folder.

options:
  --root FOLDER  restore into this installation instead of the root folder that the backup names (one that was
                 moved or renamed since): the files' paths below it are the backup's
  --dry-run      change nothing: print for each file what a restore would do, with the diff of each file that
                 would be restored or overwritten
  --force        restore also the files that were changed since the import, keeping each in FOLDER/overwritten/
  --json         print one JSON document instead of the text: the backup's root folder, version and time, each
                 file with its status (and its diff with --dry-run), the counts and the summary line
  -h, --help     show this help

Exit codes: 0 done, 1 failed (a missing or damaged backup, a folder of the installation that is missing: nothing
is restored), 2 wrong usage, 3 files changed since the import: nothing was restored.
)";

// The diffs mask the values of sensitive parameters where the catalogue tells them: when the command runs in an
// application folder. Elsewhere only the secrets that secret_masking finds by their keys are masked.
void loadCatalogueIfHere()
{
    try {
        app_data::initializeData();
    } catch (const std::exception&) {
        app_data::parameter_data_list.clear();
    }
}

std::string restoreInterrupted(const std::vector<std::string>& restored, std::size_t files)
{
    if (restored.empty()) return "restore interrupted before any file was restored: nothing was changed";
    return "restore interrupted after restoring " + std::to_string(restored.size()) + " of " + std::to_string(files) +
           " files (" + text_util::join(restored) + "); the others are as they were";
}

// What a restore does, or would do, with one file.
enum class Action { Restore, Overwrite, Already, Refuse, FolderMissing, NotRestored };

const char* statusName(Action action, bool dry_run)
{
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

} // namespace

// Still one piece: to be split into the steps of a restore (options, checks of every entry, dry run, writing).
// NOLINTNEXTLINE(readability-function-cognitive-complexity,readability-function-size)
ExitCode runRestoreCommand(const std::vector<std::string>& args)
{
    // FOLDER is the one argument that is neither an option nor an option's value.
    std::vector<std::string> folders;
    std::vector<std::string> options_only;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--root" && i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
            options_only.push_back(arg);
            options_only.push_back(args[++i]);
            continue;
        }
        (arg.empty() || arg.front() != '-' ? folders : options_only).push_back(arg);
    }
    const CommandOptions options = parseCommandOptions(options_only, {"root"}, {"dry-run", "force", "json"});
    const bool json = options.flag("json");
    if (options.help) {
        std::cout << RESTORE_USAGE;
        return ExitCode::Done;
    }
    if (!options.error.empty()) return usageError(options.error, RESTORE_USAGE, json);
    if (folders.size() != 1 || folders.front().empty())
        return usageError(folders.empty() ? "the backup FOLDER is missing" : "give one backup FOLDER", RESTORE_USAGE,
                          json);
    auto root = options.value("root");
    if (root && root->empty())
        return usageError("--root is empty; give the installation's root folder", RESTORE_USAGE, json);
    if (root) root = fromStartFolder(*root);
    const std::string folder = fromStartFolder(folders.front());
    const bool dry_run = options.flag("dry-run");
    const bool force = options.flag("force");

    // With --json the text goes nowhere; the document says the same.
    std::ostringstream discarded;
    std::ostream& out = json ? discarded : std::cout;
    std::vector<std::string> done; // restored (or overwritten) so far
    operation_lock::Locks locks;   // held until the run ends
    try {
        if (root) {
            const std::string problem = rootFolderProblem(*root, "");
            if (!problem.empty()) return commandError(problem, json);
        }
        // Read and checked whole before anything is written: a damaged backup restores nothing.
        import_backup::BackupContent backup = import_backup::readBackup(folder, root);
        if (dry_run) {
            loadCatalogueIfHere();
        } else {
            // One run at a time writes the installation: its files are compared again under the lock.
            locks.lockInstallation(root ? *root : backup.root);
            backup = import_backup::readBackup(folder, root);
            platform::catchInterrupts(); // a Ctrl-C ends the run between files, never within one
        }
        out << "Backup of " << backup.root << " (version " << backup.version << ", " << backup.time
            << "): " << text_util::plural(backup.files.size(), "file", "files") << "\n";
        if (root) out << "Restoring into " << *root << " instead\n";

        // Every file is decided before the first is written.
        std::vector<Action> actions;
        std::map<std::string, std::size_t> counts;
        std::string missing_folders;
        bool refused = false;
        for (const import_backup::BackedUpFile& file : backup.files) {
            Action action = Action::Restore;
            std::error_code error;
            if (!std::filesystem::is_directory(platform::fsPath(file.path).parent_path(), error)) {
                action = Action::FolderMissing;
                missing_folders += "\n  " + file.path;
            } else if (file.state == import_backup::FileState::Original) {
                action = Action::Already;
            } else if (file.state == import_backup::FileState::ChangedSince) {
                action = force ? Action::Overwrite : Action::Refuse;
                refused = refused || !force;
            }
            actions.push_back(action);
        }
        // A refused restore writes nothing: the files it would have restored are not.
        for (Action& action : actions) {
            if (refused && !dry_run && action == Action::Restore) action = Action::NotRestored;
            ++counts[statusName(action, dry_run)];
        }
        if (!missing_folders.empty())
            return commandError("the installation lacks the folder of " +
                                    text_util::plural(static_cast<std::size_t>(std::count(
                                                          actions.begin(), actions.end(), Action::FolderMissing)),
                                                      "file", "files") +
                                    " of the backup, so nothing was restored (was it moved? --root names where it "
                                    "is now):" +
                                    missing_folders,
                                json);

        json_output::Json files = json_output::Json::array();
        for (std::size_t i = 0; i < backup.files.size(); ++i) {
            const import_backup::BackedUpFile& file = backup.files[i];
            const Action action = actions[i];
            json_output::Json row = {{"file", file.path}, {"status", statusName(action, dry_run)}};
            if (action == Action::Refuse) out << "Changed since the import: " << file.path << "\n";
            if ((action == Action::Restore || action == Action::Overwrite) && dry_run) {
                const std::string current = line_ends::normaliseLineEnds(file.current);
                const std::string original = line_ends::normaliseLineEnds(file.original);
                const std::string& files_root = root ? *root : backup.root;
                const sensitive_values::ShownDiff diff = sensitive_values::maskedDiff(
                    current, original, sensitive_values::valueSpans(current, file.path, files_root, backup.version),
                    sensitive_values::valueSpans(original, file.path, files_root, backup.version), file.path);
                if (action == Action::Overwrite)
                    out << "Changed since the import, --force overwrites: " << file.path << "\n";
                row["diff"] = diff.text;
                row["secret_changed"] = diff.secret_changed;
                out << diff.text;
            } else if ((action == Action::Restore || action == Action::Overwrite) && !refused) {
                platform::checkInterrupt(restoreInterrupted(done, backup.files.size()));
                if (action == Action::Overwrite && file.exists) {
                    const std::string kept = import_backup::keepOverwritten(folder, file);
                    row["kept"] = kept;
                    out << "Kept as it was in " << kept << ": " << file.path << "\n";
                }
                import_backup::restoreFile(file);
                done.push_back(file.path);
                out << "Restored: " << file.path << "\n";
            }
            files.push_back(std::move(row));
        }
        const std::size_t restoring =
            counts[statusName(Action::Restore, dry_run)] + counts[statusName(Action::Overwrite, dry_run)];
        std::ostringstream summary;
        if (refused && !dry_run) {
            summary << "Nothing restored: "
                    << text_util::plural(counts["changed-since-import"], "file was", "files were")
                    << " changed since the import (--force restores them too, keeping each in "
                    << platform::utf8Path(platform::fsPath(folder) / import_backup::OVERWRITTEN_FOLDERNAME) << ").";
        } else {
            summary << (dry_run ? "Dry run: " : "Restore completed: ") << restoring
                    << (dry_run ? " would be restored, " : " restored, ") << counts["as-before-import"]
                    << " already as before the import, "
                    << counts["changed-since-import"] + counts[statusName(Action::Overwrite, dry_run)]
                    << " changed since the import"
                    << (refused ? " (a restore writes nothing while any is; --force restores them)" : "") << ".";
        }
        out << summary.str() << "\n";
        if (json) {
            json_output::Json document = json_output::document("restore");
            document["summary"] = summary.str();
            document["backup"] = folder;
            document["root"] = backup.root;
            document["restored_into"] = root ? json_output::Json(*root) : json_output::Json(backup.root);
            document["version"] = backup.version;
            document["time"] = backup.time;
            document["dry_run"] = dry_run;
            if (!dry_run) document["lock_wait_ms"] = locks.waited().count();
            json_output::Json count_object = json_output::Json::object();
            for (const auto& [status, count] : counts)
                count_object[status] = count;
            document["counts"] = std::move(count_object);
            document["files"] = std::move(files);
            json_output::print(document);
        }
        return refused ? ExitCode::Differences : ExitCode::Done;
    } catch (const platform::Interrupted& stopped) {
        std::cout.flush();
        return commandInterrupted(stopped.what(), json);
    } catch (const operation_lock::Busy& busy) {
        return commandError(busy.what(), json, ExitCode::Failed, "", {{"lock_wait_ms", locks.waited().count()}});
    } catch (const std::exception& error) {
        std::cout.flush();
        if (done.empty()) return commandError(error.what(), json);
        std::string details = "Restored before the failure (running the same restore again finishes it):\n";
        for (const std::string& file : done)
            details += "  " + file + "\n";
        return commandError(error.what(), json, ExitCode::Failed, details, {{"restored_files", done}});
    }
}
