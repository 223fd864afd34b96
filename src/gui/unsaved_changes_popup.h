// unsaved_changes_popup.h: the question the configurations editor asks when it is closed with unsaved changes.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

class UnsavedChangesPopup : public QWidget
{
    Q_OBJECT
  public:
    // save saves what the editor holds and says whether it succeeded; closeEditor closes it without asking again.
    // Either may be empty (no editor to act on).
    UnsavedChangesPopup(const QString& title, const QString& message, std::function<bool()> save,
                        std::function<void()> closeEditor = {});

    // "Yes": saves, then closes the editor and this window; when the save fails both stay open.
    void saveAndClose();
    // "No": closes the editor and this window without saving.
    void dontSaveAndClose();
    // "Cancel": closes this window only.
    void cancelDontClose();

    QLabel* lbl_message = nullptr;
    QPushButton* btn_yes = nullptr;
    QPushButton* btn_no = nullptr;
    QPushButton* btn_cancel = nullptr;

  private:
    std::function<bool()> m_save;
    std::function<void()> m_close_editor;
};
