// transfer_run.h: export and import as the wizard and the command run them: the root folder rule, the transfer
// settings stored first, one run at a time (operation_lock.h), the backup an import takes, and a typed report.
#pragma once

#include "application.h"
#include "configuration_parameter_manager.h"
#include "configuration_transfer.h"
#include "operation_lock.h"
#include "platform_error.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace transfer_run {

using configuration_parameter_manager::TransferSettingsUpdate;
using configuration_transfer::FileChange;
using configuration_transfer::TransferReport;
using configuration_transfer::Warning;

struct ExportRequest
{
    // Given ones stand for the stored export root folder and version and are stored first (as the wizard's
    // "export" stores its page); absent ones are taken as stored.
    std::optional<std::string> root;
    std::optional<std::string> version;
    // Stored before the run, all four at once, in place of root and version (the wizard's page).
    std::optional<TransferSettingsUpdate> settings;
    // Ctrl-C and SIGTERM end the run between two files (platform::Interrupted), from the moment its locks are held.
    bool interruptible = false;
    std::chrono::milliseconds lock_wait = operation_lock::WAIT_LIMIT;
    // Told when the run begins to wait for a lock (the command says so on standard error).
    operation_lock::WaitNotice lock_notice;
    // false: root and version are used for this run only and nothing is stored (automation, which must not move the
    // wizard's settings); the export still stores the values it reads.
    bool store_settings = true;
};

struct ExportReport : TransferReport
{
    std::vector<Warning> settings_warnings; // logged while the settings were stored, before the run's own
    std::chrono::milliseconds lock_wait{0}; // how long the run waited for its locks
};

// Where an import keeps the bytes of the files it replaces.
struct BackupRequest
{
    // A new or empty folder (import --backup). An import that changes nothing leaves none (one given empty stays
    // empty).
    std::optional<std::string> folder;
    // A folder under which a new one named after the local date and time is made (the wizard's backups/,
    // import --backup-under): removed again when the import changed nothing, and logged with the files it holds.
    std::optional<std::string> under;
    // With `under`: how many of the backups there are kept, the oldest going first (0: all).
    std::size_t keep_latest = 0;
};

struct ImportRequest
{
    std::optional<std::string> root;
    std::optional<std::string> version;
    std::optional<TransferSettingsUpdate> settings;
    // Change nothing: no lock, no log entry, nothing stored; report what an import would do (ImportReport::changes).
    bool dry_run = false;
    BackupRequest backup;
    bool interruptible = false;
    std::chrono::milliseconds lock_wait = operation_lock::WAIT_LIMIT;
    operation_lock::WaitNotice lock_notice;
    // false: root and version are used for this run only, configurations.xml is not touched.
    bool store_settings = true;
};

struct ImportReport : TransferReport
{
    std::vector<Warning> settings_warnings;
    std::chrono::milliseconds lock_wait{0};
    std::vector<FileChange> changes; // dry run: every file whose text would change
    // dry run: what would make the import refuse (ImportRefused); the summary then is the plan's all the same.
    std::vector<configuration_transfer::FileProblem> problems;
    std::string backup_folder; // the backup of the files written, "" when none is kept
};

// A request that cannot run: a root folder that breaks the rule (root_folder.h), or a backup folder that is not
// new or empty. Nothing was stored, logged or written.
struct RequestError : platform::Error
{
    using platform::Error::Error;
    bool root_missing = false; // no root folder was given or stored
};

// The import failed part-way and could not put back every file it had replaced: the message is the failure's and
// the putting back's, `report` names the files left changed (written_files) and the backup that holds them.
struct ImportFailed : platform::Error
{
    ImportFailed(const std::string& message, ImportReport done) : platform::Error(message), report(std::move(done)) {}
    ImportReport report;
};

// Exports the catalogue's parameters of the export installation into configurations.xml. Throws RequestError,
// operation_lock::Busy (with how long it waited), platform::Interrupted, and what export raises.
ExportReport runExport(const application::Application& app, const ExportRequest& request);

// Imports the values of configurations.xml into the import installation, all files or none (or shows what it would
// do: "Dry run: <n> files would change, <m> warnings.", and the problems that the import would refuse for). Throws
// RequestError, operation_lock::Busy, platform::Interrupted, import_backup::BackupError and
// configuration_transfer::ImportRefused while no file has changed, ImportFailed when files stay changed after a
// failure, and what import raises before its first write.
ImportReport runImport(const application::Application& app, const ImportRequest& request);

} // namespace transfer_run
