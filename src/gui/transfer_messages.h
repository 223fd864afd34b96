// transfer_messages.h: what the wizard's windows say at the end of an export or import: the result, a request that
// was refused (a root folder that is no installation's), an import refused before it changed a file, and one that
// left files changed, each with the way to undo what it did.
#pragma once

#include "configuration_transfer.h"
#include "transfer_run.h"

#include <QString>

#include <string>

namespace transfer_messages {

// A window to open: its title and message, the command that undoes an import ("" for none: no "Copy undo command"
// button) and whether it is a failure.
struct Shown
{
    QString title;
    QString message;
    QString undo_command;
    bool failed = false;
};

// The command that puts back what an import saved in backup_folder, as a shell of this system reads it pasted.
QString undoCommand(const std::string& backup_folder);

// "Export Completed" with the summary.
Shown exportDone(const transfer_run::ExportReport& report);
// "Import Completed" with the summary and, when files were changed, the backup folder and how to undo the import
// (run in app_folder).
Shown importDone(const transfer_run::ImportReport& report, const std::string& app_folder);
// An "Error": "<what> failed:" and the reason (the folder named in it), and that nothing was stored or written.
// A root folder that was not given at all is asked for under its label of the page (folderLabel).
Shown requestRefused(const QString& what, const QString& folderLabel, const transfer_run::RequestError& error);
// An "Error": nothing was written, and every file with its reason.
Shown importRefused(const configuration_transfer::ImportRefused& refused);
// An "Error": the failure, the files that stay changed, the backup that holds them and how to undo the import.
Shown importFailed(const transfer_run::ImportFailed& failure, const std::string& app_folder);

} // namespace transfer_messages
