// gui_test_util.h: a temporary application folder and home for the window tests, and finding their windows.
#pragma once

#include "app_data.h"
#include "test_files.h"

#include <QApplication>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <future>

namespace gui_test {

// A copy of the shipped resources as the working directory, and HOME pointed at an empty temporary folder.
class AppFolder
{
  public:
    AppFolder();
    ~AppFolder();

    std::filesystem::path app() const;
    std::filesystem::path home() const;
    std::filesystem::path downloads() const;

    // Puts the shipped configurations.xml back and empties the log and the Downloads folder.
    void reset();

  private:
    void setUp();

    QTemporaryDir m_app;
    QTemporaryDir m_home;
    std::filesystem::path m_previous;
};

// The visible top-level window with this object name (the window classes name themselves), or nullptr.
template <class W = QWidget> W* topLevel(const QString& name)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == name && window->isVisible()) return qobject_cast<W*>(window);
    }
    return nullptr;
}

int countTopLevels(const QString& name);

// The visible secondary windows (every top-level window but the main window).
QList<QWidget*> secondaryWindows();

// A click as the user makes it: through the window system, so that a window blocked by a modal window does not get
// it (QTest::mouseClick on a widget hands the event straight to the widget).
void userClick(QWidget* widget);

// A key pressed on window as the user presses it, to its focused widget; a blocked window does not get it.
void userKey(QWidget* window, Qt::Key key);

// Whether window shows the program's icon: the pictures of the shipped icon file, loaded as the program loads it,
// at every size that file holds.
bool hasProgramIcon(const QWidget* window);

bool closeSecondaryWindows();

// An export in the background ("Export in progress...", over root) whose work waits until release() or the end of
// the object, so that a check that fails half-way still lets it end.
class HeldExport
{
  public:
    explicit HeldExport(QWidget* root);
    ~HeldExport();
    HeldExport(const HeldExport&) = delete;
    HeldExport& operator=(const HeldExport&) = delete;

    void release();

  private:
    std::promise<void> m_release;
    bool m_released = false;
};

} // namespace gui_test
