// unsaved_changes_popup.cpp: the question the configurations editor asks when it is closed with unsaved changes.
#include "unsaved_changes_popup.h"

#include "window_placement.h"
#include "window_setup.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <utility>

// Asks what to do with unsaved changes and turns each of three answers into a method call. The
// constructor stores the two callbacks, builds the text and the buttons, then connects and shows
// them. "Yes" may be refused by the save callback, and then nothing closes; "No" goes straight to
// closing the editor; "Cancel" leaves the editor alone. Showing comes last because the window is
// sized and centred from its finished content.
UnsavedChangesPopup::UnsavedChangesPopup(const QString& title, const QString& message, std::function<bool()> save,
                                         std::function<void()> closeEditor)
    : m_save(std::move(save)), m_close_editor(std::move(closeEditor))
{
    setObjectName(QStringLiteral("UnsavedChangesPopup"));
    window_setup::setupMessageWindow(this, title);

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
    // Margins are whole pixels, so the two sides of 12.5 (10 + 2.5) become 12 and 13, which keeps
    // their sum of 25.
    row->setSpacing(5);
    // Each call appends to the row, so the order of the calls is the order on screen, and they
    // must stand between the two stretches to stay centred.
    auto addButton = [&](const char* text, const char* name) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        button->setObjectName(QString::fromUtf8(name));
        row->addWidget(button);
        return button;
    };
    row->addStretch();
    btn_yes = addButton("&Yes", "btn_yes");
    btn_no = addButton("&No", "btn_no");
    btn_cancel = addButton("&Cancel", "btn_cancel");
    row->addStretch();
    layout->addLayout(row);
    window_setup::keepTitleWhole(this, layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btn_yes, &QPushButton::clicked, this, &UnsavedChangesPopup::saveAndClose);
    connect(btn_no, &QPushButton::clicked, this, &UnsavedChangesPopup::dontSaveAndClose);
    connect(btn_cancel, &QPushButton::clicked, this, &UnsavedChangesPopup::cancelDontClose);
    window_setup::setKeyboardButtons(this, btn_yes, [this] { cancelDontClose(); });
    // Cancel gets no plain letter key here, only the mnemonic from its "&".
    for (const auto& [key, button] : {std::pair{Qt::Key_Y, btn_yes}, std::pair{Qt::Key_N, btn_no}}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
    }
    window_placement::showOverMainWindow(this);
}

void UnsavedChangesPopup::saveAndClose()
{
    // A missing save callback counts as success. A failed save returns before anything is closed,
    // so the user can answer again.
    if (m_save && !m_save()) return;
    if (m_close_editor) m_close_editor();
    close();
}

// Differs from saveAndClose only in never calling m_save, so the editor's closing cannot be held
// up by a failed save.
void UnsavedChangesPopup::dontSaveAndClose()
{
    if (m_close_editor) m_close_editor();
    close();
}

void UnsavedChangesPopup::cancelDontClose()
{
    close();
}
