// import_export_popup.h: the result window of export and import, with a way into the log viewer.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The result of export or import, with a way into the log viewer.
class ImportExportPopup : public QWidget
{
    Q_OBJECT
  public:
    ImportExportPopup(const QString& title, const QString& message);

    void closeAndOpenLogEditor();

    QLabel* lbl_message = nullptr;
    QPushButton* btn_ok = nullptr;
    QPushButton* btn_view_log = nullptr;
};
