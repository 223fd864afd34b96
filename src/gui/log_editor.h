// log_editor.h: the log viewer: shows log.txt, empties it, saves a copy to the Downloads folder.
#pragma once

#include <QWidget>

class QAction;
class QMenuBar;
class QPlainTextEdit;

class LogEditor : public QWidget
{
    Q_OBJECT
  public:
    LogEditor();

    // "Clear": empties the box and log.txt.
    void btnClearLog() const;
    // "Download..": saves log.txt, read anew from disk, to the Downloads folder.
    static void btnDownloadLog();

    QMenuBar* menu_bar = nullptr;
    QAction* act_clear = nullptr;
    QAction* act_download = nullptr;
    QPlainTextEdit* txb_log = nullptr;
};
