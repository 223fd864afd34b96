// choosers.h: the folder and file choosers, behind one seam that tests can answer in advance.
#pragma once

#include <QString>

class QWidget;

// The system's folder chooser; "" when the user cancels.
QString chooseFolder(QWidget* parent, const QString& title, const QString& start);

// The system's chooser for an existing file; filter as for QFileDialog (e.g. "XML files (*.xml)"); "" on cancel.
QString chooseFile(QWidget* parent, const QString& title, const QString& start, const QString& filter = {});

// For tests: the next chooser call returns path at once instead of opening a dialog ("" acts as a cancel).
// Answers queue up in the order given.
void answerNextChooserWith(const QString& path);

// How many chooser calls have been made since the program started (answered ones included); for tests.
int chooserCallCount();
