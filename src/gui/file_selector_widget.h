// file_selector_widget.h: a labelled folder entry with a "..." chooser button and a free frame on its right.
#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class FileSelectorWidget : public QFrame
{
    Q_OBJECT
  public:
    // root: the window that shows the selector; ent_width: the entry's width in characters.
    FileSelectorWidget(QWidget* root, const QString& label_text, const QString& init_value, int ent_width);

    QString get_value() const;
    void set_value(const QString& text) const;
    // Shows the selector below what the window shows already, stretched to its width, with the given margins.
    void pack(int padx, int pady);
    void pack_forget();

    // "...": the folder chooser, starting at the entry's value; a chosen folder replaces the entry's text.
    void btnBrowseButton();

    QWidget* fr_left = nullptr;
    QWidget* fr_right = nullptr;
    QLabel* lbl_folderpath = nullptr;
    QLineEdit* ent_folderpath = nullptr;
    QPushButton* btn_select_folderpath = nullptr;
};
