// option_menu.cpp: a drop-down menu button that shows its current value.
#include "option_menu.h"

#include <QMenu>

#include <algorithm>

OptionMenu::OptionMenu(QWidget* parent, const QStringList& entries, const QString& value)
    : QPushButton(parent), m_entries(entries)
{
    // Light grey like the classic option menus, with room for the drop-down arrow.
    setStyleSheet(QStringLiteral("QPushButton { background-color: lightgrey; border: 1px solid #a0a0a0;"
                                 " border-radius: 2px; padding: 3px 22px 3px 8px; text-align: left; }"
                                 "QPushButton::menu-indicator { subcontrol-origin: padding;"
                                 " subcontrol-position: right center; right: 6px; }"));
    auto* menu = new QMenu(this);
    for (const QString& entry : entries) {
        QAction* action = menu->addAction(entry);
        connect(action, &QAction::triggered, this, [this, entry] { setValue(entry); });
    }
    setMenu(menu);
    setValue(value);
}

// As wide as the longest entry (or the current value), so that picking one does not make the button jump.
QSize OptionMenu::sizeHint() const
{
    QSize size = QPushButton::sizeHint();
    int widest = fontMetrics().horizontalAdvance(text());
    for (const QString& entry : m_entries)
        widest = std::max(widest, fontMetrics().horizontalAdvance(entry));
    size.rwidth() += widest - fontMetrics().horizontalAdvance(text());
    return size;
}

QSize OptionMenu::minimumSizeHint() const
{
    return sizeHint();
}

void OptionMenu::setValue(const QString& value)
{
    m_value = value;
    setText(value);
    updateGeometry();
    emit valueChanged(value);
}
