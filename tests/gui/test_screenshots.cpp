// test_screenshots.cpp: builds every window of the wizard, checks that no text is cut off or pushed out of its
// window, and, with TARVIK_SCREENSHOT_DIR set, saves a picture of each (scripts/screenshots).
#include "window_test_case.h"
#include "wizard_application.h"

#include "background_task.h"
#include "config_editor.h"
#include "databases_section.h"
#include "file_selector_widget.h"
#include "import_export_popup.h"
#include "installer_utils.h"
#include "log_editor.h"
#include "main_application.h"
#include "popups.h"
#include "stop_task_popup.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace gui_test;

// Each slot builds one or more windows and hands them to save(), which waits for the window to be
// on screen, stores a picture if a folder is set and then runs checkNothingClipped(). Both helpers
// return void because the Qt Test macros leave only the function they stand in: after a failure
// inside save() the calling slot goes on unless it asks QTest::currentTestFailed().
class TestScreenshots : public WindowTestCase
{
    Q_OBJECT

    // Every label and button shows its whole text inside the window.
    static void checkNothingClipped(QWidget* window)
    {
        QTRY_VERIFY(window->isVisible());
        const QRect area = window->rect();
        const auto widgets = window->findChildren<QWidget*>();
        for (QWidget* widget : widgets) {
            if (!widget->isVisible() || widget->window() != window) continue;
            if (!qobject_cast<QLabel*>(widget) && !qobject_cast<QAbstractButton*>(widget)) continue;
            const QString what =
                window->objectName() + "/" + widget->objectName() + " \"" + widget->property("text").toString() + "\"";
            // A button needs its text and a few pixels of frame; a label its size hint.
            QSize needed = widget->minimumSizeHint();
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                if (button->text().isEmpty()) continue; // a bare check box has no text to cut off
                // Measured as it is drawn: the & that marks a shortcut takes no room, so "&Next"
                // counts as "Next".
                const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
                // A text of 80 by 16 pixels therefore asks for a button of at least 86 by 18.
                needed = QSize(text.width() + 6, text.height() + 2);
            }
            // Both size checks come before the scroll area test: a widget in a scroll area may lie
            // out of view, but must still be large enough for its text.
            QVERIFY2(widget->width() >= needed.width(), qPrintable(what + " is too narrow"));
            QVERIFY2(widget->height() >= needed.height(), qPrintable(what + " is too low"));
            // Content scrolled out of view is not cut off; scroll areas show it on demand.
            if (insideScrollArea(widget, window)) continue;
            // Moved into window coordinates to be comparable with area. In a window 400 pixels
            // wide, a button 60 wide at x = 350 reaches pixel 409 and fails, as the last column is
            // 399.
            const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
            QVERIFY2(area.contains(inWindow), qPrintable(what + " sticks out of its window"));
        }
    }

    static bool insideScrollArea(QWidget* widget, QWidget* window)
    {
        // A scroll area puts its content under a viewport widget, so looking at the direct parent
        // is not enough; the walk goes up to the window, which is not tested itself.
        for (QWidget* parent = widget->parentWidget(); parent && parent != window; parent = parent->parentWidget()) {
            if (qobject_cast<QScrollArea*>(parent)) return true;
        }
        return false;
    }

    static void save(QWidget* window, const QString& name)
    {
        // save() does not show the window itself: one that has not been shown before fails here
        // when the wait runs out.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QByteArray dir = qgetenv("TARVIK_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            // The window's content as the user sees it (the window manager's frame is not part of it).
            QVERIFY(window->grab().save(QString::fromUtf8(dir) + "/" + name + ".png"));
        }
        // Last, so that a window that fails the check has already left its picture to look at.
        checkNothingClipped(window);
    }

  private slots:
    void mainWindowPages()
    {
        root = new QWidget;
        auto* app = new MainApplication(root);
        save(root, "parameter_page");
        // A failed save() only returns to here; without this line the test would click on through
        // the pages after it.
        if (QTest::currentTestFailed()) return;
        QTest::mouseClick(app->btn_next, Qt::LeftButton);
        QTRY_COMPARE(app->currentPage(), MainApplication::Page::DatabaseParameter);
        save(root, "database_parameter_page");
        QTest::mouseClick(app->btn_next, Qt::LeftButton);
        QTRY_COMPARE(app->currentPage(), MainApplication::Page::IISGenerator);
        save(root, "iis_page");
        root->close();
    }

    void messageWindows()
    {
        save(new SimpleMessagePopup("Download complete", "Successfully saved log.txt to /home/admin/Downloads/"),
             "message_window");
        QVERIFY(closeSecondaryWindows());
        save(new SimpleMessagePopup("Error", "Export failed:\nconfigurations.xml: Opening and ending tag mismatch: "
                                             "folderpaths line 2 and configurations, line 9, column 17"),
             "error_window");
        QVERIFY(closeSecondaryWindows());
        save(new SimpleMessagePopup("Success",
                                    "IIS App TarvikApp is already part of the correct site.\nIIS App TarvikApp "
                                    "is already part of the correct AppPool.\nPhysical path of TarvikApp is "
                                    "already correct.\nAppPool Tarvik created.\nIIS App TarvikWebAPI "
                                    "created.\nIIS App TarvikReportTemplates created.\n"),
             "iis_result_window");
        QVERIFY(closeSecondaryWindows());
        save(new ImportExportPopup("Export Completed",
                                   "Export completed with 2 Warnings.\n\nThe following parameters do not exist in "
                                   "the Version 2024.2\nand have to be configured manually in the configurations.xml "
                                   "file:\n\nIIS App Name Web App, IIS App Name WebAPI, IIS App Name Report "
                                   "Templates, Max Upload Size (MB)"),
             "result_window");
        QVERIFY(closeSecondaryWindows());
        // The third argument is the bare undo command, the same text that ends the message; the
        // folder in it has a space and so stands in quotes.
        save(new ImportExportPopup(
                 "Import Completed",
                 "Import completed with 0 Warnings.\n\nThe files it changed were saved first in\n  "
                 "C:\\Tarvik Installer\\backups\\2027-01-04_13-21-55\nTo undo the import, run in the application "
                 "folder C:\\Tarvik Installer:\n  tarvik-installer-cli restore "
                 "\"C:\\Tarvik Installer\\backups\\2027-01-04_13-21-55\"",
                 "tarvik-installer-cli restore \"C:\\Tarvik Installer\\backups\\2027-01-04_13-21-55\""),
             "import_result_window");
        QVERIFY(closeSecondaryWindows());
    }

    void busyWindow()
    {
        QWidget parent;
        auto* busy = new LoadingPopup(&parent, "IIS App creation in progress...", "Creating the IIS applications...");
        busy->offerStop("Stop IIS App creation", "Stop?", [] {});
        busy->show();
        save(busy, "busy_window");
        busy->destroy();
    }

    // The question asked when the IIS set-up is to be stopped, and the IIS page with a name too long for the window.
    void stopQuestionAndLongName()
    {
        save(new StopTaskPopup("Stop IIS App creation",
                               "The IIS set-up is still running. Do you want to stop it?\nPowerShell and the programs "
                               "it started will be ended; IIS may be left partly set up.",
                               [] {}),
             "stop_question");
        QVERIFY(closeSecondaryWindows());
        std::string config = readFile("configurations.xml");
        // The angle brackets pin the match to an element whose whole text is TarvikApp, not a
        // longer name that contains it.
        const std::string shipped = ">TarvikApp<";
        QString name;
        // The piece has 15 characters, so 17 rounds give 255, and truncate() cuts them to 251.
        while (name.size() < 251)
            name += "Tarvik Web App ";
        name.truncate(251);
        // The shipped name must be in the file: if find() gives npos, replace() throws
        // std::out_of_range and the test fails.
        config.replace(config.find(shipped), shipped.size(), ">" + name.toStdString() + "<");
        writeFile("configurations.xml", config);
        root = new QWidget;
        auto* app = new MainApplication(root);
        app->nextInParameterWindow();
        app->nextInDatabaseParameterWindow();
        QTRY_COMPARE(app->currentPage(), MainApplication::Page::IISGenerator);
        save(root, "iis_page_long_name");
        root->close();
    }

    // The configurations editor at its top and at its databases section, boxes fitted to the window.
    void configurationsEditor()
    {
        auto* editor = new ConfigEditor(nullptr);
        // A running timer means that fitting the boxes is still to come, and the picture would
        // show sizes about to change.
        QTRY_VERIFY(!editor->resize_timer->isActive());
        save(editor, "config_editor");
        QScrollBar* bar = editor->main_canvas->verticalScrollBar();
        // The section's y within its parent serves as the scroll value and brings its top to the
        // upper edge; the bar limits a value beyond its range.
        bar->setValue(editor->databases_section->fr_databases_section->y());
        save(editor, "config_editor_databases");
        editor->closeWithoutAsking();
    }

    void logViewer()
    {
        // Logged before the viewer is built, so that it has entries of several kinds to show: a
        // heading, a warning and a success line.
        wizard_application::current().log(
            "\n\n\n\n\n------------------------------------------\nExporting configuration "
            "parameters...\n------------------------------------------\n",
            false);
        wizard_application::current().log(
            "WARNING: Filepath: \"C:/inetpub/Tarvik 2024.2/Tarvik WebAPI/web.config\" not found");
        wizard_application::current().log("Successfully saved /home/admin/Downloads/log.txt");
        save(new LogEditor, "log_viewer");
    }
};

QTEST_MAIN(TestScreenshots)
#include "test_screenshots.moc"
