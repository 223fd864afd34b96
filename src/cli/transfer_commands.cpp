// transfer_commands.cpp: the export, import and versions commands of tarvik-installer-cli.
#include "cli_options.h"
#include "commands.h"
#include "json_output.h"

#include "app_data.h"
#include "application.h"
#include "import_commit.h"
#include "operation_lock.h"
#include "platform_interrupt.h"
#include "secret_masking.h"
#include "sensitive_values.h"
#include "text_util.h"
#include "transfer_run.h"

#include <exception>
#include <iostream>
#include <optional>
#include <string>

namespace cpm = configuration_parameter_manager;

namespace {

// Moves parameter values between an installation and the stored configuration, and lists the
// versions the catalogue knows. Export and import share one path: the arguments become a
// TransferOptions, execute loads the application and hands the work to transfer_run, and a printer
// turns the returned report into text or one JSON document. Failures travel up as exceptions to
// runTransfer, which gives each kind its own report. Parsing comes first because it also settles
// whether later errors are shown as text or JSON. Listing versions skips that path and has its own
// small try block.
const std::string EXPORT_USAGE =
    R"(usage: tarvik-installer-cli export [--root FOLDER] [--version NAME] [--no-store] [--json]

Reads the value of every catalogued parameter out of an installation's files into configurations.xml and prints
the summary; the details are in log.txt. The application folder is the program's folder.

options:
  --root FOLDER    the installation's root folder; stored as the export root folder first
  --version NAME   its product version (see "tarvik-installer-cli versions"); stored as the export version first
  --no-store       use --root and --version for this export only: the stored transfer settings stay as they are
                   (the values read are still stored)
  --json           print one JSON document instead of the text: the summary, the warning count, every warning
                   (kind, parameter, file, its log text) and the parameters missing in the version
  -h, --help       show this help

Without options the export root folder and version stored in configurations.xml are used. A root folder that does
not exist, or under which not one file of the version's catalogue is found, is refused before anything is stored.

Exit codes: 0 done, 1 failed (the reason on standard error; also another operation on the application folder or
the installation beyond the wait), 2 wrong usage or an unknown version, 130 stopped by Ctrl-C between two files (1
after another stop request).
)";

// The text is fixed and not built from the option lists in parseTransfer, so an option added or
// renamed there has to be changed here by hand. A raw string ends at the first closing parenthesis
// that is directly followed by a double quote, so the help text must not contain that pair.
const std::string IMPORT_USAGE =
    R"(usage: tarvik-installer-cli import [--root FOLDER] [--version NAME] [--no-store] [--configuration FILE]
                                   [--dry-run | --backup FOLDER | --backup-under FOLDER] [--json]

Writes the parameter values of configurations.xml into an installation's files, in place, all of them or none, and
prints the summary; the details are in log.txt. Every file that would change is checked first (not read-only, still
valid JSON or XML, ...): any problem, or a replace that fails part-way, leaves every file as it was ("nothing was
changed: ..."). The application folder is the program's folder.

options:
  --root FOLDER    the installation's root folder; stored as the import root folder first
  --version NAME   its product version (see "tarvik-installer-cli versions"); stored as the import version first
  --no-store       use --root and --version for this import only: configurations.xml is not touched
  --configuration FILE
                   take the values (and the stored settings) from FILE instead of the application folder's
                   configurations.xml, which stays as it is
  --dry-run        change nothing: print a unified diff of each file that would change, the warnings that the
                   import would log and its summary, and end as the import would (exit 1 with the problems it
                   would be refused for); --root and --version are used without being stored
  --backup FOLDER  before the first file is changed, copy every file that will change into FOLDER (created when
                   missing; it must be empty), at its path below the root folder; FOLDER also gets what the import
                   writes and a manifest, so that "tarvik-installer-cli restore FOLDER" can undo the import. A
                   backup that cannot be written changes no file; one that receives nothing is not left
  --backup-under FOLDER
                   the same backup in a new folder under FOLDER named after the date and time
                   (2026-12-14_23-30-05), as the wizard keeps its backups; an import that changes no file
                   leaves none, and the log names the folder and its files
  --json           print one JSON document instead of the text: the summary, the warning count, every warning
                   (kind, parameter, file, its log text) and, for a dry run, the diff of each file
  -h, --help       show this help

Without options the import root folder and version stored in configurations.xml are used, and configurations.xml
is not touched. A root folder that does not exist, or under which not one file of the version's catalogue is found,
is refused before anything is stored or written.

Exit codes: 0 done, 1 failed (the reason on standard error; also another operation on the application folder or
the installation beyond the wait), 2 wrong usage or an unknown version, 130 stopped by Ctrl-C between two files (1
after another stop request).
)";

// The JSON sample is literal text, while runVersionsCommand builds the real document through
// json_output, so the two have to be kept in step.
const std::string VERSIONS_USAGE = R"(usage: tarvik-installer-cli versions [--json]

Prints the product versions that the catalogue (app_data.xml) knows, one a line. The application folder is the
program's folder.

options:
  --json           print one JSON document instead: {"format": 2, "command": "versions", "versions": [...]}
  -h, --help       show this help

Exit codes: 0 done, 1 failed (app_data.xml missing or malformed), 2 wrong usage.
)";

// Selects the usage text and the accepted options in parseTransfer, and the branch taken in
// execute.
enum class Half { Export, Import };

// A transfer as the options give it.
struct TransferOptions
{
    Half half = Half::Export;
    // Filled before the first usage error can be reported, so that even wrong usage is answered in
    // the form the caller asked for.
    bool json = false;
    // Absent means the option was not given, which is different from given but empty:
    // parseTransfer refuses an empty root.
    std::optional<std::string> root;
    std::optional<std::string> version;
    bool dry_run = false;
    // The option is worded the other way round, so parseTransfer stores the negated flag: giving
    // --no-store makes this false.
    bool store_settings = true;
    // When absent, execute passes an empty string to loadApplication in its place.
    std::optional<std::string> configuration;
    // After a successful parse at most one of backup and backup_under is set, and neither is set
    // together with dry_run.
    std::optional<std::string> backup;
    std::optional<std::string> backup_under;
};

// The options of export or import, or the exit code of wrong usage (or of --help).
std::optional<ExitCode> parseTransfer(Half half, const std::vector<std::string>& args, TransferOptions& parsed)
{
    // Both choices are strings that live as long as the program, so the reference copies nothing
    // and stays valid.
    const std::string& usage = half == Half::Export ? EXPORT_USAGE : IMPORT_USAGE;
    std::vector<std::string> flags{"json", "no-store"};
    std::vector<std::string> value_options{"root", "version"};
    // Only an import gets these names. An export given --dry-run or --backup therefore passes the
    // parser a name that is in neither of its lists.
    if (half == Half::Import) {
        flags.emplace_back("dry-run");
        value_options.emplace_back("backup");
        value_options.emplace_back("backup-under");
        value_options.emplace_back("configuration");
    }
    const CommandOptions options = parseCommandOptions(args, value_options, flags);
    parsed.half = half;
    parsed.json = options.flag("json");
    // Help is looked at before the error, so a command line for which the parser reports both
    // prints the help and ends with Done. Here the usage is the requested result and goes to
    // standard output.
    if (options.help) {
        std::cout << usage;
        return ExitCode::Done;
    }
    if (!options.error.empty()) return usageError(options.error, usage, parsed.json);
    parsed.root = givenRoot(options);
    parsed.version = options.value("version");
    parsed.backup = options.value("backup");
    parsed.backup_under = options.value("backup-under");
    parsed.dry_run = options.flag("dry-run");
    parsed.store_settings = !options.flag("no-store");
    parsed.configuration = options.value("configuration");
    // The emptiness tests catch an argument such as --root "", which a script produces when its
    // variable is unset. They look at the text as given, before fromStartFolder is applied to the
    // paths below.
    if (parsed.root && parsed.root->empty())
        return usageError("--root is empty; give the installation's root folder", usage, parsed.json);
    if (parsed.configuration && parsed.configuration->empty())
        return usageError("--configuration is empty; give a configuration file", usage, parsed.json);
    if (parsed.backup && parsed.backup->empty())
        return usageError("--backup is empty; give a folder", usage, parsed.json);
    if (parsed.backup_under && parsed.backup_under->empty())
        return usageError("--backup-under is empty; give a folder", usage, parsed.json);
    // A dry run changes no file, so there would be nothing to back up. The message names the
    // option that was used; with both backup options and --dry-run given, this test answers first
    // and names --backup.
    if ((parsed.backup || parsed.backup_under) && parsed.dry_run)
        return usageError(std::string(parsed.backup ? "--backup" : "--backup-under") +
                              " and --dry-run do not go together",
                          usage, parsed.json);
    if (parsed.backup && parsed.backup_under)
        return usageError("--backup and --backup-under do not go together", usage, parsed.json);
    // Done last, when all checks have passed, so that the empty and conflicting cases were judged
    // on what the user typed. The root is not among these, as givenRoot has already delivered it.
    if (parsed.configuration) parsed.configuration = fromStartFolder(*parsed.configuration);
    if (parsed.backup) parsed.backup = fromStartFolder(*parsed.backup);
    if (parsed.backup_under) parsed.backup_under = fromStartFolder(*parsed.backup_under);
    // No exit code means that parsing succeeded and the caller goes on with the filled options.
    return std::nullopt;
}

// The diff of a file that the import would change, with the values of sensitive parameters and every other secret
// masked on both sides.
sensitive_values::ShownDiff shownDiff(const application::Application& app, const transfer_run::ImportReport& preview,
                                      const transfer_run::FileChange& change)
{
    // Nothing of either text is shown here, only the two header lines and a note. The change is
    // still reported as one that touches a secret, so a reader of the JSON can tell that something
    // was held back.
    if (change.changes_hidden)
        return {"--- " + change.path + "\n+++ " + change.path +
                    "\n(the changed lines are not shown: values of sensitive parameters would make the file invalid)\n",
                true};
    const app_data::Catalogue& catalogue = app.catalogue();
    // The spans are worked out for each text by itself, because a new value may have another
    // length: where 3 characters become 5, everything behind them moves by 2, and spans taken from
    // the old text would mask the wrong characters in the new one.
    return sensitive_values::maskedDiff(change.before, change.after,
                                        sensitive_values::valueSpans(catalogue, change.before, change.path,
                                                                     preview.root, preview.version,
                                                                     preview.referenced_parameters),
                                        sensitive_values::valueSpans(catalogue, change.after, change.path, preview.root,
                                                                     preview.version, preview.referenced_parameters),
                                        change.path);
}

json_output::Json problemsJson(const std::vector<configuration_transfer::FileProblem>& problems)
{
    // Starting from an explicit array makes an empty problem list come out as [] and not as null.
    json_output::Json list = json_output::Json::array();
    for (const configuration_transfer::FileProblem& problem : problems)
        list.push_back({{"file", problem.path}, {"reason", problem.reason}});
    return list;
}

// The dry run's diffs, warnings and summary; with problems, also the error that the import would end with, and its
// exit code.
ExitCode printDryRun(const application::Application& app, const transfer_run::ImportReport& preview, bool json)
{
    // The string doubles as the marker of a refused import: it is empty exactly when there are no
    // problems, since the fixed prefix alone makes it non-empty otherwise. The tests below rely on
    // that.
    const std::string refusal = preview.problems.empty()
                                    ? std::string()
                                    : "the import would be refused; " + import_commit::refusalText(preview.problems);
    if (json) {
        json_output::Json out = json_output::transferReport("import", preview);
        // The real import writes the same key with false, so a script can tell the two kinds of
        // document apart.
        out["dry_run"] = true;
        json_output::Json changes = json_output::Json::array();
        for (const transfer_run::FileChange& change : preview.changes) {
            // The diff is computed once and kept, because both its text and its secret_changed
            // mark are needed.
            const sensitive_values::ShownDiff diff = shownDiff(app, preview, change);
            changes.push_back({{"file", change.path}, {"diff", diff.text}, {"secret_changed", diff.secret_changed}});
        }
        out["changes"] = std::move(changes);
        // No file is withheld any more: values that would break a file refuse the whole import (problems).
        out["withheld_files"] = json_output::Json::array();
        out["problems"] = problemsJson(preview.problems);
        // These two keys are present only for a refusal. The exit code inside the document is the
        // same one that the function returns at its end.
        if (!refusal.empty()) {
            out["error"] = secret_masking::maskSecrets(refusal);
            out["exit_code"] = static_cast<int>(ExitCode::Failed);
        }
        json_output::print(out);
    } else {
        // The whole text is gathered first and written in one go: diffs, then warnings, then the
        // summary.
        std::string report;
        for (const transfer_run::FileChange& change : preview.changes)
            report += shownDiff(app, preview, change).text;
        for (const cpm::Warning& warning : preview.warnings)
            report += warning.text + "\n";
        report += preview.summary + "\n";
        std::cout << report;
    }
    // From here on both output forms are treated alike, so a refused dry run also writes its
    // reason to standard error in JSON mode, and standard output still holds just the one
    // document.
    if (refusal.empty()) return ExitCode::Done;
    // Standard output may be buffered while standard error is written at once. Without the flush,
    // the error could appear above the diffs it refers to when both go to the same terminal.
    std::cout.flush();
    std::cerr << "error: " << secret_masking::maskSecrets(refusal) << "\n";
    return ExitCode::Failed;
}

void printExport(const transfer_run::ExportReport& exported, bool json)
{
    // The text form is the summary alone; the missing parameters and the time spent waiting for
    // the lock appear only in the JSON.
    if (!json) {
        std::cout << exported.summary << "\n";
        return;
    }
    // The warnings about the settings are handed over next to the report itself; the dry run's
    // call passes no such list.
    json_output::Json out = json_output::transferReport("export", exported, exported.settings_warnings);
    out["missing_parameters"] = exported.missing_parameters;
    out["lock_wait_ms"] = exported.lock_wait.count();
    json_output::print(out);
}

json_output::Json backupJson(const std::string& backup_folder)
{
    // Null stands for no backup, so that a script need not treat an empty string as a folder name.
    return backup_folder.empty() ? json_output::Json(nullptr) : json_output::Json(backup_folder);
}

// Reached only after a real import that returned normally. A dry run goes to printDryRun, and an
// import that failed arrives in runTransfer as an exception.
void printImport(const transfer_run::ImportReport& report, const TransferOptions& options)
{
    const bool backup_asked = options.backup || options.backup_under;
    if (!options.json) {
        std::string lines;
        for (const std::string& file : report.written_files)
            lines += "Written: " + file + "\n";
        std::cout << lines << report.summary << "\n";
        // A backup was asked for but nothing was written. The sentence depends on whether the
        // report names a folder: without one it reads "so the backup holds none.", with a folder B
        // it reads "so the backup in B holds none."
        if (backup_asked && report.written_files.empty())
            std::cout << "It changed no file, so the backup"
                      << (report.backup_folder.empty() ? std::string(" holds none")
                                                       : " in " + report.backup_folder + " holds none")
                      << ".\n";
        else if (backup_asked)
            std::cout << "The files it changed are backed up in " << report.backup_folder << "; "
                      << shellCommand({"tarvik-installer-cli", "restore", report.backup_folder})
                      << " puts them back.\n";
        return;
    }
    // The key names are read by scripts. Those shared with the dry run, such as dry_run and
    // withheld_files, need to keep the same names in both functions.
    json_output::Json out = json_output::transferReport("import", report, report.settings_warnings);
    out["dry_run"] = false;
    out["backup"] = backupJson(report.backup_folder);
    out["changed_files"] = report.written_files;
    out["lock_wait_ms"] = report.lock_wait.count();
    // Kept, always empty, for scripts that read it: values that would break a file refuse the whole import.
    out["withheld_files"] = json_output::Json::array();
    json_output::print(out);
}

// An import that changed no file: the problems its checks found, or the replace that failed, all put back.
ExitCode importRefused(const configuration_transfer::ImportRefused& refused, bool json)
{
    // The empty string fills the place of the details that importFailed passes, since no file is
    // left changed and there is nothing to list. The rolled_back field carries over from the
    // exception whether a replace had to be undone.
    return commandError(refused.what(), json, ExitCode::Failed, "",
                        {{"problems", problemsJson(refused.problems)}, {"rolled_back", refused.rolled_back}});
}

// What a failure part-way leaves when the files replaced before it could not all be put back: those left changed,
// and how to undo them.
ExitCode importFailed(const transfer_run::ImportFailed& failure, bool json)
{
    // The exception carries the report because runImport did not return one; it is the only source
    // here for the changed files and the backup folder.
    const transfer_run::ImportReport& report = failure.report;
    std::string details =
        "The import left " + text_util::plural(report.written_files.size(), "file", "files") + " changed:\n";
    for (const std::string& file : report.written_files)
        details += "  " + file + "\n";
    // The restore command starts as null and is replaced below when there is a backup, so the key
    // is present in either case.
    json_output::Json fields = {{"changed_files", report.written_files},
                                {"backup", backupJson(report.backup_folder)},
                                {"restore_command", nullptr}};
    // Without a backup folder there is no command to offer, and the details end after the list of
    // files.
    if (!report.backup_folder.empty()) {
        // The same built command goes into the text and the JSON, so both name the identical call.
        const std::string restore = shellCommand({"tarvik-installer-cli", "restore", report.backup_folder});
        details += restore + " puts " + (report.written_files.size() == 1 ? "it" : "them") + " back.\n";
        fields["restore_command"] = restore;
    }
    return commandError(failure.what(), json, ExitCode::Failed, details, fields);
}

// Does the work for options that parseTransfer has accepted. An unknown version and a refused dry
// run come back as exit codes; other failures leave as exceptions, so it has to be called inside
// runTransfer's try block.
ExitCode execute(const TransferOptions& options)
{
    const application::Application app = loadApplication(options.configuration.value_or(""));
    // The test needs the loaded catalogue, so it cannot be part of parsing. It stands before
    // either transfer starts, so a mistyped version name ends the command before runExport or
    // runImport is called. A version that was not given is not checked here.
    if (options.version && !app_data::isKnownVersion(*options.version, app.catalogue().versions_list))
        return unknownVersion(*options.version, options.json, app.catalogue().versions_list);
    if (options.half == Half::Export) {
        // The request is a braced list matched by position, so its order must follow the fields of
        // the request type. The import below sets its fields by name.
        printExport(transfer_run::runExport(app, {options.root, options.version, std::nullopt, true, lockWait(),
                                                  lockNotice(), options.store_settings}),
                    options.json);
        return ExitCode::Done;
    }
    transfer_run::ImportRequest request;
    request.root = options.root;
    request.version = options.version;
    request.dry_run = options.dry_run;
    request.store_settings = options.store_settings;
    request.backup.folder = options.backup;
    request.backup.under = options.backup_under;
    request.interruptible = true;
    request.lock_wait = lockWait();
    request.lock_notice = lockNotice();
    // A dry run goes through the same call as a real import and differs in the request's dry_run
    // field; only the printing is separated afterwards.
    const transfer_run::ImportReport report = transfer_run::runImport(app, request);
    if (options.dry_run) return printDryRun(app, report, options.json);
    printImport(report, options);
    return ExitCode::Done;
}

ExitCode runTransfer(Half half, const std::vector<std::string>& args)
{
    TransferOptions options;
    // What counts is whether a code is present, not which one: --help yields Done, and the command
    // still has to stop here.
    if (const auto done = parseTransfer(half, args, options)) return *done;
    try {
        return execute(options);
    } catch (const transfer_run::RequestError& refused) {
        // The root_missing mark of the exception goes along, so that withRootOption can fit the
        // message to a missing root.
        return commandError(withRootOption(refused.what(), refused.root_missing), options.json);
    } catch (const platform::Interrupted& stopped) {
        return commandInterrupted(stopped.what(), options.json);
    } catch (const operation_lock::Busy& busy) {
        return lockBusy(busy, options.json);
    } catch (const transfer_run::ImportFailed& failure) {
        // Handlers are tried from top to bottom, so the specific ones have to stay above the
        // general one. Below it, an exception derived from std::exception would lose its list of
        // changed files and the restore command.
        return importFailed(failure, options.json);
    } catch (const configuration_transfer::ImportRefused& refused) {
        return importRefused(refused, options.json);
    } catch (const std::exception& error) {
        // Takes the remaining standard exceptions, among them those that loading the application
        // may raise, since execute loads it inside the try block.
        return commandError(error.what(), options.json);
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

// Needs neither a root nor a version, so it parses its single flag itself and does not use
// TransferOptions.
ExitCode runVersionsCommand(const std::vector<std::string>& args)
{
    const CommandOptions options = parseCommandOptions(args, {}, {"json"});
    const bool json = options.flag("json");
    if (options.help) {
        std::cout << VERSIONS_USAGE;
        return ExitCode::Done;
    }
    if (!options.error.empty()) return usageError(options.error, VERSIONS_USAGE, json);
    std::vector<std::string> versions;
    try {
        // The application is a temporary that is gone when the statement ends. The list is
        // therefore copied into a vector declared outside the try block, and the printing below
        // uses that copy.
        versions = loadApplication().catalogue().versions_list;
    } catch (const std::exception& error) {
        return commandError(error.what(), json);
    }
    if (json) {
        json_output::Json out = json_output::document("versions");
        out["versions"] = versions;
        json_output::print(out);
        return ExitCode::Done;
    }
    // With no versions in the catalogue the text form prints nothing at all, while the JSON form
    // has an empty array.
    std::string out;
    for (const std::string& name : versions)
        out += name + "\n";
    std::cout << out;
    return ExitCode::Done;
}
