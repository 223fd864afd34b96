// unsaved_changes_popup.cpp: the question the configurations editor asks when it is closed with unsaved changes.
#include "unsaved_changes_popup.h"

#include "config_editor.h"
#include "window_util.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

UnsavedChangesPopup::UnsavedChangesPopup(const QString& title, const QString& message, ConfigEditor* editor)
    : m_editor(editor)
{
    setObjectName(QStringLiteral("UnsavedChangesPopup"));
    window_util::setupMessageWindow(this, title);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    lbl_message = new QLabel(message, this);
    lbl_message->setObjectName(QStringLiteral("lbl_message"));
    lbl_message->setTextFormat(Qt::PlainText);
    lbl_message->setContentsMargins(25, 10, 25, 0);
    layout->addWidget(lbl_message);

    auto* row = new QHBoxLayout;
    // 10 pixels around the row, and around each button 2.5 pixels left and right (5 between two) and 5 above and
    // below.
    row->setContentsMargins(12, 15, 13, 15);
    row->setSpacing(5);
    auto addButton = [&](const char* text, const char* name) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        button->setObjectName(QString::fromUtf8(name));
        row->addWidget(button);
        return button;
    };
    row->addStretch();
    btn_yes = addButton("Yes", "btn_yes");
    btn_no = addButton("No", "btn_no");
    btn_cancel = addButton("Cancel", "btn_cancel");
    row->addStretch();
    layout->addLayout(row);
    window_util::keepTitleWhole(this, layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btn_yes, &QPushButton::clicked, this, &UnsavedChangesPopup::saveAndClose);
    connect(btn_no, &QPushButton::clicked, this, &UnsavedChangesPopup::dontSaveAndClose);
    connect(btn_cancel, &QPushButton::clicked, this, &UnsavedChangesPopup::cancelDontClose);
    window_util::setKeyboardButtons(this, btn_yes, [this] { cancelDontClose(); });
    window_util::showOverMainWindow(this);
}

void UnsavedChangesPopup::saveAndClose()
{
    if (m_editor && !m_editor->saveXml()) return;
    if (m_editor) m_editor->closeWithoutAsking();
    close();
}

void UnsavedChangesPopup::dontSaveAndClose()
{
    if (m_editor) m_editor->closeWithoutAsking();
    close();
}

void UnsavedChangesPopup::cancelDontClose()
{
    close();
}
