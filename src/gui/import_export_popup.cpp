// import_export_popup.cpp: the result window of export and import.
#include "import_export_popup.h"

#include "log_editor.h"
#include "message_windows.h"
#include "popups.h"
#include "window_placement.h"
#include "window_setup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ImportExportPopup::ImportExportPopup(const QString& title, const QString& message)
{
    setObjectName(QStringLiteral("ImportExportPopup"));
    window_setup::setupMessageWindow(this, title);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Wrapped as a message window wraps its text: a summary that names every parameter on one line would otherwise
    // make the window wider than any screen.
    lbl_message = new QLabel(wrapMessage(message), this);
    lbl_message->setObjectName(QStringLiteral("lbl_message"));
    lbl_message->setTextFormat(Qt::PlainText);
    lbl_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbl_message->setContentsMargins(40, 10, 40, 0);
    layout->addWidget(window_placement::screenBoundArea(lbl_message, this, MESSAGE_ROOM));

    btn_ok = new QPushButton(QStringLiteral("&Ok"), this);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_view_log = new QPushButton(QStringLiteral("&View log file"), this);
    btn_view_log->setObjectName(QStringLiteral("btn_view_log"));
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(10, 10, 10, 10);
    buttonRow->addStretch();
    buttonRow->addWidget(btn_ok);
    buttonRow->addWidget(btn_view_log);
    buttonRow->addStretch();
    layout->addLayout(buttonRow);
    window_setup::keepTitleWhole(this, layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btn_ok, &QPushButton::clicked, this, &QWidget::close);
    connect(btn_view_log, &QPushButton::clicked, this, &ImportExportPopup::closeAndOpenLogEditor);
    window_setup::setKeyboardButtons(this, btn_ok, [this] { close(); });
    window_placement::showOverMainWindow(this);
}

void ImportExportPopup::closeAndOpenLogEditor()
{
    close();
    message_windows::runReportingErrors(QStringLiteral("Opening the log file"), [] { new LogEditor(); });
}
