// test_log_viewer.cpp: the log viewer: loading, clearing and downloading the log.
#include "window_test_case.h"
#include "wizard_application.h"

#include "background_task.h"
#include "downloads.h"
#include "installer_utils.h"
#include "line_ends.h"
#include "log_editor.h"
#include "popups.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QtTest>

using namespace gui_test;

// Checks the log window against log.txt in the working folder. The tests write entries through the
// application's log(), open a LogEditor and compare its text box with the file; clearing and
// downloading are run by triggering the menu actions directly. Log calls made before the viewer is
// created supply what it shows, so they come first. The application logs entries of its own too,
// such as warnings and download successes, and several checks depend on when these arrive.
class TestLogViewer : public WindowTestCase
{
    Q_OBJECT

  public:
    TestLogViewer() : WindowTestCase(false) {}

  private slots:

    void showsTheLog()
    {
        wizard_application::current().log("first entry");
        // With false the entry gets no bracketed prefix, only the leading line break; the text
        // therefore ends in "] first entry\nsecond\nentry".
        wizard_application::current().log("second\nentry", false);
        auto* viewer = new LogEditor;
        QCOMPARE(viewer->windowTitle(), QString("Log editor"));
        QCOMPARE(viewer->size(), QSize(1000, 500));
        QVERIFY(hasProgramIcon(viewer));
        QVERIFY(viewer->isModal());
        QCOMPARE(viewer->menu_bar->actions().size(), 1);
        QCOMPARE(viewer->menu_bar->actions().first()->text(), QString("&File"));
        const QString text = viewer->txb_log->toPlainText();
        QVERIFY(text.startsWith("\n["));
        QVERIFY(text.endsWith("] first entry\nsecond\nentry"));
    }

    void opensScrolledToTheLatestEntry()
    {
        // Enough entries to overflow a window 500 pixels high; without overflow there would be
        // nothing to scroll.
        for (int i = 0; i < 200; ++i)
            wizard_application::current().log("entry " + std::to_string(i));
        auto* viewer = new LogEditor;
        QScrollBar* bar = viewer->txb_log->verticalScrollBar();
        // Must come before the comparison: until the text is laid out, value and maximum could
        // both be 0 and compare equal.
        QTRY_VERIFY(bar->maximum() > 0);
        QTRY_COMPARE(bar->value(), bar->maximum());
        QVERIFY(!viewer->txb_log->isReadOnly());
    }

    void missingLogShowsEmptyAndLeavesTheWarning()
    {
        auto* viewer = new LogEditor;
        QCOMPARE(viewer->txb_log->toPlainText(), QString());
        // Opening the viewer on a missing log writes this warning to a new log.txt, yet the box
        // stays empty.
        QVERIFY(readFile("log.txt").find("WARNING: Filepath: \"log.txt\" not found") != std::string::npos);
    }

    void clearEmptiesBoxAndFile()
    {
        wizard_application::current().log("to be cleared");
        auto* viewer = new LogEditor;
        viewer->act_clear->trigger();
        QCOMPARE(viewer->txb_log->toPlainText(), QString());
        // Clearing empties the file and does not delete it.
        QVERIFY(std::filesystem::exists("log.txt"));
        QCOMPARE(readFile("log.txt"), std::string());
        wizard_application::current().log("after", false);
        QCOMPARE(readFile("log.txt"), line_ends::toLineEnds("\nafter"));
    }

    void downloadThreeTimesGivesNumberedCopies()
    {
        wizard_application::current().log("entry", false);
        auto* viewer = new LogEditor;
        // Makes box and file differ, so a download taken from the box would show up in the copies.
        viewer->txb_log->setPlainText("typed text is never saved");
        std::vector<std::string> logs;
        for (int i = 0; i < 3; ++i) {
            // Taken before the trigger, because the download appends its success entry to the same
            // log.
            logs.push_back(readFile("log.txt"));
            viewer->act_download->trigger();
            auto* done = topLevel<SimpleMessagePopup>("SimpleMessagePopup");
            QVERIFY(done != nullptr);
            QCOMPARE(done->windowTitle(), QString("Download complete"));
            done->close();
            // The old popup has to be gone, or the next round's lookup could find it instead of
            // the new one.
            QTRY_VERIFY(topLevel("SimpleMessagePopup") == nullptr);
        }
        const std::string folderText = downloads::downloadsFolder();
        const char* const names[] = {"log.txt", "log (1).txt", "log (2).txt"};
        for (int i = 0; i < 3; ++i) {
            // Each copy is the log as it was at its download, without the success entry that download logged.
            QCOMPARE(readFile(folder->downloads() / names[i]), logs[static_cast<std::size_t>(i)]);
            QVERIFY(readFile("log.txt").find("Successfully saved " + folderText + names[i]) != std::string::npos);
        }
        QVERIFY(logs[0] == line_ends::toLineEnds("\nentry"));
    }
};

QTEST_MAIN(TestLogViewer)
#include "test_log_viewer.moc"
