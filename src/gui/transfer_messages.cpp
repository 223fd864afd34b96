// transfer_messages.cpp: the texts of the wizard's windows at the end of an export or import.
#include "transfer_messages.h"

#include "message_windows.h"
#include "platform.h"
#include "secret_masking.h"

#include <QChar>
#include <QStringList>

namespace transfer_messages {

namespace {

QString text(const std::string& utf8)
{
    // A reason may quote what a file holds, a connection string among it.
    return QString::fromStdString(secret_masking::maskSecrets(utf8));
}

// Core's reasons are phrases ("the root folder ... does not exist"); a window's line begins with a capital.
QString sentence(const std::string& reason)
{
    // Masking comes first, so it sees the reason exactly as core wrote it; only the masked text is
    // then made a sentence.
    return message_windows::asSentence(text(reason));
}

// Each path is masked and indented by two blanks on a line of its own. No line feed follows the
// last one, so callers begin whatever comes next with their own; an empty list gives an empty
// string.
QString fileList(const std::vector<std::string>& files)
{
    QStringList lines;
    for (const std::string& file : files)
        lines << QStringLiteral("  ") + text(file);
    return lines.join(QLatin1Char('\n'));
}

// The command comes from undoCommand, as does Shown::undo_command, so the one shown and the one
// offered for copying stay the same.
QString undoLines(const std::string& backup_folder, const std::string& app_folder)
{
    return QStringLiteral("To undo the import, run in the application folder ") + text(app_folder) +
           QStringLiteral(":\n  ") + undoCommand(backup_folder);
}

} // namespace

// The folder is quoted but not passed through text(): a masked path would no longer name the real
// backup folder.
QString undoCommand(const std::string& backup_folder)
{
    return QStringLiteral("tarvik-installer-cli restore ") +
           QString::fromStdString(platform::shellQuoted(backup_folder));
}

Shown exportDone(const transfer_run::ExportReport& report)
{
    return {QStringLiteral("Export Completed"), QString::fromStdString(report.summary), QString(), false};
}

Shown importDone(const transfer_run::ImportReport& report, const std::string& app_folder)
{
    Shown shown{QStringLiteral("Import Completed"), QString::fromStdString(report.summary), QString(), false};
    if (report.backup_folder.empty()) {
        // Without a backup the undo command stays empty. The line is added only when the list of
        // written files is empty too, since otherwise it would be untrue.
        if (report.written_files.empty())
            shown.message += QStringLiteral("\n\nNo file changed, so no backup was kept.");
        return shown;
    }
    shown.message += QStringLiteral("\n\nThe files it changed were saved first in\n  ") + text(report.backup_folder) +
                     QStringLiteral("\n") + undoLines(report.backup_folder, app_folder);
    shown.undo_command = undoCommand(report.backup_folder);
    return shown;
}

Shown requestRefused(const QString& what, const QString& folderLabel, const transfer_run::RequestError& error)
{
    // A missing root folder has no path to name, so the error's own text is replaced by a request
    // that quotes folderLabel.
    const QString reason = error.root_missing
                               ? QStringLiteral("No root folder was given: enter the installation's root folder under "
                                                "\"") +
                                     folderLabel + QStringLiteral("\".")
                               : sentence(error.what());
    return {QStringLiteral("Error"),
            what + QStringLiteral(" failed:\n") + reason + QStringLiteral("\nNothing was stored or written."),
            QString(), true};
}

Shown importRefused(const configuration_transfer::ImportRefused& refused)
{
    QString message = QStringLiteral("Import failed: nothing was written.\n");
    // Either way nothing stays changed: rolled_back tells a replacement that failed midway and was
    // reverted from checks that failed before the first replacement.
    message += refused.rolled_back
                   ? QStringLiteral("A file could not be replaced, and the files replaced before it were put back as "
                                    "they were:\n")
                   : QStringLiteral("The import checks every file before it changes one, and found:\n");
    QStringList lines;
    for (const configuration_transfer::FileProblem& problem : refused.problems)
        lines << QStringLiteral("  ") + text(problem.path) + QStringLiteral(": ") + text(problem.reason);
    // With no problem listed for a single file, the exception's own text stands in, so the message
    // doesn't end at the colon.
    if (lines.isEmpty()) lines << QStringLiteral("  ") + sentence(refused.what());
    message += lines.join(QLatin1Char('\n'));
    return {QStringLiteral("Error"), message, QString(), true};
}

// Unlike importRefused, this covers an import that stopped with files left changed; the report
// carried by the failure says which, and where their backup is.
Shown importFailed(const transfer_run::ImportFailed& failure, const std::string& app_folder)
{
    const transfer_run::ImportReport& report = failure.report;
    const std::size_t count = report.written_files.size();
    // The count picks the wording: 1 gives "This file was written before", 3 gives "These 3 files
    // were written before".
    QString message =
        QStringLiteral("Import failed:\n") + sentence(failure.what()) + QStringLiteral("\n\n") +
        (count == 1 ? QStringLiteral("This file was written before, and stays changed:\n")
                    : QStringLiteral("These %1 files were written before, and stay changed:\n").arg(count)) +
        fileList(report.written_files);
    Shown shown{QStringLiteral("Error"), message, QString(), true};
    if (report.backup_folder.empty()) {
        shown.message += QStringLiteral("\nNo backup of them was kept.");
        return shown;
    }
    shown.message += QStringLiteral("\n\nThe backup in\n  ") + text(report.backup_folder) +
                     QStringLiteral("\nholds them as they were. ") + undoLines(report.backup_folder, app_folder);
    // Set only once a backup folder is known, because the restore command needs one to read from.
    shown.undo_command = undoCommand(report.backup_folder);
    return shown;
}

} // namespace transfer_messages
