// transfer_run.cpp: export and import with their rules, locks, settings and backups.
#include "transfer_run.h"

#include "import_backup.h"
#include "operation_lock.h"
#include "platform.h"
#include "platform_interrupt.h"
#include "root_folder.h"
#include "text_util.h"
#include "transfer_log.h"

#include <filesystem>

namespace transfer_run {
namespace {

namespace cpm = configuration_parameter_manager;

enum class Half { Export, Import };

std::string& rootOf(cpm::TransferSettings& settings, Half half)
{
    return half == Half::Export ? settings.root_folderpath_export : settings.root_folderpath_import;
}

std::string storedRoot(const application::Application& app, Half half)
{
    cpm::TransferSettings stored = cpm::readTransferSettings(app);
    return rootOf(stored, half);
}

// The version that a run names: the given one (trimmed), else the stored one.
std::string versionToUse(const application::Application& app, Half half, const std::optional<std::string>& version,
                         const std::optional<cpm::TransferSettingsUpdate>& settings)
{
    std::optional<std::string> named = version;
    if (settings) named = half == Half::Export ? settings->TRV_version_export : settings->TRV_version_import;
    if (named) return text_util::trimWhitespace(*named);
    const cpm::TransferSettings stored = cpm::readTransferSettings(app);
    return half == Half::Export ? stored.TRV_version_export : stored.TRV_version_import;
}

// The root folder rule, and that the folder holds at least one file of the version: an empty folder or the wrong
// one would otherwise end in an export that stores nothing found, or an import that writes nowhere, both "done".
void requireRoot(const application::Application& app, const std::string& root, const std::string& version, Half half)
{
    const root_folder::Finding finding = root_folder::checkInstallation(
        app.catalogue(), root, version, half == Half::Export ? "the export root folder" : "the import root folder");
    if (!finding) return;
    RequestError error(finding.text);
    error.root_missing = finding.problem == root_folder::Problem::Missing;
    throw error;
}

// What the run stores first: the wizard's four settings, or the given half with the other half as stored (all four
// in one write, as the wizard saves them).
std::optional<cpm::TransferSettingsUpdate> settingsToStore(const application::Application& app, Half half,
                                                           const std::optional<std::string>& root,
                                                           const std::optional<std::string>& version,
                                                           const std::optional<cpm::TransferSettingsUpdate>& settings)
{
    if (settings) return settings;
    if (!root && !version) return std::nullopt;
    // Read without logging: the operation that follows reads the versions again and logs what is missing once.
    cpm::TransferSettings stored = cpm::readTransferSettings(app);
    std::string& stored_root = rootOf(stored, half);
    std::string& stored_version = half == Half::Export ? stored.TRV_version_export : stored.TRV_version_import;
    if (root) stored_root = *root;
    if (version) stored_version = *version;
    return cpm::TransferSettingsUpdate{stored.root_folderpath_export, stored.root_folderpath_import,
                                       stored.TRV_version_export, stored.TRV_version_import};
}

// The root folder that a run names: the given one (trimmed, as the readers trim a stored one), else the stored one.
std::optional<std::string> givenRoot(Half half, const std::optional<std::string>& root,
                                     const std::optional<cpm::TransferSettingsUpdate>& settings)
{
    if (settings) {
        const std::optional<std::string>& named =
            half == Half::Export ? settings->root_folderpath_export : settings->root_folderpath_import;
        if (named) return text_util::trimWhitespace(*named);
        return std::nullopt;
    }
    if (root) return text_util::trimWhitespace(*root);
    return std::nullopt;
}

// The installation a run works on, as decided under its locks.
struct Prepared
{
    std::vector<Warning> settings_warnings; // those of the settings stored first
    std::string root;
    std::string version;
};

// Checks the root folder, takes the locks and stores the settings: what export and import do before their run.
Prepared prepare(const application::Application& app, Half half, operation_lock::Locks& locks,
                 const std::optional<std::string>& root, const std::optional<std::string>& version,
                 const std::optional<cpm::TransferSettingsUpdate>& settings, bool interruptible, bool store_settings)
{
    const std::optional<std::string> given = givenRoot(half, root, settings);
    // Checked before anything is stored or written, a lock file included, also a stored root folder.
    std::string effective = given ? *given : storedRoot(app, half);
    requireRoot(app, effective, versionToUse(app, half, version, settings), half);
    // One run at a time writes configurations.xml and the installation. Another run may have stored another root
    // folder while this one waited: the stored one is read again under the lock.
    locks.lockApplicationFolder(app);
    if (!given) {
        effective = storedRoot(app, half);
        requireRoot(app, effective, versionToUse(app, half, version, settings), half);
    }
    locks.lockInstallation(effective);
    if (interruptible) platform::catchInterrupts();
    Prepared prepared;
    if (!store_settings) {
        // Unstored, the given root folder and version stand for the stored ones in this run alone.
        prepared.root = effective;
        prepared.version = versionToUse(app, half, version, settings);
        return prepared;
    }
    if (const auto update = settingsToStore(app, half, root, version, settings))
        cpm::writeTransferSettings(app, *update, &prepared.settings_warnings);
    // What the run reads now, stored: a root folder that could not be stored leaves the stored one in use, which
    // must pass the rule too.
    const cpm::TransferSettings now = cpm::readTransferSettings(app);
    prepared.version = half == Half::Export ? now.TRV_version_export : now.TRV_version_import;
    prepared.root = half == Half::Export ? now.root_folderpath_export : now.root_folderpath_import;
    if (!prepared.settings_warnings.empty()) {
        requireRoot(app, prepared.root, prepared.version, half);
        locks.lockInstallation(prepared.root);
    }
    return prepared;
}

std::string startText(const Prepared& prepared)
{
    return "root folder " + transfer_log::trailFolder(root_folder::asUsed(prepared.root)) + ", version " +
           text_util::showUnprintable(prepared.version);
}

std::string warningsText(int count)
{
    return std::to_string(count) + (count == 1 ? " warning" : " warnings");
}

// What keeps a folder from taking a new backup: it must be new or empty.
void requireFreeBackupFolder(const std::string& folder)
{
    std::error_code error;
    const auto status = std::filesystem::status(platform::fsPath(folder), error);
    if (status.type() == std::filesystem::file_type::not_found) return;
    if (!std::filesystem::is_directory(status))
        throw RequestError("the backup folder \"" + folder + "\" is a file, not a folder");
    if (!import_backup::isFreeFolder(folder))
        throw RequestError("the backup folder \"" + folder +
                           "\" is not empty; a backup goes into a new or empty folder");
}

// A backup under a parent folder is kept only when it holds a file; one log entry names it and its files.
void settleDatedBackup(const application::Application& app, const BackupRequest& request, ImportReport& report)
{
    const std::string& folder = report.backup_folder;
    if (report.backed_up_files.empty()) {
        // Nothing changed, or the import ended before it replaced a file: no file needs its backup.
        std::error_code error;
        std::filesystem::remove_all(platform::fsPath(folder), error);
        report.backup_folder.clear();
        return;
    }
    app.log("Import backup: the files this import changed are saved in " + folder + ": " +
            text_util::join(report.backed_up_files) + ". \"tarvik-installer-cli restore " + folder +
            "\" puts them back.");
    if (request.keep_latest > 0) import_backup::pruneBackups(*request.under, request.keep_latest);
}

ExportReport exportRun(const application::Application& app, const ExportRequest& request, transfer_log::Trail& trail)
{
    operation_lock::Locks locks(request.lock_wait, request.lock_notice); // held until the run ends
    ExportReport report;
    const Prepared prepared = prepare(app, Half::Export, locks, request.root, request.version, request.settings,
                                      request.interruptible, request.store_settings);
    report.settings_warnings = prepared.settings_warnings;
    trail.started(startText(prepared));
    static_cast<TransferReport&>(report) =
        request.store_settings ? configuration_transfer::exportConfigurationsReport(app)
                               : configuration_transfer::exportConfigurationsReport(app, request.root, request.version);
    report.lock_wait = locks.waited();
    return report;
}

ImportReport previewRun(const application::Application& app, const ImportRequest& request)
{
    ImportReport report;
    const std::optional<std::string> given = givenRoot(Half::Import, request.root, request.settings);
    requireRoot(app, given ? *given : storedRoot(app, Half::Import),
                versionToUse(app, Half::Import, request.version, request.settings), Half::Import);
    configuration_transfer::ImportPreview preview =
        configuration_transfer::previewImport(app, request.root, request.version);
    report.changes = std::move(preview.changes);
    report.problems = std::move(preview.problems);
    const std::size_t files = preview.files_to_write.size();
    static_cast<TransferReport&>(report) = std::move(preview);
    report.summary = "Dry run: " + text_util::plural(files, "file would change", "files would change") + ", " +
                     text_util::plural(static_cast<std::size_t>(report.warning_count), "warning", "warnings") + ".";
    return report;
}

ImportReport importRun(const application::Application& app, const ImportRequest& request, transfer_log::Trail& trail)
{
    ImportReport report;
    operation_lock::Locks locks(request.lock_wait, request.lock_notice);
    const Prepared prepared = prepare(app, Half::Import, locks, request.root, request.version, request.settings,
                                      request.interruptible, request.store_settings);
    report.settings_warnings = prepared.settings_warnings;
    report.lock_wait = locks.waited();
    if (request.backup.folder) report.backup_folder = *request.backup.folder;
    if (request.backup.under) report.backup_folder = import_backup::newBackupFolder(*request.backup.under);
    trail.started(startText(prepared) + (report.backup_folder.empty()
                                             ? std::string(", no backup")
                                             : ", backup folder " + transfer_log::trailFolder(report.backup_folder)));
    const auto backup = report.backup_folder.empty() ? std::optional<std::string>() : report.backup_folder;
    try {
        if (request.store_settings)
            configuration_transfer::importConfigurationsInto(app, report, backup);
        else
            configuration_transfer::importConfigurationsInto(app, report, backup, request.root, request.version);
    } catch (const platform::Interrupted&) {
        if (request.backup.under) settleDatedBackup(app, request.backup, report);
        throw;
    } catch (const std::exception& failure) {
        if (request.backup.under) settleDatedBackup(app, request.backup, report);
        if (report.written_files.empty()) throw;
        throw ImportFailed(failure.what(), std::move(report));
    }
    if (request.backup.under) settleDatedBackup(app, request.backup, report);
    // A backup folder that received nothing is not there (any more).
    if (report.backed_up_files.empty()) report.backup_folder.clear();
    return report;
}

std::string importEnded(const ImportReport& report)
{
    std::string text = transfer_log::filesText(report.written_files, "file", "files", "written");
    if (!report.backup_folder.empty() && !report.written_files.empty())
        text += "; backed up in " + transfer_log::trailFolder(report.backup_folder);
    return text + "; " + warningsText(report.warning_count);
}

std::string importRefused(const configuration_transfer::ImportRefused& refused)
{
    // The refusal says "nothing was changed" itself, and names the problems it found.
    std::string text = refused.what();
    for (const configuration_transfer::FileProblem& problem : refused.problems) {
        const std::string named = problem.path + ": " + problem.reason;
        if (text.find(named) == std::string::npos) text += "; " + named;
    }
    return text;
}

std::string importFailed(const ImportFailed& failed)
{
    std::string text = std::string(failed.what()) + "; " +
                       transfer_log::filesText(failed.report.written_files, "file", "files", "written before it");
    if (!failed.report.backup_folder.empty())
        text += "; their backup is in " + transfer_log::trailFolder(failed.report.backup_folder);
    return text;
}

} // namespace

ExportReport runExport(const application::Application& app, const ExportRequest& request)
{
    transfer_log::Trail trail(app, "Export");
    try {
        ExportReport report = exportRun(app, request, trail);
        trail.end("ended", "configurations.xml written; " + warningsText(report.warning_count));
        return report;
    } catch (const std::exception& failure) {
        trail.endWith(failure);
        throw;
    }
}

ImportReport runImport(const application::Application& app, const ImportRequest& request)
{
    if (request.backup.folder) requireFreeBackupFolder(*request.backup.folder);
    if (request.dry_run) return previewRun(app, request);
    transfer_log::Trail trail(app, "Import");
    try {
        ImportReport report = importRun(app, request, trail);
        trail.end("ended", importEnded(report));
        return report;
    } catch (const configuration_transfer::ImportRefused& refused) {
        trail.end("refused", importRefused(refused));
        throw;
    } catch (const ImportFailed& failed) {
        trail.end("failed", importFailed(failed));
        throw;
    } catch (const std::exception& failure) {
        trail.endWith(failure);
        throw;
    }
}

} // namespace transfer_run
