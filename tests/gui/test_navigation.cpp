// test_navigation.cpp: start-up, page navigation, saving of the transfer settings, the folder chooser and the
// reporting of failures on the main window.
#include "window_test_case.h"
#include "wizard_application.h"

#include "background_task.h"
#include "choosers.h"
#include "configuration_parameter_manager.h"
#include "file_selector_widget.h"
#include "main_application.h"
#include "option_menu.h"
#include "pack.h"
#include "popups.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

using namespace gui_test;
namespace cpm = configuration_parameter_manager;

// Drives the main window with simulated mouse and key input and checks the page shown, the
// widgets, the popups and the contents of configurations.xml. Most tests start with
// openMainWindow(), which sets the root and app that the helpers and checks use. "Next >" saves
// the transfer settings and moves from the parameter page to the database parameter page and on to
// the IIS page, while Back, Close and Finish leave the file alone. Tests of saving therefore make
// file and widgets differ first, then compare the file before and after the click.
class TestNavigation : public WindowTestCase
{
    Q_OBJECT

    MainApplication* app = nullptr;

    // Settings that the window should start with must be written before this call. The closing
    // tests wait for root to become null when the window is deleted; app is a plain pointer that
    // is not reset, so it must not be used after that.
    MainApplication* openMainWindow()
    {
        root = new QWidget;
        app = new MainApplication(root);
        return app;
    }

    // Triggers the menu entry as a user's pick would. A version without an entry triggers nothing,
    // and the comparison at the end then fails unless that version was already the value.
    static void pickVersion(OptionMenu* menu, const QString& version)
    {
        for (QAction* action : menu->menu()->actions()) {
            if (action->text() == version) action->trigger();
        }
        QCOMPARE(menu->value(), version);
    }

    // Selecting everything first makes the keys replace the old value; otherwise "D:/new import"
    // would be mixed into the path already there. The keys go straight to the entry, whichever
    // widget has the focus.
    static void type(QLineEdit* entry, const QString& text)
    {
        entry->selectAll();
        QTest::keyClicks(entry, text);
        QCOMPARE(entry->text(), text);
    }

    // The transfer page's frames are packed and nothing else on the main window.
    void verifyTransferPageShown()
    {
        QVERIFY(pack::isPacked(app->fr_export));
        QVERIFY(pack::isPacked(app->fr_export_arrow));
        QVERIFY(pack::isPacked(app->fr_txt));
        QVERIFY(pack::isPacked(app->fr_import_arrow));
        QVERIFY(pack::isPacked(app->fr_import));
        QVERIFY(pack::isPacked(app->fr_navigate));
        // A widget counts as visible only if all its parents up to the window are shown too, so
        // this adds to the packing checks that the page is really on screen.
        QVERIFY(app->btn_export->isVisible());
    }

  private slots:
    void mainWindowShowsTheParameterPage()
    {
        openMainWindow();
        QCOMPARE(root->windowTitle(), QString(" Tarvik Installer"));
        QVERIFY(hasProgramIcon(root));
        QVERIFY(root->isVisible());
        QVERIFY(root->width() >= 450);
        QVERIFY(root->height() >= 500);
        QCOMPARE(app->currentPage(), MainApplication::Page::Parameter);
        verifyTransferPageShown();
        QCOMPARE(app->fr_export->get_value(), QString("C:/inetpub/Tarvik 2024.2"));
        QCOMPARE(app->fr_import->get_value(), QString("C:/inetpub/Tarvik 2025.1"));
        QCOMPARE(app->opt_export->value(), QString("2024.2"));
        QCOMPARE(app->opt_import->text(), QString("2025.1"));
        QCOMPARE(app->lbl_export_version->text(), QString("  Version:"));
        QCOMPARE(app->fr_export->lbl_folderpath->text(), QString("Rootfolder for export:"));
        QCOMPARE(app->lbl_txt_filename->text(), QString("configurations.xml"));
        QVERIFY(!app->btn_back->isEnabled()); // the first page has nothing to go back to
        QCOMPARE(app->btn_next->text(), QString("&Next >"));
        QCOMPARE(app->btn_close->text(), QString("&Close"));
        // The navigation bar lies at the bottom: "< Back", middle, "Close" from left to right.
        QVERIFY(app->btn_back->x() < app->btn_next->x() && app->btn_next->x() < app->btn_close->x());
        // The bar's height is the y just below its last pixel row. Mapped to the window, it equals
        // the window's height only if no gap is left beneath the bar.
        QCOMPARE(app->fr_navigate->mapTo(root, QPoint(0, app->fr_navigate->height())).y(), root->height());
        // The arrow button's top edge lies at a quarter of its frame's height.
        QCOMPARE(app->btn_export->y(), app->fr_export_arrow->height() / 4);
        // Each arrow button lies wholly inside its frame: nothing of it is cut off at the sides.
        for (const QPushButton* button : {app->btn_export, app->btn_import}) {
            // right() is x + width - 1, so a button that exactly fills its frame passes: at x 0
            // with width 40 in a frame of 40, right() is 39, which is below 40.
            QVERIFY2(button->x() >= 0 && button->geometry().right() < button->parentWidget()->width(),
                     qPrintable(button->objectName() + QString(" at %1 of %2 in %3")
                                                           .arg(button->x())
                                                           .arg(button->width())
                                                           .arg(button->parentWidget()->width())));
        }
    }

    // The first entry of each page has the keyboard focus after the page is shown.
    void focusOnTheFirstField()
    {
        openMainWindow();
        // Asks the window for its own focus widget, which is known even while the window is not
        // the active one; this test needs no activation.
        QVERIFY(root->focusWidget() == app->fr_export->ent_folderpath);
        QTest::mouseClick(app->btn_next, Qt::LeftButton);
        // The database parameter page reuses the transfer frames, so its first entry is the same
        // widget as on the parameter page.
        QVERIFY(root->focusWidget() == app->fr_export->ent_folderpath);
        QTest::mouseClick(app->btn_next, Qt::LeftButton);
        QCOMPARE(app->currentPage(), MainApplication::Page::IISGenerator);
        QVERIFY(root->focusWidget() == app->ent_site_name);
        QTest::mouseClick(app->btn_back, Qt::LeftButton);
        QVERIFY(root->focusWidget() == app->fr_export->ent_folderpath);
    }

    // The whole wizard by keyboard: Tab follows the screen from top to bottom, Alt with the underlined letter presses
    // a button (and types nothing into the field that has the focus), Enter presses the focused button.
    void keyboardOnThePages()
    {
        openMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(root));
        root->activateWindow();
        // Activation is up to the window system and arrives later. Tab and Alt keys sent before it
        // might not reach the expected widget.
        QTRY_VERIFY(QApplication::activeWindow() == root);
        QList<QWidget*> order;
        // Follows Tab from the focused widget and stops at the first one met again, which is where
        // the chain closes. If Tab did not move the focus, the list would end after one widget.
        for (QWidget* widget = root->focusWidget(); widget && !order.contains(widget); widget = root->focusWidget()) {
            order << widget;
            userKey(root, Qt::Key_Tab);
        }
        // btn_back is missing because it is disabled on the first page, and Tab skips disabled
        // widgets.
        const QList<QWidget*> expected{app->fr_export->ent_folderpath,
                                       app->fr_export->btn_select_folderpath,
                                       app->opt_export,
                                       app->btn_export,
                                       app->btn_edit,
                                       app->btn_import,
                                       app->fr_import->ent_folderpath,
                                       app->fr_import->btn_select_folderpath,
                                       app->opt_import,
                                       app->btn_next,
                                       app->btn_close};
        QCOMPARE(order, expected);

        // The option menus show a version and the chooser buttons show "...", so none of these has
        // a letter to underline; each other visible button must have one.
        for (QPushButton* button : root->findChildren<QPushButton*>()) {
            if (button->isVisible() && button->text() != "..." && button != app->opt_export &&
                button != app->opt_import)
                QVERIFY2(button->text().contains('&'), qPrintable(button->text()));
        }
        // Puts the focus in a text field, so that an N wrongly passed on by Alt+N would change the
        // value remembered on the next line.
        app->fr_export->ent_folderpath->setFocus();
        const QString typed = app->fr_export->get_value();
        // A mnemonic presses its button as a click that shows, a moment later.
        QTest::keyClick(root->windowHandle(), Qt::Key_N, Qt::AltModifier);
        QTRY_COMPARE(app->currentPage(), MainApplication::Page::DatabaseParameter);
        QCOMPARE(app->fr_export->get_value(), typed);

        app->btn_back->setFocus();
        // Return and the keypad's Enter are different key codes; one is tested here and the other
        // on the next button.
        userKey(root, Qt::Key_Return);
        QCOMPARE(app->currentPage(), MainApplication::Page::Parameter);
        // Showing a page moves the focus to its first field, so the button needs it again before
        // the key is pressed.
        app->btn_next->setFocus();
        userKey(root, Qt::Key_Enter);
        QCOMPARE(app->currentPage(), MainApplication::Page::DatabaseParameter);
        QTest::keyClick(root->windowHandle(), Qt::Key_N, Qt::AltModifier);
        QTRY_COMPARE(app->currentPage(), MainApplication::Page::IISGenerator);
        QTest::keyClick(root->windowHandle(), Qt::Key_B, Qt::AltModifier);
        QTRY_COMPARE(app->currentPage(), MainApplication::Page::Parameter);
    }

    void versionNotInCatalogueIsShown()
    {
        // Has to happen before the window opens, since the window takes its versions from the file
        // at start-up.
        cpm::writeTRVVersions(wizard_application::current(), "1999.9", "");
        openMainWindow();
        QCOMPARE(app->opt_export->text(), QString("1999.9"));
        QCOMPARE(app->opt_import->value(), QString(""));
        // The stored version is shown although the menu does not offer it: showing a value does
        // not add it to the entries.
        QVERIFY(!app->opt_export->entries().contains("1999.9"));
    }

    // Qt Test calls the function ending in _data first and then runs the test of the same name
    // once per row, with QFETCH reading that row's columns.
    void nextSavesAllFourValuesAlsoUnchangedOnes_data()
    {
        QTest::addColumn<bool>("onSecondPage");
        QTest::newRow("parameter page") << false;
        QTest::newRow("database parameter page") << true;
    }
    void nextSavesAllFourValuesAlsoUnchangedOnes()
    {
        QFETCH(bool, onSecondPage);
        openMainWindow();
        // This click already saves once. The file is overwritten only afterwards, so that the
        // later click alone can bring the widgets' values back.
        if (onSecondPage) QTest::mouseClick(app->btn_next, Qt::LeftButton);
        // What the file holds now differs from every widget; "Next >" must write all four widgets' values.
        cpm::writeRootFolderpaths(wizard_application::current(), "elsewhere", "elsewhere too");
        cpm::writeTRVVersions(wizard_application::current(), "2023.4", "2023.4");
        type(app->fr_import->ent_folderpath, "D:/new import");
        QTest::mouseClick(app->btn_next, Qt::LeftButton);
        QCOMPARE(app->currentPage(),
                 onSecondPage ? MainApplication::Page::IISGenerator : MainApplication::Page::DatabaseParameter);
        using Pair = std::pair<std::string, std::string>;
        // Only the import folder was typed. The other three values come from untouched widgets, so
        // "elsewhere", "elsewhere too" or 2023.4 in the file would mean that a value was skipped.
        QCOMPARE(cpm::readRootFolderpaths(wizard_application::current()),
                 Pair("C:/inetpub/Tarvik 2024.2", "D:/new import"));
        QCOMPARE(cpm::readTRVVersions(wizard_application::current()), Pair("2024.2", "2025.1"));
    }

    void backSavesNothing_data()
    {
        QTest::addColumn<bool>("fromIISPage");
        QTest::newRow("database parameter page") << false;
        QTest::newRow("IIS page") << true;
    }
    void backSavesNothing()
    {
        QFETCH(bool, fromIISPage);
        openMainWindow();
        QTest::mouseClick(app->btn_next, Qt::LeftButton);
        if (fromIISPage) QTest::mouseClick(app->btn_next, Qt::LeftButton);
        QCOMPARE(app->currentPage(),
                 fromIISPage ? MainApplication::Page::IISGenerator : MainApplication::Page::DatabaseParameter);
        // Without this, file and widgets would agree, and a wrong save on Back could write the
        // same text and go unnoticed.
        if (!fromIISPage) type(app->fr_export->ent_folderpath, "typed but not saved");
        // Read after the "Next >" clicks, because these do save; only the click on Back lies
        // between the two readings.
        const std::string before = readFile("configurations.xml");
        QVERIFY(app->btn_back->isEnabled());
        QTest::mouseClick(app->btn_back, Qt::LeftButton);
        // Back from either page leads to the parameter page.
        QCOMPARE(app->currentPage(), MainApplication::Page::Parameter);
        QCOMPARE(readFile("configurations.xml"), before);
        verifyTransferPageShown();
    }

    // "Close" and the window's close button save nothing, on any page, although the file and the widgets differ.
    void closingSavesNothing_data()
    {
        // The number of clicks selects the page: 0 is the parameter page, 1 the database parameter
        // page and 2 the IIS page.
        QTest::addColumn<int>("nextClicks");
        QTest::addColumn<bool>("windowCloseButton");
        QTest::newRow("Close on the parameter page") << 0 << false;
        QTest::newRow("Close on the database parameter page") << 1 << false;
        QTest::newRow("Close on the IIS page") << 2 << false;
        QTest::newRow("close button of the window") << 1 << true;
    }
    void closingSavesNothing()
    {
        QFETCH(int, nextClicks);
        QFETCH(bool, windowCloseButton);
        openMainWindow();
        for (int i = 0; i < nextClicks; ++i)
            QTest::mouseClick(app->btn_next, Qt::LeftButton);
        // After fewer than two clicks the transfer fields are on screen; after two, the IIS page
        // with its site name is.
        if (nextClicks < 2) {
            type(app->fr_export->ent_folderpath, "typed, never saved");
            pickVersion(app->opt_import, "2023.4");
        } else {
            type(app->ent_site_name, "typed site");
        }
        // Written last, after the "Next >" clicks have saved and the fields have been changed, so
        // the stored folders match neither entry and a save while closing would alter the file.
        cpm::writeRootFolderpaths(wizard_application::current(), "stored export", "stored import");
        cpm::writeTRVVersions(wizard_application::current(), "2024.2", "2024.2");
        const std::string before = readFile("configurations.xml");
        if (windowCloseButton)
            root->close();
        else
            QTest::mouseClick(app->btn_close, Qt::LeftButton);
        // The window is deleted from the event loop, not during the click. Waiting for that before
        // reading the file also catches a save made late in closing.
        QTRY_VERIFY(root.isNull());
        QCOMPARE(readFile("configurations.xml"), before);
    }

    void typedValuesSurviveLeavingAndReturning()
    {
        openMainWindow();
        type(app->fr_export->ent_folderpath, "E:/from");
        pickVersion(app->opt_export, "2023.4");
        QTest::mouseClick(app->btn_next, Qt::LeftButton);
        QCOMPARE(app->fr_export->get_value(), QString("E:/from"));
        QCOMPARE(app->opt_export->text(), QString("2023.4"));
        // The export side was changed on the first page and the import side is changed on the
        // second, so values are carried in both directions.
        type(app->fr_import->ent_folderpath, "E:/to");
        pickVersion(app->opt_import, "2024.2");
        // Back does not save, so "E:/to" and 2024.2 can only be found on the parameter page if the
        // widgets themselves kept them.
        QTest::mouseClick(app->btn_back, Qt::LeftButton);
        QCOMPARE(app->currentPage(), MainApplication::Page::Parameter);
        QCOMPARE(app->fr_export->get_value(), QString("E:/from"));
        QCOMPARE(app->fr_import->get_value(), QString("E:/to"));
        QCOMPARE(app->opt_import->value(), QString("2024.2"));
        QCOMPARE(app->opt_export->value(), QString("2023.4"));
    }

    void editSavesTheSettings()
    {
        openMainWindow();
        type(app->fr_export->ent_folderpath, "F:/edited");
        // The edit button saves as "Next >" does, so the typed folder is in the file without
        // leaving the page.
        QTest::mouseClick(app->btn_edit, Qt::LeftButton);
        QCOMPARE(cpm::readRootFolderpaths(wizard_application::current()).first, std::string("F:/edited"));
    }

    // An empty answer plays the cancelled chooser. It must leave the entry as it was, so "C:/old"
    // stays and an empty entry stays empty.
    void folderChooser_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("after");
        QTest::newRow("chosen folder replaces the entry") << "C:/old"
                                                          << "/srv/tarvik"
                                                          << "/srv/tarvik";
        QTest::newRow("cancel leaves the entry") << "C:/old"
                                                 << ""
                                                 << "C:/old";
        QTest::newRow("cancel leaves an empty entry empty") << ""
                                                            << ""
                                                            << "";
    }
    void folderChooser()
    {
        QFETCH(QString, before);
        QFETCH(QString, answer);
        QFETCH(QString, after);
        openMainWindow();
        app->fr_import->set_value(before);
        // In the cancel rows the entry does not change, so only the count can prove that the click
        // opened a chooser, and exactly one.
        const int calls = chooserCallCount();
        // The answer has to be ready before the click, because the click itself opens the chooser.
        answerNextChooserWith(answer);
        QTest::mouseClick(app->fr_import->btn_select_folderpath, Qt::LeftButton);
        QCOMPARE(chooserCallCount(), calls + 1);
        QCOMPARE(app->fr_import->get_value(), after);
        // The two folder fields have a chooser button each; choosing for the import must not touch
        // the export.
        QCOMPARE(app->fr_export->get_value(), QString("C:/inetpub/Tarvik 2024.2"));
    }

    // The page that was left shows again, whole and usable, although its own pictures cannot be read either.
    void failedShowLeavesThePreviousPage()
    {
        openMainWindow();
        const std::string arrow = readFile(app_data::ARROW_DOWN_FILENAME);
        // Removed only after the window is open: the parameter page could still read its picture,
        // and the failure first strikes when the next page is shown.
        std::filesystem::remove(app_data::ARROW_DOWN_FILENAME);
        QTest::mouseClick(app->btn_next, Qt::LeftButton);
        auto* error = topLevel<SimpleMessagePopup>("SimpleMessagePopup");
        QVERIFY(error != nullptr);
        QCOMPARE(error->windowTitle(), QString("Error"));
        QVERIFY2(error->lbl_message->text().contains("database parameter page failed") &&
                     error->lbl_message->text().contains("arrow_down.png"),
                 qPrintable(error->lbl_message->text()));
        QCOMPARE(app->currentPage(), MainApplication::Page::Parameter);
        verifyTransferPageShown();
        // These widgets lie outside what verifyTransferPageShown() looks at: the contents of the
        // frames have to be back as well, not just the frames.
        for (QWidget* widget : std::initializer_list<QWidget*>{app->btn_back, app->btn_next, app->btn_close,
                                                               app->arrow_image, app->btn_edit, app->btn_import})
            QVERIFY2(widget->isVisible(), qPrintable(widget->objectName()));
        // Back must be disabled again as on a first page opened normally, even if the failed page
        // had already enabled it.
        QVERIFY(!app->btn_back->isEnabled());
        QCOMPARE(app->btn_next->text(), QString("&Next >"));

        error->close();
        writeFile(app_data::ARROW_DOWN_FILENAME, arrow);
        // With the picture restored the same click succeeds, which shows that the failed attempt
        // left nothing behind that blocks a later one.
        QTest::mouseClick(app->btn_next, Qt::LeftButton);
        QCOMPARE(app->currentPage(), MainApplication::Page::DatabaseParameter);
        verifyTransferPageShown();
        QVERIFY(app->btn_back->isVisible() && app->btn_back->isEnabled());
    }

    void failedSaveKeepsThePage()
    {
        openMainWindow();
        // The tags are never closed, so this is not well-formed XML and saving into it fails. It
        // is written after the window has opened, so start-up still finds a readable file.
        writeFile("configurations.xml", "<configurations><folderpaths>");
        QTest::mouseClick(app->btn_next, Qt::LeftButton);
        auto* error = topLevel<SimpleMessagePopup>("SimpleMessagePopup");
        QVERIFY(error != nullptr);
        QCOMPARE(error->windowTitle(), QString("Error"));
        QVERIFY(error->lbl_message->text().startsWith("Saving the transfer settings failed:\n"));
        QVERIFY(error->lbl_message->text().contains("configurations.xml"));
        // The page changes only after a successful save; on failure the user stays with the values
        // just typed.
        QCOMPARE(app->currentPage(), MainApplication::Page::Parameter);
        verifyTransferPageShown();
    }

    void closeEndsTheWindowWithItsSecondaryWindows()
    {
        openMainWindow();
        // No pointer is kept, so the test relies on closing the main window to end this popup too.
        new SimpleMessagePopup("Note", "open while closing");
        QTest::mouseClick(app->btn_close, Qt::LeftButton);
        QTRY_VERIFY(root.isNull());
        // Checked separately from root, as the popup is a window of its own and may disappear at a
        // later moment.
        QTRY_VERIFY(secondaryWindows().isEmpty());
    }

    void finishOnTheLastPageCloses()
    {
        openMainWindow();
        QTest::mouseClick(app->btn_next, Qt::LeftButton);
        QTest::mouseClick(app->btn_next, Qt::LeftButton);
        QVERIFY(app->btn_finish != nullptr);
        // Both "Next >" clicks have saved by now, so a difference later could come only from
        // Finish.
        const std::string before = readFile("configurations.xml");
        QTest::mouseClick(app->btn_finish, Qt::LeftButton);
        QTRY_VERIFY(root.isNull());
        QCOMPARE(readFile("configurations.xml"), before);
    }
};

QTEST_MAIN(TestNavigation)
#include "test_navigation.moc"
