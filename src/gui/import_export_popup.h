// import_export_popup.h: the result window of export and import, with a way into the log viewer.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The result of export or import, with a way into the log viewer; with an undo command, also a button that copies
// it to the clipboard.
class ImportExportPopup : public QWidget
{
    Q_OBJECT
  public:
    ImportExportPopup(const QString& title, const QString& message, QString undoCommand = QString());

    void closeAndOpenLogEditor();
    // Puts the undo command on the clipboard; the button then says so.
    void copyUndoCommand();

    QLabel* lbl_message = nullptr;
    QPushButton* btn_ok = nullptr;
    QPushButton* btn_view_log = nullptr;
    QPushButton* btn_copy_undo = nullptr; // only with an undo command

  private:
    QString m_undo_command;
};
