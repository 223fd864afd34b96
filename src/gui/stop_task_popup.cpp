// stop_task_popup.cpp: the question whether to stop a running task.
#include "stop_task_popup.h"
#include "widget_style.h"
#include "window_placement.h"
#include "window_setup.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <utility>

// Asks a yes-or-no question in a window of its own and calls the stop callback only on "Yes". The
// constructor does all the work: it builds the text and the button row, connects the answers, and
// shows the window last, because showing it measures the finished layout. Mouse clicks and the Y
// and N keys go through the same button signals, so each answer has one path.
StopTaskPopup::StopTaskPopup(const QString& title, const QString& message, std::function<void()> stop)
    : m_stop(std::move(stop))
{
    setObjectName(QStringLiteral("StopTaskPopup"));
    window_setup::setupMessageWindow(this, title);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    lbl_message = widget_style::plainLabel(message, this, QStringLiteral("lbl_message"));
    lbl_message->setContentsMargins(25, 10, 25, 0);
    layout->addWidget(lbl_message);

    btn_yes = new QPushButton(QStringLiteral("&Yes"), this);
    btn_yes->setObjectName(QStringLiteral("btn_yes"));
    btn_no = new QPushButton(QStringLiteral("&No"), this);
    btn_no->setObjectName(QStringLiteral("btn_no"));
    // The row has no parent until addLayout hands it to the outer layout; the stretches at both
    // ends keep the buttons centred.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 15, 10, 15);
    row->addStretch();
    row->addWidget(btn_yes);
    row->addWidget(btn_no);
    row->addStretch();
    layout->addLayout(row);
    window_setup::keepTitleWhole(this, layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The question is closed before the callback runs. An empty callback is skipped, since calling
    // an empty std::function throws.
    connect(btn_yes, &QPushButton::clicked, this, [this] {
        close();
        if (m_stop) m_stop();
    });
    connect(btn_no, &QPushButton::clicked, this, &QWidget::close);
    // Ending a program half-way is not what Enter on an unread question should do.
    window_setup::setKeyboardButtons(this, btn_no, [this] { close(); });
    for (const auto& [key, button] : {std::pair{Qt::Key_Y, btn_yes}, std::pair{Qt::Key_N, btn_no}}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
    }
    window_placement::showOverMainWindow(this);
}
