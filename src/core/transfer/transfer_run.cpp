// transfer_run.cpp: export and import with their rules, locks, settings and backups.
#include "transfer_run.h"

#include "import_backup.h"
#include "operation_lock.h"
#include "platform.h"
#include "platform_interrupt.h"
#include "root_folder.h"
#include "text_util.h"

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

void requireRoot(const std::string& root, Half half)
{
    const root_folder::Finding finding =
        root_folder::check(root, half == Half::Export ? "the export root folder" : "the import root folder");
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

// Checks the root folder, takes the locks and stores the settings: what export and import do before their run.
// Returns the warnings of the stored settings.
std::vector<Warning> prepare(const application::Application& app, Half half, operation_lock::Locks& locks,
                             const std::optional<std::string>& root, const std::optional<std::string>& version,
                             const std::optional<cpm::TransferSettingsUpdate>& settings, bool interruptible,
                             bool store_settings)
{
    const std::optional<std::string> given = givenRoot(half, root, settings);
    // Checked before anything is stored or written, a lock file included, also a stored root folder.
    std::string effective = given ? *given : storedRoot(app, half);
    requireRoot(effective, half);
    // One run at a time writes configurations.xml and the installation. Another run may have stored another root
    // folder while this one waited: the stored one is read again under the lock.
    locks.lockApplicationFolder(app);
    if (!given) {
        effective = storedRoot(app, half);
        requireRoot(effective, half);
    }
    locks.lockInstallation(effective);
    if (interruptible) platform::catchInterrupts();
    std::vector<Warning> warnings;
    if (!store_settings) return warnings;
    if (const auto update = settingsToStore(app, half, root, version, settings))
        cpm::writeTransferSettings(app, *update, &warnings);
    if (!warnings.empty()) {
        // A root folder that could not be stored leaves the stored one in use: it must pass the rule too.
        const std::string now = storedRoot(app, half);
        requireRoot(now, half);
        locks.lockInstallation(now);
    }
    return warnings;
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

} // namespace

ExportReport runExport(const application::Application& app, const ExportRequest& request)
{
    operation_lock::Locks locks(request.lock_wait); // held until the run ends
    ExportReport report;
    report.settings_warnings = prepare(app, Half::Export, locks, request.root, request.version, request.settings,
                                       request.interruptible, request.store_settings);
    // Unstored, the given root folder and version stand for the stored ones in this run alone.
    static_cast<TransferReport&>(report) =
        request.store_settings ? configuration_transfer::exportConfigurationsReport(app)
                               : configuration_transfer::exportConfigurationsReport(app, request.root, request.version);
    report.lock_wait = locks.waited();
    return report;
}

ImportReport runImport(const application::Application& app, const ImportRequest& request)
{
    if (request.backup.folder) requireFreeBackupFolder(*request.backup.folder);
    ImportReport report;
    if (request.dry_run) {
        const std::optional<std::string> given = givenRoot(Half::Import, request.root, request.settings);
        requireRoot(given ? *given : storedRoot(app, Half::Import), Half::Import);
        configuration_transfer::ImportPreview preview =
            configuration_transfer::previewImport(app, request.root, request.version);
        report.changes = std::move(preview.changes);
        static_cast<TransferReport&>(report) = std::move(preview);
        return report;
    }
    operation_lock::Locks locks(request.lock_wait);
    report.settings_warnings = prepare(app, Half::Import, locks, request.root, request.version, request.settings,
                                       request.interruptible, request.store_settings);
    report.lock_wait = locks.waited();
    if (request.backup.folder) report.backup_folder = *request.backup.folder;
    if (request.backup.under) report.backup_folder = import_backup::newBackupFolder(*request.backup.under);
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
    return report;
}

} // namespace transfer_run
