// import_export_popup.cpp: the result window of export and import.
#include "import_export_popup.h"

#include "log_editor.h"
#include "message_windows.h"
#include "popups.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

// Shows the result of an export or import and offers the next steps. The constructor builds the
// message and a centred button row through the message_window helpers; the two click handlers then
// copy the undo command or replace this window with a LogEditor. m_undo_command is set once, at
// construction, and decides whether the copy button exists.
ImportExportPopup::ImportExportPopup(const QString& title, const QString& message, QString undoCommand)
    : m_undo_command(std::move(undoCommand))
{
    setObjectName(QStringLiteral("ImportExportPopup"));
    QVBoxLayout* layout = message_window::begin(this, title);
    lbl_message = message_window::addMessageText(this, layout, message, 40, 10, 0);
    btn_ok = message_window::addOkButton(this);
    btn_view_log = new QPushButton(QStringLiteral("&View log file"), this);
    btn_view_log->setObjectName(QStringLiteral("btn_view_log"));
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(10, 10, 10, 10);
    buttonRow->addStretch();
    buttonRow->addWidget(btn_ok);
    buttonRow->addWidget(btn_view_log);
    // With an empty command btn_copy_undo stays null and nothing is connected to copyUndoCommand.
    if (!m_undo_command.isEmpty()) {
        btn_copy_undo = new QPushButton(QStringLiteral("&Copy undo command"), this);
        btn_copy_undo->setObjectName(QStringLiteral("btn_copy_undo"));
        buttonRow->addWidget(btn_copy_undo);
        connect(btn_copy_undo, &QPushButton::clicked, this, &ImportExportPopup::copyUndoCommand);
    }
    buttonRow->addStretch();
    layout->addLayout(buttonRow);
    connect(btn_view_log, &QPushButton::clicked, this, &ImportExportPopup::closeAndOpenLogEditor);
    message_window::finish(this, layout, btn_ok);
}

// Needs a non-empty undo command, because btn_copy_undo is used without a null check.
void ImportExportPopup::copyUndoCommand()
{
    QGuiApplication::clipboard()->setText(m_undo_command);
    btn_copy_undo->setText(QStringLiteral("Undo command copied"));
}

void ImportExportPopup::closeAndOpenLogEditor()
{
    close();
    // The lambda captures nothing of this closing window, and an exception from the LogEditor
    // constructor is reported rather than leaving the click handler.
    message_windows::runReportingErrors(QStringLiteral("Opening the log file"), [] { new LogEditor(); });
}
