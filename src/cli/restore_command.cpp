// restore_command.cpp: the restore command of tarvik-installer-cli: puts back the files that an import with
// --backup changed.
#include "cli_options.h"
#include "commands.h"
#include "json_output.h"

#include "app_data.h"
#include "import_backup.h"
#include "line_ends.h"
#include "platform.h"
#include "platform_interrupt.h"
#include "sensitive_values.h"

#include <exception>
#include <iostream>
#include <sstream>

namespace {

const std::string RESTORE_USAGE = R"(usage: tarvik-installer-cli restore FOLDER [--dry-run] [--force] [--json]

Puts back every file that an import with --backup FOLDER changed, as it was before the import, byte for byte. A file
that holds something else than what the import wrote (someone changed it since) is not restored but listed, and the
command exits with 3. A file that holds its original already is left alone, so restoring twice is harmless.
Needs no application folder: the backup names the installation's root folder.

options:
  --dry-run   change nothing: print a unified diff of each file that would be restored
  --force     restore also the files that were changed since the import
  --json      print one JSON document instead of the text: the backup's root folder, version and time, each file
              with what became of it (and its diff with --dry-run), the counts and the summary line
  -h, --help  show this help

Exit codes: 0 done, 1 failed (a missing or damaged backup restores nothing), 2 wrong usage, 3 files changed since
the import were left as they are.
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
    std::string names;
    for (const std::string& path : restored)
        names += (names.empty() ? "" : ", ") + path;
    return "restore interrupted after restoring " + std::to_string(restored.size()) + " of " + std::to_string(files) +
           " files (" + names + "); the others are as they were";
}

} // namespace

int runRestoreCommand(const std::vector<std::string>& args)
{
    // FOLDER is the one argument that is not an option.
    std::vector<std::string> folders;
    std::vector<std::string> options_only;
    for (const std::string& arg : args)
        (arg.empty() || arg.front() != '-' ? folders : options_only).push_back(arg);
    const CommandOptions options = parseCommandOptions(options_only, {}, {"dry-run", "force", "json"});
    const bool json = options.flag("json");
    if (options.help) {
        std::cout << RESTORE_USAGE;
        return 0;
    }
    if (!options.error.empty()) return usageError(options.error, RESTORE_USAGE, json);
    if (folders.size() != 1 || folders.front().empty())
        return usageError(folders.empty() ? "the backup FOLDER is missing" : "give one backup FOLDER", RESTORE_USAGE,
                          json);
    const bool dry_run = options.flag("dry-run");
    const bool force = options.flag("force");

    try {
        // Read and checked whole before anything is written: a damaged backup restores nothing.
        const import_backup::BackupContent backup = import_backup::readBackup(folders.front());
        if (dry_run)
            loadCatalogueIfHere();
        else
            platform::catchInterrupts(); // a Ctrl-C ends the run between files, never within one
        std::vector<std::string> restored_files;
        // With --json the text goes nowhere; the document says the same.
        std::ostringstream discarded;
        std::ostream& out = json ? discarded : std::cout;
        json_output::Json files = json_output::Json::array();
        out << "Backup of " << backup.root << " (version " << backup.version << ", " << backup.time
            << "): " << backup.files.size() << " files\n";
        std::size_t restored = 0;
        std::size_t already = 0;
        std::size_t refused = 0;
        for (const import_backup::BackedUpFile& file : backup.files) {
            json_output::Json row = {{"file", file.path}};
            if (file.state == import_backup::FileState::Original) {
                ++already;
                row["status"] = "as before the import";
            } else if (file.state == import_backup::FileState::ChangedSince && !force) {
                ++refused;
                row["status"] = "changed since the import";
                out << "Changed since the import, not restored: " << file.path << "\n";
            } else if (dry_run) {
                ++restored;
                const std::string current = line_ends::normaliseLineEnds(file.current);
                const std::string original = line_ends::normaliseLineEnds(file.original);
                const sensitive_values::ShownDiff diff = sensitive_values::maskedDiff(
                    current, original, sensitive_values::valueSpans(current, file.path, backup.root, backup.version),
                    sensitive_values::valueSpans(original, file.path, backup.root, backup.version), file.path);
                row["status"] = "would be restored";
                row["diff"] = diff.text;
                row["secret_changed"] = diff.secret_changed;
                out << diff.text;
            } else {
                platform::checkInterrupt(restoreInterrupted(restored_files, backup.files.size()));
                import_backup::restoreFile(file);
                restored_files.push_back(file.path);
                ++restored;
                row["status"] = "restored";
                out << "Restored: " << file.path << "\n";
            }
            files.push_back(std::move(row));
        }
        std::ostringstream summary;
        summary << (dry_run ? "Dry run: " : "Restore completed: ") << restored
                << (dry_run ? " would be restored, " : " restored, ") << already << " already as before the import, "
                << refused << " changed since the import" << (refused ? " (not restored; --force restores them)" : "")
                << ".";
        out << summary.str() << "\n";
        if (json) {
            json_output::Json document = json_output::document("restore");
            document["summary"] = summary.str();
            document["backup"] = folders.front();
            document["root"] = backup.root;
            document["version"] = backup.version;
            document["time"] = backup.time;
            document["dry_run"] = dry_run;
            document["restored"] = restored;
            document["already"] = already;
            document["changed_since"] = refused;
            document["files"] = std::move(files);
            json_output::print(document);
        }
        return refused ? 3 : 0;
    } catch (const platform::Interrupted& stopped) {
        std::cout.flush();
        return commandInterrupted(stopped.what(), json);
    } catch (const std::exception& error) {
        std::cout.flush();
        return commandError(error.what(), json);
    }
}
