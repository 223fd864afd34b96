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
#include "restore_run.h"
#include "sensitive_values.h"
#include "text_util.h"

#include <chrono>
#include <exception>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

namespace {

// Puts the files of an import's backup back, or shows what that would do. parseRestore turns the
// arguments into a RestoreRequest, restore_run plans or carries it out, and printRestore reports
// the resulting plan file by file, as text or as one JSON document. A dry run and a real run share
// that report, so the plan's actions and its done and kept fields decide what is said of each
// file. Failures leave through the handlers of runRestoreCommand, which keep the partial result of
// a restore that stopped part-way.
const std::string RESTORE_USAGE =
    R"(usage: tarvik-installer-cli restore FOLDER [--root FOLDER] [--dry-run] [--force] [--json]

Puts back every file that an import with --backup FOLDER changed, as it was before the import, byte for byte, or
none: every file is checked before the first is written. A file that holds something else than what the import
wrote (someone changed it since) stops the restore, which then writes nothing, lists it and exits with 3; --force
restores it too, keeping it first in FOLDER/overwritten/<n>/ at its path (n numbers the forced restores). A file
that holds its original already is left alone, so restoring twice is harmless, and a restore that a failure (a full
disk) stopped part-way is finished by running it again. Needs no application folder: the backup names the installation's root folder.

options:
  --root FOLDER  restore into this installation instead of the root folder that the backup names (one that was
                 moved or renamed since): the files' paths below it are the backup's
  --dry-run      change nothing: print for each file what a restore would do, with the diff of each file that
                 would be restored or overwritten
  --force        restore also the files that were changed since the import, keeping each in FOLDER/overwritten/<n>/
  --json         print one JSON document instead of the text: the backup's root folder, version and time, each
                 file with its status (and its diff with --dry-run), the counts and the summary line
  -h, --help     show this help

Exit codes: 0 done, 1 failed (a missing or damaged backup, a folder of the installation that is missing: nothing
is restored; another operation on the installation beyond the wait), 2 wrong usage, 3 files changed since the
import: nothing was restored, 130 stopped by Ctrl-C between two files (1 after another stop request).
)";

// The diffs mask the values of sensitive parameters where the catalogue tells them: when the command runs in an
// application folder. Elsewhere only the secrets that secret_masking finds by their keys are masked.
// The catalogue and the parameters whose values secret references of configurations.xml give: the values that the
// diff shows nowhere.
struct Sensitive
{
    app_data::Catalogue catalogue;
    std::vector<std::string> referenced;
};

Sensitive sensitiveIfHere()
{
    try {
        const application::Application app = loadApplication();
        return {app.catalogue(), sensitive_values::referencedParameters(app.configPath())};
    } catch (const std::exception&) {
        return {};
    }
}

// Filled by parseRestore and read by the printing functions. The request is what restore_run gets;
// the two flags stay with the command and choose between planning and restoring, and between text
// and JSON.
struct RestoreOptions
{
    // Its root stays unset without --root, and the backup's own root folder then applies.
    restore_run::RestoreRequest request;
    bool dry_run = false;
    bool json = false;
};

// The options of restore, or the exit code of wrong usage (or of --help).
std::optional<ExitCode> parseRestore(const std::vector<std::string>& args, RestoreOptions& parsed)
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
        (arg.empty() || (arg.front() != '-' && arg != "/?") ? folders : options_only).push_back(arg);
    }
    const CommandOptions options = parseCommandOptions(options_only, {"root"}, {"dry-run", "force", "json"});
    parsed.json = options.flag("json");
    if (options.help) {
        std::cout << RESTORE_USAGE;
        return ExitCode::Done;
    }
    if (!options.error.empty()) return usageError(options.error, RESTORE_USAGE, parsed.json);
    if (folders.size() != 1 || folders.front().empty())
        return usageError(folders.empty() ? "the backup FOLDER is missing" : "give one backup FOLDER", RESTORE_USAGE,
                          parsed.json);
    auto root = givenRoot(options);
    if (root && root->empty())
        return usageError("--root is empty; give the installation's root folder", RESTORE_USAGE, parsed.json);
    if (root) parsed.request.root = *root;
    parsed.request.folder = fromStartFolder(folders.front());
    parsed.request.force = options.flag("force");
    parsed.request.interruptible = true;
    parsed.request.lock_wait = lockWait();
    parsed.request.lock_notice = lockNotice();
    parsed.dry_run = options.flag("dry-run");
    return std::nullopt;
}

std::string summaryLine(const restore_run::RestorePlan& plan, const std::string& folder, bool dry_run)
{
    const restore_run::RestoreCounts& counts = plan.counts;
    std::ostringstream summary;
    if (plan.refused && !dry_run) {
        summary << "Nothing restored: " << text_util::plural(counts.refused, "file was", "files were")
                << " changed since the import (--force restores them too, keeping each in "
                << platform::utf8Path(platform::fsPath(folder) / import_backup::OVERWRITTEN_FOLDERNAME) << ").";
    } else {
        // One number for each status of the files, as the JSON document counts them.
        summary << (dry_run ? "Dry run: " : "Restore completed: ") << counts.restore
                << (dry_run ? " would be restored, " : " restored, ") << counts.overwrite
                << (dry_run ? " would be overwritten, " : " overwritten, ") << counts.already
                << " already as before the import, " << counts.refused << " changed since the import"
                << (plan.refused ? " (a restore writes nothing while any is; --force restores them)" : "") << ".";
    }
    return summary.str();
}

// The counts of the JSON document by status name: the restored, overwritten and changed ones always, the files
// already as before the import unless the restore was refused, and the others where there are any.
json_output::Json countsJson(const restore_run::RestorePlan& plan, bool dry_run)
{
    using restore_run::Action;
    const restore_run::RestoreCounts& counts = plan.counts;
    // The map sorts the counts by status name, so that is their order in the document. The names
    // depend on dry_run, as do those in the rows of the files, and the two have to match.
    std::map<std::string, std::size_t> by_name{{restore_run::actionName(Action::Restore, dry_run), counts.restore},
                                               {restore_run::actionName(Action::Overwrite, dry_run), counts.overwrite},
                                               {restore_run::actionName(Action::Refuse, dry_run), counts.refused}};
    // The key is left out only when a real run was refused and no file held its original. A
    // refused run with 2 such files still lists them.
    if (!(plan.refused && !dry_run) || counts.already > 0)
        by_name[restore_run::actionName(Action::Already, dry_run)] = counts.already;
    if (counts.not_restored > 0) by_name[restore_run::actionName(Action::NotRestored, dry_run)] = counts.not_restored;
    json_output::Json count_object = json_output::Json::object();
    for (const auto& [status, count] : by_name)
        count_object[status] = count;
    return count_object;
}

// Reports every file whose folder is missing, not just the first, so that a moved installation can
// be recognised from the list. The exit code is 1, for a dry run as well.
ExitCode missingFolders(const restore_run::RestorePlan& plan, bool json)
{
    std::string missing;
    for (const restore_run::PlannedFile& planned : plan.files) {
        if (planned.action == restore_run::Action::FolderMissing) missing += "\n  " + planned.file.path;
    }
    return commandError(
        "the installation lacks the folder of " + text_util::plural(plan.counts.folder_missing, "file", "files") +
            " of the backup, so nothing was restored (was it moved? --root names where it is now):" + missing,
        json);
}

void printHeader(std::ostream& out, const restore_run::RestorePlan& plan, const restore_run::RestoreRequest& request)
{
    const import_backup::BackupContent& backup = plan.backup;
    out << "Backup of " << backup.root << " (version " << backup.version << ", " << backup.time
        << "): " << text_util::plural(backup.files.size(), "file", "files") << "\n";
    // The line above names the root folder stored in the backup, so another target has to be named
    // separately.
    if (request.root) out << "Restoring into " << *request.root << " instead\n";
}

// Prints what the restore did (or would do) with each file, its summary, and with json the document.
ExitCode printRestore(const restore_run::RestorePlan& plan, const RestoreOptions& options,
                      std::optional<std::chrono::milliseconds> lock_wait)
{
    const bool dry_run = options.dry_run;
    const restore_run::RestoreRequest& request = options.request;
    // With --json the text goes nowhere; the document says the same.
    std::ostringstream discarded;
    std::ostream& out = options.json ? discarded : std::cout;
    const import_backup::BackupContent& backup = plan.backup;
    printHeader(out, plan, request);
    if (plan.foldersMissing()) return missingFolders(plan, options.json);
    const Sensitive sensitive = dry_run ? sensitiveIfHere() : Sensitive{};
    json_output::Json files = json_output::Json::array();
    for (const restore_run::PlannedFile& planned : plan.files) {
        const import_backup::BackedUpFile& file = planned.file;
        const restore_run::Action action = planned.action;
        const bool restoring = action == restore_run::Action::Restore || action == restore_run::Action::Overwrite;
        json_output::Json row = {{"file", file.path}, {"status", restore_run::actionName(action, dry_run)}};
        if (action == restore_run::Action::Refuse) out << "Changed since the import: " << file.path << "\n";
        if (restoring && dry_run) {
            const std::string current = line_ends::normaliseLineEnds(file.current);
            const std::string original = line_ends::normaliseLineEnds(file.original);
            const sensitive_values::ShownDiff diff = sensitive_values::maskedDiff(
                current, original,
                sensitive_values::valueSpans(sensitive.catalogue, current, file.path, plan.files_root, backup.version,
                                             sensitive.referenced),
                sensitive_values::valueSpans(sensitive.catalogue, original, file.path, plan.files_root, backup.version,
                                             sensitive.referenced),
                file.path);
            if (action == restore_run::Action::Overwrite)
                out << "Changed since the import, --force overwrites: " << file.path << "\n";
            row["diff"] = diff.text;
            row["secret_changed"] = diff.secret_changed;
            out << diff.text;
        } else if (planned.done) {
            if (!planned.kept.empty()) {
                row["kept"] = planned.kept;
                out << "Kept as it was in " << planned.kept << ": " << file.path << "\n";
            }
            out << "Restored: " << file.path << "\n";
        }
        files.push_back(std::move(row));
    }
    const std::string summary = summaryLine(plan, request.folder, dry_run);
    out << summary << "\n";
    if (options.json) {
        json_output::Json document = json_output::document("restore");
        document["summary"] = summary;
        document["backup"] = request.folder;
        document["root"] = backup.root;
        document["restored_into"] = request.root ? json_output::Json(*request.root) : json_output::Json(backup.root);
        document["version"] = backup.version;
        document["time"] = backup.time;
        document["dry_run"] = dry_run;
        if (lock_wait) document["lock_wait_ms"] = lock_wait->count();
        document["counts"] = countsJson(plan, dry_run);
        document["files"] = std::move(files);
        json_output::print(document);
    }
    return plan.refused ? ExitCode::Differences : ExitCode::Done;
}

// The files restored before a failure, printed as a restore prints them, and the failure.
ExitCode restoreFailed(const restore_run::RestoreFailed& failure, const RestoreOptions& options)
{
    const bool json = options.json;
    const std::vector<std::string> done = failure.report.plan.donePaths();
    // With --json standard output is left to the error document, which lists the restored files in
    // "restored_files".
    if (!json) {
        printHeader(std::cout, failure.report.plan, options.request);
        for (const restore_run::PlannedFile& planned : failure.report.plan.files) {
            // Not tied to done: a file can have been kept before its own restore failed, and the
            // user should learn where that copy is.
            if (!planned.kept.empty())
                std::cout << "Kept as it was in " << planned.kept << ": " << planned.file.path << "\n";
            if (planned.done) std::cout << "Restored: " << planned.file.path << "\n";
        }
    }
    // Standard output is buffered; without the flush the error could appear ahead of the files
    // listed before it.
    std::cout.flush();
    std::string details = "Restored before the failure (running the same restore again finishes it):\n";
    for (const std::string& file : done)
        details += "  " + file + "\n";
    return commandError(failure.what(), json, ExitCode::Failed, details, {{"restored_files", done}});
}

} // namespace

ExitCode runRestoreCommand(const std::vector<std::string>& args)
{
    RestoreOptions options;
    if (const auto done = parseRestore(args, options)) return *done;
    try {
        if (options.request.root) {
            const std::string problem = rootFolderProblem(*options.request.root, "");
            if (!problem.empty()) return commandError(problem, options.json);
        }
        if (options.dry_run) return printRestore(restore_run::planRestore(options.request), options, std::nullopt);
        const restore_run::RestoreReport report =
            restore_run::runRestore(application::Application(applicationFolder()), options.request);
        return printRestore(report.plan, options, report.lock_wait);
    } catch (const platform::Interrupted& stopped) {
        std::cout.flush();
        return commandInterrupted(stopped.what(), options.json);
    } catch (const operation_lock::Busy& busy) {
        return lockBusy(busy, options.json);
    } catch (const restore_run::RestoreFailed& failure) {
        return restoreFailed(failure, options);
    } catch (const std::exception& error) {
        std::cout.flush();
        return commandError(error.what(), options.json);
    }
}
