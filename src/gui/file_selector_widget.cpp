// file_selector_widget.cpp: a labelled folder entry with a chooser button and a free frame on its right.
#include "file_selector_widget.h"

#include "choosers.h"
#include "pack.h"
#include "widget_style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

FileSelectorWidget::FileSelectorWidget(QWidget* root, const QString& label_text, const QString& init_value,
                                       int ent_width)
    : QFrame(root)
{
    // Comes before the grid margins are computed, since they read lineWidth(); a line width set
    // later would not be counted in them.
    widget_style::setGrooved(this);

    fr_left = new QWidget(this);
    fr_left->setObjectName(QStringLiteral("fr_left"));
    // Gets no layout or children here: it is the free space for whoever uses the widget.
    fr_right = new QWidget(this);
    fr_right->setObjectName(QStringLiteral("fr_right"));

    lbl_folderpath = new QLabel(label_text, fr_left);
    lbl_folderpath->setObjectName(QStringLiteral("lbl_folderpath"));
    ent_folderpath = new QLineEdit(init_value, fr_left);
    ent_folderpath->setObjectName(QStringLiteral("ent_folderpath"));
    // ent_width counts characters, while the 8 is extra pixels. The width is fixed, so a long path
    // scrolls inside the entry instead of widening the widget.
    ent_folderpath->setFixedWidth(widget_style::charsWidth(ent_folderpath, ent_width) + 8);
    btn_select_folderpath = new QPushButton(QStringLiteral("..."), fr_left);
    btn_select_folderpath->setObjectName(QStringLiteral("btn_select_folderpath"));
    widget_style::setButtonWidthChars(btn_select_folderpath, 3);

    auto* left = new QVBoxLayout(fr_left);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(2);
    left->addWidget(lbl_folderpath, 0, Qt::AlignLeft);
    auto* entryRow = new QHBoxLayout;
    // The right margin of 20 is what separates the button from fr_right, as the grid itself has no
    // spacing.
    entryRow->setContentsMargins(0, 0, 20, 0);
    entryRow->setSpacing(5);
    entryRow->addWidget(ent_folderpath);
    entryRow->addWidget(btn_select_folderpath);
    left->addLayout(entryRow);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(5 + lineWidth(), 5 + lineWidth(), 5 + lineWidth(), 5 + lineWidth());
    grid->setSpacing(0);
    grid->addWidget(fr_left, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(fr_right, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
    // Column 2 holds nothing; as the only column with a stretch factor it takes the spare width,
    // keeping both frames together at the left.
    grid->setColumnStretch(2, 1);

    connect(btn_select_folderpath, &QPushButton::clicked, this, &FileSelectorWidget::btnBrowseButton);
}

QString FileSelectorWidget::get_value() const
{
    // The text exactly as it stands, typed or chosen: it may be empty or name a folder that does
    // not exist.
    return ent_folderpath->text();
}

// Can be const because it changes the child entry, not the pointer this object holds.
void FileSelectorWidget::set_value(const QString& text) const
{
    ent_folderpath->setText(text);
}

void FileSelectorWidget::pack(int padx, int pady)
{
    pack::pack(this, pack::padded(padx, pady, true));
}

void FileSelectorWidget::pack_forget()
{
    pack::packForget(this);
}

void FileSelectorWidget::btnBrowseButton()
{
    // The chooser gets the entry's current text, including unsaved typing, and the top-level
    // window rather than this frame.
    const QString chosen = chooseFolder(window(), QStringLiteral("Choose folder"), get_value());
    // An empty result means no folder was chosen, so the entry keeps its text instead of being
    // cleared.
    if (!chosen.isEmpty()) set_value(chosen);
}
