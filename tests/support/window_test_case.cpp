// window_test_case.cpp: the set-up every window test shares.
#include "window_test_case.h"

#include "application.h"
#include "background_task.h"
#include "wizard_application.h"

#include <QTest>

// Ties Qt Test's hooks to one shared folder: initTestCase creates it, init resets it before
// prepareTest, and cleanup lets background work finish before closing windows.
WindowTestCase::WindowTestCase(bool read_catalogue) : m_read_catalogue(read_catalogue) {}

void WindowTestCase::initTestCase()
{
    folder = std::make_unique<gui_test::AppFolder>();
    wizard_application::use(m_read_catalogue ? application::Application::load(".") : application::Application("."));
}

void WindowTestCase::cleanupTestCase()
{
    folder.reset();
}

void WindowTestCase::init()
{
    folder->reset();
    prepareTest();
}

void WindowTestCase::cleanup()
{
    QTRY_VERIFY_WITH_TIMEOUT(!backgroundTaskRunning(), 30000);
    beforeClosing();
    QTRY_VERIFY(gui_test::closeSecondaryWindows());
    if (root) root->close();
    // The QPointer turns null once the widget is destroyed; merely hiding it is not enough.
    QTRY_VERIFY(root.isNull());
    afterClosing();
}
