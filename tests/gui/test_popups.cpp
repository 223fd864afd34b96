// test_popups.cpp: message wrapping, the message and result windows, the busy window and downloads.
#include "window_test_case.h"
#include "wizard_application.h"

#include "background_task.h"
#include "downloads.h"
#include "import_export_popup.h"
#include "installer_utils.h"
#include "line_ends.h"
#include "log_editor.h"
#include "platform.h"
#include "popups.h"
#include "stop_task_popup.h"
#include "unsaved_changes_popup.h"
#include "wizard_start.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

using namespace gui_test;

// Opens the program's small windows directly, without the wizard's main window, and drives them
// with simulated clicks and keys. Qt Test runs each private slot as a test, and a slot whose name
// ends in _data fills the table of rows that its namesake runs through. Windows are looked up by
// name with topLevel, so a test closes one before it looks for another of the same name. A window
// may go only when events are processed, so its disappearance is awaited with QTRY_VERIFY. The
// download and start-up tests first arrange files on disk, then make the call and check the
// window, the files or the log.
class TestPopups : public WindowTestCase
{
    Q_OBJECT

  public:
    TestPopups() : WindowTestCase(false) {}

  private slots:

    // Each row gives a message and the exact text expected from wrapMessage, at a width of 150
    // characters. Many lengths are chosen to land within a few characters of that limit, so
    // changing the width means recalculating them.
    void wrapping_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        const QString a150(150, QLatin1Char('a'));
        const QString a100(100, QLatin1Char('a'));
        // With no place to break, the text is cut at the width: 400 = 150 + 150 + 100.
        QTest::newRow("400 characters without breaks")
            << QString(400, QLatin1Char('a')) << a150 + "\n" + a150 + "\n" + a100;
        QTest::newRow("short lines stay") << "one\ntwo three"
                                          << "one\ntwo three";
        QTest::newRow("CR LF line ends") << "first\r\nsecond\r\n"
                                         << "first\nsecond\n";
        // Columns count from the start of the line: "ab" ends at 2, so the first tab gives 6
        // blanks up to 8. "c" then ends at 9 and the second tab gives 7 blanks up to 16.
        QTest::newRow("tab to the next multiple of 8") << "ab\tc\td"
                                                       << "ab      c       d";
        QTest::newRow("leading blanks stay") << "   indented"
                                             << "   indented";
        QTest::newRow("all-blank line becomes empty") << "a\n   \t \nb"
                                                      << "a\n\nb";
        QTest::newRow("vertical tab and form feed become blanks") << "a\vb\fc"
                                                                  << "a b c";
        // The whole would take 100 + 3 + 60 = 163 characters. The break falls at the three blanks,
        // which appear neither at the end of the first line nor at the start of the second.
        QTest::newRow("breaks at blanks, which are dropped")
            << QString(100, 'x') + "   " + QString(60, 'y') << QString(100, 'x') + "\n" + QString(60, 'y');
        // Two of the five blanks would still fit, since 148 + 2 = 150. They are dropped as well,
        // so the first line ends with its last x.
        QTest::newRow("trailing blanks of a wrapped line dropped")
            << QString(148, 'x') + "     " + "tail" << QString(148, 'x') + "\ntail";
        // Up to and including the hyphen the line has 140 + 1 + 5 = 146 characters, while "known"
        // would take it to 151, one too many. The hyphen stays on the upper line.
        QTest::newRow("hyphen after two letters before a letter")
            << QString(140, 'x') + " well-known" << QString(140, 'x') + " well-\nknown";
        // "a-" would fit, at 145 + 1 + 2 = 148, but a single letter before the hyphen allows no
        // break there, so the whole word moves down.
        QTest::newRow("no break after a hyphen after one letter")
            << QString(145, 'x') + " a-bcdef" << QString(145, 'x') + "\na-bcdef";
        // "ab-" would end at 149 and so fit, but the digit after the hyphen forbids the break.
        // This keeps something like a number with its prefix in one piece.
        QTest::newRow("no break after a hyphen before a digit")
            << QString(145, 'x') + " ab-1234" << QString(145, 'x') + "\nab-1234";
        // A word longer than a full line does not move down whole; it starts right after "word ".
        // That leaves room for 150 - 5 = 145 letters, then 150, then the last 5.
        QTest::newRow("long word fills the rest of the line")
            << "word " + QString(300, 'z')
            << "word " + QString(145, 'z') + "\n" + QString(150, 'z') + "\n" + QString(5, 'z');
        // The long word has 201 characters and must be cut somewhere. The cut comes after the
        // hyphen, at column 106, and not at 150, although a digit follows; the digit rule above
        // holds only for words that fit on a line.
        QTest::newRow("long word cut after its last hyphen in the line")
            << "word " + QString(100, 'z') + "-" + QString(100, '1')
            << "word " + QString(100, 'z') + "-\n" + QString(100, '1');
        // Hyphens with nothing but hyphens before them in the word are no place to cut, so the
        // line is filled: 5 + 3 + 142 = 150, which leaves 58 digits.
        QTest::newRow("long word not cut after leading hyphens only")
            << "word ---" + QString(200, '1') << "word ---" + QString(142, '1') + "\n" + QString(58, '1');
        QTest::newRow("empty message") << ""
                                       << "";
        // This letter takes two bytes in UTF-8, so counting bytes would break the line after 75 of
        // them. Only the 151st character may move down.
        QTest::newRow("non-ASCII counts characters")
            << QString(151, QChar(0x00e9)) << QString(150, QChar(0x00e9)) + "\n" + QChar(0x00e9);
    }
    void wrapping()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(wrapMessage(message), shown);
    }

    void messageWindowShowsWrappedTextAndOkCloses()
    {
        auto* popup = new SimpleMessagePopup("Some title", QString(400, 'a'));
        // The test never calls show(): the window has to appear by itself once it is constructed.
        QTRY_VERIFY(topLevel("SimpleMessagePopup") == popup);
        QCOMPARE(popup->windowTitle(), QString("Some title"));
        QVERIFY(hasProgramIcon(popup));
        // 400 characters wrap to 150 + 150 + 100, so three lines show that the window passes its
        // text through the wrapping.
        QCOMPARE(popup->lbl_message->text().split('\n').size(), 3);
        QCOMPARE(popup->btn_ok->text(), QString("&Ok"));
        QVERIFY(popup->isModal());
        QTest::mouseClick(popup->btn_ok, Qt::LeftButton);
        QTRY_VERIFY(topLevel("SimpleMessagePopup") == nullptr);
    }

    // Enter presses the focused button ("Ok" at first), Esc closes.
    void keyboardInMessageAndResultWindows()
    {
        auto* message = new SimpleMessagePopup("Note", "text");
        // Keyboard focus exists only in the active window, so the focus check and the keys below
        // have to wait for it.
        QVERIFY(QTest::qWaitForWindowActive(message));
        QVERIFY(message->btn_ok->isDefault() && message->btn_ok->hasFocus());
        QTest::keyClick(message, Qt::Key_Return);
        QTRY_VERIFY(topLevel("SimpleMessagePopup") == nullptr);
        message = new SimpleMessagePopup("Note", "text");
        QVERIFY(QTest::qWaitForWindowActive(message));
        QTest::keyClick(message, Qt::Key_Escape);
        QTRY_VERIFY(topLevel("SimpleMessagePopup") == nullptr);

        auto* result = new ImportExportPopup("Export Completed", "Export completed with 0 Warnings.");
        QVERIFY(QTest::qWaitForWindowActive(result));
        QVERIFY(result->btn_ok->hasFocus());
        QTest::keyClick(result, Qt::Key_Tab);
        QVERIFY(result->btn_view_log->hasFocus());
        // Enter must go to the button that Tab has just reached and not to "Ok": the result window
        // closes and the log viewer opens.
        QTest::keyClick(result, Qt::Key_Enter);
        QTRY_VERIFY(topLevel("ImportExportPopup") == nullptr);
        QTRY_VERIFY(topLevel("LogEditor") != nullptr);
        auto* viewer = topLevel("LogEditor");
        QVERIFY(QTest::qWaitForWindowActive(viewer));
        QTest::keyClick(viewer, Qt::Key_Escape);
        QTRY_VERIFY(topLevel("LogEditor") == nullptr);
    }

    void resultWindowOpensLogViewer()
    {
        // Logged before the viewer opens, so that the text it loads already holds the entry.
        wizard_application::current().log("an entry");
        auto* popup = new ImportExportPopup("Export Completed", "Export completed with 0 Warnings.");
        QCOMPARE(popup->lbl_message->text(), QString("Export completed with 0 Warnings."));
        QCOMPARE(popup->btn_view_log->text(), QString("&View log file"));
        QVERIFY(hasProgramIcon(popup));
        QTest::mouseClick(popup->btn_view_log, Qt::LeftButton);
        QTRY_VERIFY(topLevel("ImportExportPopup") == nullptr);
        QTRY_VERIFY(topLevel("LogEditor") != nullptr);
        QVERIFY(topLevel<LogEditor>("LogEditor")->txb_log->toPlainText().contains("an entry"));
    }

    // An export with an unknown version names every parameter in one line of its summary.
    void resultWindowWrapsAndFitsTheScreen()
    {
        QString summary = "Export completed with 80 Warnings. Missing parameters:";
        // Ten names of 12 characters and seventy of 13, with their blank and comma, add 1030
        // characters to the 54 of the opening words. That needs at least eight lines, so the check
        // for six line breaks leaves some slack.
        for (int i = 0; i < 80; ++i)
            summary += QString(" Parameter%1,").arg(i);
        auto* popup = new ImportExportPopup("Export Completed", summary);
        QTRY_VERIFY(popup->isVisible());
        // The expected text comes from wrapMessage itself, so this proves only that the window
        // uses it; the rules of wrapping are tested in wrapping().
        QCOMPARE(popup->lbl_message->text(), wrapMessage(summary));
        QVERIFY(popup->lbl_message->text().count('\n') >= 6);
        const QRect screen = popup->screen()->availableGeometry();
        QVERIFY2(popup->width() <= screen.width(), qPrintable(QString::number(popup->width())));
        QVERIFY(popup->btn_view_log->isVisible());
        // Maps the button's right edge into the window's coordinates, because a button can count
        // as visible and still stick out beyond the window.
        QVERIFY(popup->btn_view_log->mapTo(popup, QPoint(popup->btn_view_log->width(), 0)).x() <= popup->width());
    }

    // A message, result or question window shows its whole title, however short its text, and offers neither
    // minimising nor maximising; the busy window neither.
    void messageWindowsKeepTheirTitleWhole_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind :
             {"message", "empty message", "result", "question", "stop question", "busy", "start-up error"})
            QTest::newRow(kind) << QString(kind);
    }
    void messageWindowsKeepTheirTitleWhole()
    {
        QFETCH(QString, kind);
        const QString title = "A title much longer than the message below it";
        QWidget parent;
        QWidget* window = nullptr;
        if (kind == "message") window = new SimpleMessagePopup(title, "Ok.");
        // This row has a short title of its own, which is why the width below is measured against
        // windowTitle() and not against the local title.
        if (kind == "empty message") window = new SimpleMessagePopup("Error", "");
        if (kind == "result") window = new ImportExportPopup(title, "");
        if (kind == "question") window = new UnsavedChangesPopup(title, "Save?", nullptr);
        if (kind == "stop question") window = new StopTaskPopup(title, "Stop?", [] {});
        if (kind == "start-up error") {
            // The element is never closed, so the catalogue cannot be parsed. startWizard then
            // returns null and leaves its message window behind, which is looked up by name.
            writeFile("configurations.xml", "<configurations>");
            QVERIFY(startWizard() == nullptr);
            window = topLevel("SimpleMessagePopup");
        }
        if (kind == "busy") {
            auto* busy = new LoadingPopup(&parent, title);
            // Unlike the other kinds, the busy window is shown by the caller.
            busy->show();
            window = busy;
        }
        QVERIFY(window);
        QTRY_VERIFY(window->isVisible());
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        // Measures the title in the application font. The window must be wider than the bare text,
        // hence the strict comparison.
        const int needed = QFontMetrics(QApplication::font()).horizontalAdvance(window->windowTitle());
        QVERIFY2(window->width() > needed, qPrintable(QString::number(window->width())));
        // The busy window refuses close(), so destroy() is the way to end it, and it has to happen
        // before its parent goes out of scope.
        if (auto* busy = qobject_cast<LoadingPopup*>(window)) busy->destroy();
    }

    // A catalogue that cannot be read ends the start in a message window like every other: "Ok", the reason, no main
    // window.
    void startupErrorIsAMessageWindow()
    {
        writeFile("configurations.xml", "<configurations>");
        QVERIFY(startWizard() == nullptr);
        auto* error = topLevel<SimpleMessagePopup>("SimpleMessagePopup");
        QVERIFY(error);
        QCOMPARE(error->windowTitle(), QString(" Tarvik Installer"));
        QCOMPARE(error->btn_ok->text(), QString("&Ok"));
        QVERIFY2(error->lbl_message->text().startsWith("The program cannot start:\n"),
                 qPrintable(error->lbl_message->text()));
        QVERIFY2(error->lbl_message->text().contains("configurations.xml"), qPrintable(error->lbl_message->text()));
        QVERIFY(topLevel("root") == nullptr);
        QTest::mouseClick(error->btn_ok, Qt::LeftButton);
        QTRY_VERIFY(topLevel("SimpleMessagePopup") == nullptr);
    }

    void busyWindowAnimatesFromTheSecondFrame()
    {
        QWidget parent; // without an icon of its own, so the busy window cannot borrow one
        auto* busy = new LoadingPopup(&parent, "Export in progress...");
        QCOMPARE(busy->size(), QSize(370, 170));
        QVERIFY(hasProgramIcon(busy));
        QVERIFY(busy->frameCount() > 1);
        QCOMPARE(busy->currentFrame(), 1);
        // One step fewer than there are frames, starting from frame 1, ends at frame 0: with 4
        // frames the steps lead to 2, 3 and 0. This checks that the animation wraps round.
        for (int i = 1; i < busy->frameCount(); ++i)
            busy->advanceFrame();
        QCOMPARE(busy->currentFrame(), 0);
        busy->show();
        QVERIFY(!busy->close()); // the close button does nothing while the task runs
        QVERIFY(busy->isVisible());
        busy->destroy();
        QTRY_VERIFY(topLevel("LoadingPopup") == nullptr);
    }

    void busyWindowWithSingleFramePicture()
    {
        // A one-frame picture (1 x 1 pixel) stays on that frame.
        const std::string original = readFile(app_data::LOADING_ANIMATION_FILENAME);
        const unsigned char still[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                       0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04,
                                       0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01,
                                       0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
        // The length is passed explicitly because the bytes contain zeros, at which a plain C
        // string would end. The file has to be replaced before the window is constructed, since
        // the frame count is checked straight afterwards.
        writeFile(app_data::LOADING_ANIMATION_FILENAME,
                  std::string(reinterpret_cast<const char*>(still), sizeof still));
        QWidget parent;
        auto* busy = new LoadingPopup(&parent, "Busy");
        QCOMPARE(busy->frameCount(), 1);
        busy->advanceFrame();
        QCOMPARE(busy->currentFrame(), 0);
        busy->destroy();
        writeFile(app_data::LOADING_ANIMATION_FILENAME, original);
    }

    void numberedNames()
    {
        // The number goes between the name and its extension, with a blank before the bracket.
        QCOMPARE(downloads::numberedName("log.txt", 1), std::string("log (1).txt"));
        QCOMPARE(downloads::numberedName("configurations.xml", 12), std::string("configurations (12).xml"));
        const std::string downloads_folder = downloads::downloadsFolder();
        // The folder ends with a separator, so a file name can be appended directly, as the log
        // check in the next test does.
        QCOMPARE(downloads_folder, folder_home() + platform::PATH_SEPARATOR + "Downloads" + platform::PATH_SEPARATOR);
    }

    void downloadNumbersCopiesAndLogs()
    {
        downloadFile("notes.txt", "one\ntwo");
        QTRY_VERIFY(topLevel("SimpleMessagePopup") != nullptr);
        auto* popup = topLevel<SimpleMessagePopup>("SimpleMessagePopup");
        QCOMPARE(popup->windowTitle(), QString("Download complete"));
        QCOMPARE(popup->lbl_message->text(),
                 QString::fromStdString("Successfully saved notes.txt to " + downloads::downloadsFolder()));
        popup->close();
        // The name is now taken, so this copy must get the number 1 and leave the first file as it
        // was.
        downloadFile("notes.txt", "second");
        // The text is saved with converted line ends, so the expected value goes through the same
        // conversion.
        QCOMPARE(readFile(folder->downloads() / "notes.txt"), line_ends::toLineEnds("one\ntwo"));
        QCOMPARE(readFile(folder->downloads() / "notes (1).txt"), std::string("second"));
        QVERIFY(readFile("log.txt").find("Successfully saved " + downloads::downloadsFolder() + "notes (1).txt") !=
                std::string::npos);
    }

    // A user without a Downloads folder gets one; where it cannot be made (a file of that name), the "Error" names it.
    void downloadMakesAMissingDownloadsFolder()
    {
        std::filesystem::remove_all(folder->downloads());
        downloadFile("log.txt", "text");
        auto* popup = topLevel<SimpleMessagePopup>("SimpleMessagePopup");
        QVERIFY(popup != nullptr);
        QCOMPARE(popup->windowTitle(), QString("Download complete"));
        QCOMPARE(readFile(folder->downloads() / "log.txt"), std::string("text"));
        // The "Download complete" window has the same name as the "Error" expected below, so it
        // must be gone before the next lookup.
        QVERIFY(closeSecondaryWindows());

        std::filesystem::remove_all(folder->downloads());
        // A file now occupies the folder's path, so the folder cannot be created.
        writeFile(folder->downloads(), "not a folder");
        downloadFile("log.txt", "text");
        popup = topLevel<SimpleMessagePopup>("SimpleMessagePopup");
        QVERIFY(popup != nullptr);
        QCOMPARE(popup->windowTitle(), QString("Error"));
        QVERIFY2(popup->lbl_message->text().startsWith("Download failed:\nCould not create the folder " +
                                                       QString::fromStdString(downloads::downloadsFolder())),
                 qPrintable(popup->lbl_message->text()));
        // Frees the path again, which would otherwise stay blocked by the file.
        std::filesystem::remove(folder->downloads());
    }

    void numberingStopsAfterTheLastNumber()
    {
        writeFile(folder->downloads() / "log.txt", "");
        // Takes the plain name and every numbered one up to the limit, so no free name is left.
        // The files are empty, as their existence alone makes a name taken.
        for (int i = 1; i <= downloads::MAX_NUMBERED_NAMES; ++i)
            writeFile(folder->downloads() / downloads::numberedName("log.txt", i), "");
        downloadFile("log.txt", "text");
        auto* popup = topLevel<SimpleMessagePopup>("SimpleMessagePopup");
        QVERIFY(popup != nullptr);
        QCOMPARE(popup->windowTitle(), QString("Error"));
        // The message names the last number tried, and the next check shows that numbering did not
        // go on past it.
        QVERIFY(popup->lbl_message->text().contains("log (9999).txt"));
        QVERIFY(!std::filesystem::exists(folder->downloads() / "log (10000).txt"));
    }

  private:
    // The home folder as the system writes it (backslashes on Windows).
    std::string folder_home() const
    {
        return QDir::toNativeSeparators(QString::fromStdString(folder->home().string())).toStdString();
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc file is included below because
// a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestPopups)
#include "test_popups.moc"
