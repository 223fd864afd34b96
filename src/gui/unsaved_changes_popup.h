// unsaved_changes_popup.h: the question the configurations editor asks when it is closed with unsaved changes.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class ConfigEditor;
class QLabel;
class QPushButton;

class UnsavedChangesPopup : public QWidget
{
    Q_OBJECT
  public:
    UnsavedChangesPopup(const QString& title, const QString& message, ConfigEditor* editor);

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
    QPointer<ConfigEditor> m_editor;
};
