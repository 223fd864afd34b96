// log_editor.cpp: the log viewer.
#include "log_editor.h"

#include "app_data.h"
#include "downloads.h"
#include "installer_utils.h"
#include "message_windows.h"
#include "window_placement.h"
#include "window_setup.h"
#include "wizard_application.h"

#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextCursor>
#include <QVBoxLayout>

// Shows the log in an editable box and offers to empty or download it. The constructor reads the
// file once, so the box is a copy that later log entries do not reach. Clearing acts on both box
// and file, while downloading goes back to the file and ignores what was typed.
LogEditor::LogEditor()
{
    setObjectName(QStringLiteral("LogEditor"));
    window_setup::setupSecondaryWindow(this, QStringLiteral("Log editor"));
    resize(1000, 500);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 7, 7, 7);

    menu_bar = new QMenuBar(this);
    menu_bar->setObjectName(QStringLiteral("menu_bar"));
    QMenu* fileMenu = menu_bar->addMenu(QStringLiteral("&File"));
    act_clear = fileMenu->addAction(QStringLiteral("&Clear"));
    act_clear->setObjectName(QStringLiteral("act_clear"));
    act_download = fileMenu->addAction(QStringLiteral("&Download.."));
    act_download->setObjectName(QStringLiteral("act_download"));
    layout->setMenuBar(menu_bar);

    txb_log = new QPlainTextEdit(this);
    txb_log->setObjectName(QStringLiteral("txb_log"));
    txb_log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txb_log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    layout->addWidget(txb_log);

    // A throw here leaves the constructor before the window is shown; ImportExportPopup catches
    // and reports it.
    txb_log->setPlainText(QString::fromStdString(wizard_application::current().readAppFile(app_data::LOG_FILENAME)));
    // The latest entry is what the user came for.
    txb_log->moveCursor(QTextCursor::End);

    // Nothing typed here is ever saved, so Esc closes at once.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    connect(act_clear, &QAction::triggered, this, &LogEditor::btnClearLog);
    connect(act_download, &QAction::triggered, this, &LogEditor::btnDownloadLog);
    window_setup::openMenuBarOnF10(this, menu_bar);
    window_placement::showOverMainWindow(this);
    // Done after showing, because the box has its real size only then and the scroll position
    // depends on it.
    txb_log->ensureCursorVisible();
}

void LogEditor::btnClearLog() const
{
    txb_log->clear();
    // Only the file write can fail here, so it alone is wrapped.
    message_windows::runReportingErrors(QStringLiteral("Clearing the log file"), [] {
        installer_utils::writeStringToFile(wizard_application::current().logPath(), "");
    });
}

void LogEditor::btnDownloadLog()
{
    std::string content;
    const bool read = message_windows::runReportingErrors(QStringLiteral("Reading the log file"), [&] {
        content = wizard_application::current().readAppFile(app_data::LOG_FILENAME);
    });
    // After a failed read content is still empty, and without this test an empty copy would be
    // saved. A log that is really empty is still downloaded.
    if (read) downloadFile(app_data::LOG_FILENAME, content);
}
