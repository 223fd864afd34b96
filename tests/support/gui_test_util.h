// gui_test_util.h: a temporary application folder and home for the window tests, and finding their windows.
#pragma once

#include "app_data.h"
#include "test_files.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>

namespace gui_test {

// A copy of the shipped resources as the working directory, and HOME pointed at an empty temporary folder.
class AppFolder
{
  public:
    AppFolder() { QVERIFY_THROWS_NO_EXCEPTION(setUp()); }
    ~AppFolder() { std::filesystem::current_path(m_previous); }

    std::filesystem::path app() const { return std::filesystem::path(m_app.path().toStdString()); }
    std::filesystem::path home() const { return std::filesystem::path(m_home.path().toStdString()); }
    std::filesystem::path downloads() const { return home() / "Downloads"; }

    // Puts the shipped configurations.xml back and empties the log and the Downloads folder.
    void reset()
    {
        std::filesystem::copy_file(std::filesystem::path(TARVIK_RESOURCES_DIR) / "configurations.xml",
                                   app() / "configurations.xml", std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove_all(app() / "log.txt");
        std::filesystem::remove_all(downloads());
        std::filesystem::create_directories(downloads());
    }

  private:
    void setUp()
    {
        m_previous = std::filesystem::current_path();
        std::filesystem::copy(TARVIK_RESOURCES_DIR, app(), std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(app() / "powershell_scripts");
        std::filesystem::create_directories(downloads());
        std::filesystem::current_path(app());
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("USERPROFILE", QDir::toNativeSeparators(m_home.path()).toUtf8());
    }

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

inline int countTopLevels(const QString& name)
{
    int count = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == name && window->isVisible()) ++count;
    }
    return count;
}

// The visible secondary windows (every top-level window but the main window).
inline QList<QWidget*> secondaryWindows()
{
    QList<QWidget*> windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->objectName() != QStringLiteral("root") &&
            window->windowType() != Qt::Popup) {
            windows << window;
        }
    }
    return windows;
}

// A click as the user makes it: through the window system, so that a window blocked by a modal window does not get
// it (QTest::mouseClick on a widget hands the event straight to the widget).
inline void userClick(QWidget* widget)
{
    QWidget* window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, widget->rect().center()));
}

// A key pressed on window as the user presses it, to its focused widget; a blocked window does not get it.
inline void userKey(QWidget* window, Qt::Key key)
{
    QTest::keyClick(window->windowHandle(), key);
}

// Whether window shows the program's icon: the pictures of the shipped icon file, loaded as the program loads it,
// at every size that file holds.
inline bool hasProgramIcon(const QWidget* window)
{
    const QIcon expected(QString::fromUtf8(app_data::ICON_FILENAME));
    const QIcon shown = window->windowIcon();
    if (expected.availableSizes().isEmpty() || expected.availableSizes() != shown.availableSizes()) return false;
    for (const QSize& size : expected.availableSizes()) {
        if (expected.pixmap(size).toImage() != shown.pixmap(size).toImage()) return false;
    }
    return true;
}

inline bool closeSecondaryWindows()
{
    for (QWidget* window : secondaryWindows())
        window->close();
    return secondaryWindows().isEmpty();
}

} // namespace gui_test
