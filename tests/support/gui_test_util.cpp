// gui_test_util.cpp: the window tests' temporary application folder and home, and finding their windows.
#include "gui_test_util.h"

#include "app_data.h"
#include "background_task.h"

#include <QByteArray>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QTest>

namespace gui_test {

// An exception from the file system calls in setUp() becomes a Qt Test failure here instead of
// leaving the constructor.
AppFolder::AppFolder()
{
    QVERIFY_THROWS_NO_EXCEPTION(setUp());
}

AppFolder::~AppFolder()
{
    // Steps out of the temporary folder before the QTemporaryDir members delete it: Windows does
    // not remove a folder that is a process's working directory.
    std::filesystem::current_path(m_previous);
}

std::filesystem::path AppFolder::app() const
{
    return std::filesystem::path(m_app.path().toStdString());
}

std::filesystem::path AppFolder::home() const
{
    return std::filesystem::path(m_home.path().toStdString());
}

std::filesystem::path AppFolder::downloads() const
{
    return home() / "Downloads";
}

void AppFolder::reset()
{
    std::filesystem::copy_file(std::filesystem::path(TARVIK_RESOURCES_DIR) / "configurations.xml",
                               app() / "configurations.xml", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove_all(app() / "log.txt");
    std::filesystem::remove_all(downloads());
    std::filesystem::create_directories(downloads());
}

void AppFolder::setUp()
{
    // Remembered before anything changes, since the destructor goes back to it.
    m_previous = std::filesystem::current_path();
    std::filesystem::copy(TARVIK_RESOURCES_DIR, app(), std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(app() / "powershell_scripts");
    std::filesystem::create_directories(downloads());
    std::filesystem::current_path(app());
    // Qt takes the home folder from HOME on Unix and from USERPROFILE on Windows, so both point at
    // the same temporary folder.
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("USERPROFILE", QDir::toNativeSeparators(m_home.path()).toUtf8());
}

int countTopLevels(const QString& name)
{
    int count = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // A closed window stays in topLevelWidgets() until it is deleted, so the name alone would
        // count windows the user no longer sees.
        if (window->objectName() == name && window->isVisible()) ++count;
    }
    return count;
}

QList<QWidget*> secondaryWindows()
{
    QList<QWidget*> windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // The main window goes by the object name "root"; popups such as open menus are top-level
        // widgets too, but no windows of their own here.
        if (window->isVisible() && window->objectName() != QStringLiteral("root") &&
            window->windowType() != Qt::Popup) {
            windows << window;
        }
    }
    return windows;
}

void userClick(QWidget* widget)
{
    QWidget* window = widget->window();
    // The event goes to the native window, so the widget's centre is converted to that window's
    // coordinates. The window must have been shown, or windowHandle() is null.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, widget->rect().center()));
}

void userKey(QWidget* window, Qt::Key key)
{
    QTest::keyClick(window->windowHandle(), key);
}

bool hasProgramIcon(const QWidget* window)
{
    const QIcon expected(QString::fromUtf8(app_data::ICON_FILENAME));
    const QIcon shown = window->windowIcon();
    // Without the empty check, an icon file that fails to load would match a window without an
    // icon, as both have no sizes.
    if (expected.availableSizes().isEmpty() || expected.availableSizes() != shown.availableSizes()) return false;
    for (const QSize& size : expected.availableSizes()) {
        if (expected.pixmap(size).toImage() != shown.pixmap(size).toImage()) return false;
    }
    return true;
}

bool closeSecondaryWindows()
{
    for (QWidget* window : secondaryWindows())
        window->close();
    // Asked again because a window can refuse to close in its close event.
    return secondaryWindows().isEmpty();
}

HeldExport::HeldExport(QWidget* root)
{
    std::shared_future<void> released = m_release.get_future().share();
    // The task captures its own copy of the shared future, so its wait does not depend on this
    // object's lifetime.
    runBackgroundTask<int>(
        root, "Export in progress...", "Reading the configuration out of the installation...", "Export",
        [released] {
            released.wait();
            return 0;
        },
        [](int) {});
}

HeldExport::~HeldExport()
{
    release();
}

void HeldExport::release()
{
    // A second set_value() would throw, and the destructor calls release() again after a test has
    // already done so.
    if (m_released) return;
    m_released = true;
    m_release.set_value();
}

} // namespace gui_test
