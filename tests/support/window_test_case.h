// window_test_case.h: the set-up every window test shares: one application folder for the run, put back before each
// test, and every window closed after it.
#pragma once

#include "application.h"
#include "background_task.h"
#include "gui_test_util.h"
#include "wizard_application.h"

#include <QObject>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <memory>

class WindowTestCase : public QObject
{
    Q_OBJECT

  public:
    // read_catalogue: read app_data.xml and configurations.xml once, as start-up does, for tests of the pages.
    explicit WindowTestCase(bool read_catalogue = true);

  protected:
    // Called at the end of init(), after the folder is put back.
    virtual void prepareTest() {}
    // Called in cleanup() when no background task runs any more, before the windows are closed.
    virtual void beforeClosing() {}
    // Called at the end of cleanup(), when every window is gone.
    virtual void afterClosing() {}

    std::unique_ptr<gui_test::AppFolder> folder;
    QPointer<QWidget> root; // the main window's parent, when a test opens one; closed after each test

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

  private:
    bool m_read_catalogue;
};
