// transfer_commands.cpp: the export, import and versions commands of tarvik-installer-cli.
#include "cli_options.h"
#include "commands.h"
#include "json_output.h"

#include "app_data.h"
#include "configuration_parameter_manager.h"
#include "configuration_transfer.h"
#include "import_backup.h"
#include "operation_lock.h"
#include "platform.h"
#include "platform_interrupt.h"
#include "sensitive_values.h"
#include "text_util.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

namespace cpm = configuration_parameter_manager;

namespace {

const std::string EXPORT_USAGE = R"(usage: tarvik-installer-cli export [--root FOLDER] [--version NAME] [--json]

Reads the value of every catalogued parameter out of an installation's files into configurations.xml and prints
the summary; the details are in log.txt. The application folder is the program's folder.

options:
  --root FOLDER    the installation's root folder; stored as the export root folder first
  --version NAME   its product version (see "tarvik-installer-cli versions"); stored as the export version first
  --json           print one JSON document instead of the text: the summary, the warning count, every warning
                   (kind, parameter, file, its log text) and the parameters missing in the version
  -h, --help       show this help

Without options the export root folder and version stored in configurations.xml are used.
)";

const std::string IMPORT_USAGE =
    R"(usage: tarvik-installer-cli import [--root FOLDER] [--version NAME] [--dry-run | --backup FOLDER] [--json]

Writes the parameter values of configurations.xml into an installation's files, in place, and prints the summary;
the details are in log.txt. The application folder is the program's folder.

options:
  --root FOLDER    the installation's root folder; stored as the import root folder first
  --version NAME   its product version (see "tarvik-installer-cli versions"); stored as the import version first
  --dry-run        change nothing: print a unified diff of each file that would change, the warnings that the
                   import would log and its summary; --root and --version are used without being stored
  --backup FOLDER  before each file is changed, copy it into FOLDER (created when missing; it must be empty), at
                   its path below the root folder; FOLDER also gets what the import wrote and a manifest, so that
                   "tarvik-installer-cli restore FOLDER" can undo the import. A file whose backup cannot be
                   written stops the import before that file is changed
  --json           print one JSON document instead of the text: the summary, the warning count, every warning
                   (kind, parameter, file, its log text) and, for a dry run, the diff of each file
  -h, --help       show this help

Without options the import root folder and version stored in configurations.xml are used, and configurations.xml
is not touched.
)";

const std::string VERSIONS_USAGE = R"(usage: tarvik-installer-cli versions [--json]

Prints the product versions that the catalogue (app_data.xml) knows, one a line. The application folder is the
program's folder.

options:
  --json           print one JSON document instead: {"format": 2, "command": "versions", "versions": [...]}
  -h, --help       show this help
)";

enum class Half { Export, Import };

// What keeps a folder from taking a new backup, "" when nothing does: it must be new or empty.
std::string backupFolderProblem(const std::string& folder)
{
    std::error_code error;
    const auto status = std::filesystem::status(platform::fsPath(folder), error);
    if (status.type() == std::filesystem::file_type::not_found) return {};
    if (!std::filesystem::is_directory(status)) return "the backup folder \"" + folder + "\" is a file, not a folder";
    if (!import_backup::isFreeFolder(folder))
        return "the backup folder \"" + folder + "\" is not empty; a backup goes into a new or empty folder";
    return {};
}

// Stores one half of the transfer settings, keeping the other half as stored, the way the wizard saves them: all four
// in one write.
void storeSettings(Half half, const std::optional<std::string>& root, const std::optional<std::string>& version,
                   std::vector<cpm::Warning>& warnings)
{
    // Read without logging: the operation that follows reads the versions again and logs what is missing once.
    cpm::TransferSettings stored = cpm::readTransferSettings();
    std::string& export_root = stored.root_folderpath_export;
    std::string& import_root = stored.root_folderpath_import;
    std::string& export_version = stored.TRV_version_export;
    std::string& import_version = stored.TRV_version_import;
    std::string& stored_root = half == Half::Export ? export_root : import_root;
    std::string& stored_version = half == Half::Export ? export_version : import_version;
    if (root) stored_root = *root;
    if (version) stored_version = *version;
    cpm::writeTransferSettings({export_root, import_root, export_version, import_version}, &warnings);
}

// The diff of a file that the import would change, with the values of sensitive parameters and every other secret
// masked on both sides.
sensitive_values::ShownDiff shownDiff(const configuration_transfer::ImportPreview& preview,
                                      const configuration_transfer::FileChange& change)
{
    return sensitive_values::maskedDiff(
        change.before, change.after,
        sensitive_values::valueSpans(change.before, change.path, preview.root, preview.version),
        sensitive_values::valueSpans(change.after, change.path, preview.root, preview.version), change.path);
}

std::string dryRunReport(const configuration_transfer::ImportPreview& preview)
{
    std::string report;
    for (const configuration_transfer::FileChange& change : preview.changes)
        report += shownDiff(preview, change).text;
    for (const cpm::Warning& warning : preview.warnings)
        report += warning.text + "\n";
    report += preview.summary + "\n";
    return report;
}

// One line per file that the import wrote or withheld.
std::string fileLines(const configuration_transfer::TransferReport& report)
{
    std::string lines;
    for (const std::string& file : report.written_files)
        lines += "Written: " + file + "\n";
    for (const std::string& file : report.withheld_files)
        lines += "Withheld (the values would make it invalid): " + file + "\n";
    return lines;
}

json_output::Json dryRunJson(const configuration_transfer::ImportPreview& preview)
{
    json_output::Json out = json_output::transferReport("import", preview);
    out["dry_run"] = true;
    json_output::Json changes = json_output::Json::array();
    for (const configuration_transfer::FileChange& change : preview.changes) {
        const sensitive_values::ShownDiff diff = shownDiff(preview, change);
        changes.push_back({{"file", change.path}, {"diff", diff.text}, {"secret_changed", diff.secret_changed}});
    }
    out["changes"] = std::move(changes);
    out["withheld_files"] = preview.withheld_files;
    return out;
}

// Still one piece: to be split into the steps of export and import (options, root rule, run, output).
// NOLINTNEXTLINE(readability-function-cognitive-complexity,readability-function-size)
ExitCode runTransfer(Half half, const std::vector<std::string>& args)
{
    const std::string& usage = half == Half::Export ? EXPORT_USAGE : IMPORT_USAGE;
    std::vector<std::string> flags{"json"};
    std::vector<std::string> value_options{"root", "version"};
    if (half == Half::Import) {
        flags.emplace_back("dry-run");
        value_options.emplace_back("backup");
    }
    const CommandOptions options = parseCommandOptions(args, value_options, flags);
    const bool json = options.flag("json");
    if (options.help) {
        std::cout << usage;
        return ExitCode::Done;
    }
    if (!options.error.empty()) return usageError(options.error, usage, json);
    std::optional<std::string> root = options.value("root");
    const std::optional<std::string> version = options.value("version");
    std::optional<std::string> backup = options.value("backup");
    if (root && root->empty()) return usageError("--root is empty; give the installation's root folder", usage, json);
    if (backup && backup->empty()) return usageError("--backup is empty; give a folder", usage, json);
    if (backup && options.flag("dry-run")) return usageError("--backup and --dry-run do not go together", usage, json);
    if (root) root = fromStartFolder(*root);
    if (backup) {
        backup = fromStartFolder(*backup);
        // One backup is never mixed with another.
        const std::string problem = backupFolderProblem(*backup);
        if (!problem.empty()) return commandError(problem, json);
    }
    configuration_transfer::TransferReport
        report; // import: filled as it goes, so that a failure can say what was written
    bool importing = false;
    const bool dry_run = options.flag("dry-run");
    operation_lock::Locks locks; // held until the run ends
    try {
        // Reads app_data.xml and configurations.xml before anything can write to the log, so that a missing or
        // malformed file leaves no log behind.
        app_data::initializeData();
        if (version && !app_data::isKnownVersion(*version)) return unknownVersion(*version, json);
        // The root folder is checked before anything is stored or written (a lock file included), also one stored
        // in configurations.xml.
        const char* const root_name = half == Half::Export ? "the export root folder" : "the import root folder";
        const auto storedRoot = [half] {
            const cpm::TransferSettings stored = cpm::readTransferSettings();
            return half == Half::Export ? stored.root_folderpath_export : stored.root_folderpath_import;
        };
        std::string effective_root = root ? text_util::trimWhitespace(*root) : storedRoot();
        const std::string root_problem = rootFolderProblem(effective_root, root_name);
        if (!root_problem.empty()) return commandError(root_problem, json);
        if (!dry_run) {
            // One run at a time writes configurations.xml and the installation. Another run may have stored another
            // root folder while this one waited: the stored one is read again under the lock.
            locks.lockApplicationFolder();
            if (!root) {
                effective_root = storedRoot();
                const std::string problem = rootFolderProblem(effective_root, root_name);
                if (!problem.empty()) return commandError(problem, json);
            }
            locks.lockInstallation(effective_root);
        }
        if (dry_run) {
            const configuration_transfer::ImportPreview preview = configuration_transfer::previewImport(root, version);
            if (json)
                json_output::print(dryRunJson(preview));
            else
                std::cout << dryRunReport(preview);
            return ExitCode::Done;
        }
        // From here a Ctrl-C ends the run between files, never within one.
        platform::catchInterrupts();
        std::vector<cpm::Warning> settings_warnings;
        if (root || version) storeSettings(half, root, version, settings_warnings);
        if (!settings_warnings.empty()) {
            // A root folder that could not be stored leaves the stored one in use: it must pass the rule too.
            const cpm::TransferSettings now = cpm::readTransferSettings();
            const std::string& now_root =
                half == Half::Export ? now.root_folderpath_export : now.root_folderpath_import;
            const std::string problem = rootFolderProblem(now_root, root_name);
            if (!problem.empty()) return commandError(problem, json);
            locks.lockInstallation(now_root);
        }
        if (half == Half::Export) {
            const configuration_transfer::TransferReport exported =
                configuration_transfer::exportConfigurationsReport();
            if (!json) {
                std::cout << exported.summary << "\n";
                return ExitCode::Done;
            }
            json_output::Json out = json_output::transferReport("export", exported, settings_warnings);
            out["missing_parameters"] = exported.missing_parameters;
            out["lock_wait_ms"] = locks.waited().count();
            json_output::print(out);
            return ExitCode::Done;
        }
        importing = true;
        configuration_transfer::importConfigurationsInto(report, backup);
        if (!json) {
            std::cout << fileLines(report) << report.summary << "\n";
            if (backup && report.written_files.empty())
                std::cout << "It changed no file, so the backup in " << *backup << " holds none.\n";
            else if (backup)
                std::cout << "The files it changed are backed up in " << *backup << "; "
                          << shellCommand({"tarvik-installer-cli", "restore", *backup}) << " puts them back.\n";
            return ExitCode::Done;
        }
        json_output::Json out = json_output::transferReport("import", report, settings_warnings);
        out["dry_run"] = false;
        out["backup"] = backup ? json_output::Json(*backup) : json_output::Json(nullptr);
        out["changed_files"] = report.written_files;
        out["lock_wait_ms"] = locks.waited().count();
        out["withheld_files"] = report.withheld_files;
        json_output::print(out);
        return ExitCode::Done;
    } catch (const platform::Interrupted& stopped) {
        return commandInterrupted(stopped.what(), json);
    } catch (const operation_lock::Busy& busy) {
        return commandError(busy.what(), json, ExitCode::Failed, "", {{"lock_wait_ms", locks.waited().count()}});
    } catch (const std::exception& error) {
        if (!importing || report.written_files.empty()) return commandError(error.what(), json);
        // What a failure part-way leaves: the files written before it, and how to undo them.
        std::string details = "The import had written " +
                              text_util::plural(report.written_files.size(), "file", "files") + " before it failed:\n";
        for (const std::string& file : report.written_files)
            details += "  " + file + "\n";
        json_output::Json fields = {{"changed_files", report.written_files},
                                    {"backup", backup ? json_output::Json(*backup) : json_output::Json(nullptr)},
                                    {"restore_command", nullptr}};
        if (backup) {
            const std::string restore = shellCommand({"tarvik-installer-cli", "restore", *backup});
            details += restore + " puts " + (report.written_files.size() == 1 ? "it" : "them") + " back.\n";
            fields["restore_command"] = restore;
        }
        return commandError(error.what(), json, ExitCode::Failed, details, fields);
    }
}

} // namespace

ExitCode runExportCommand(const std::vector<std::string>& args)
{
    return runTransfer(Half::Export, args);
}

ExitCode runImportCommand(const std::vector<std::string>& args)
{
    return runTransfer(Half::Import, args);
}

ExitCode runVersionsCommand(const std::vector<std::string>& args)
{
    const CommandOptions options = parseCommandOptions(args, {}, {"json"});
    const bool json = options.flag("json");
    if (options.help) {
        std::cout << VERSIONS_USAGE;
        return ExitCode::Done;
    }
    if (!options.error.empty()) return usageError(options.error, VERSIONS_USAGE, json);
    try {
        app_data::initializeData();
    } catch (const std::exception& error) {
        return commandError(error.what(), json);
    }
    if (json) {
        json_output::Json out = json_output::document("versions");
        out["versions"] = app_data::versions_list;
        json_output::print(out);
        return ExitCode::Done;
    }
    std::string out;
    for (const std::string& name : app_data::versions_list)
        out += name + "\n";
    std::cout << out;
    return ExitCode::Done;
}
