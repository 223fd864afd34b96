// Tests of the configurations editor: box sizes, scrolling, saving, upload, download and closing.
#include "core_seams.h"
#include "editor_test_util.h"
#include "wizard_application.h"

#include "choosers.h"
#include "config_editor.h"
#include "configuration_editor_data.h"
#include "configuration_parameter_manager.h"
#include "database_parameter_manager.h"
#include "databases_section.h"
#include "editor_textbox.h"
#include "file_selector_widget.h"
#include "line_ends.h"
#include "main_application.h"
#include "operation_lock.h"
#include "platform.h"
#include "platform_files.h"
#include "platform_paths.h"
#include "popups.h"
#include "unsaved_changes_popup.h"
#include "xml_text.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtMath>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

// Test tables pass their values through QVariant, so std::optional<QString> can be a column only
// once Qt's meta type system knows it. The macro has to stand outside any namespace and before the
// type is first used as a column.
Q_DECLARE_METATYPE(std::optional<QString>)

using namespace gui_test;
using namespace editor_test;

// Each private slot is a test; one whose name ends in _data fills the table for the test named
// before it, which then runs once per row. Most tests open an editor over a stored configuration,
// work its widgets and read the stored file back. QCOMPARE and QVERIFY check at once and leave the
// function on failure. The QTRY forms keep events running until the condition holds or time runs
// out, which timers, focus changes and deferred deletion need. A closed editor is deleted, so
// tests watch it through a QPointer.
class TestConfigEditor : public editor_test::EditorTestCase
{
    Q_OBJECT

  private slots:
    // ---- sizing and scrolling rules ----------------------------------------------------------------------------

    // A box's border is drawn on every side, from end to end, at scale factors 1, 1.25 and 2; the box with the focus is
    // marked by a band in the highlight colour, the others are not.
    void boxBorderWholeAndFocusMarked_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<bool>("focused");
        for (const qreal ratio : {1.0, 1.25, 2.0}) {
            for (const bool focused : {false, true})
                QTest::addRow("scale %g, %s", ratio, focused ? "focused" : "not focused") << ratio << focused;
        }
    }
    // Two boxes share the window so that the focus always has a place to be. In the unfocused rows
    // the other box holds it, which tests a box without focus inside an active window, not merely
    // an inactive window.
    void boxBorderWholeAndFocusMarked()
    {
        QFETCH(qreal, ratio);
        QFETCH(bool, focused);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* box = new EditorTextBox(QString("value"), &window);
        auto* other = new EditorTextBox(QString("other"), &window);
        for (EditorTextBox* each : {box, other}) {
            each->setSizeInCharacters(21, 3);
            layout->addWidget(each);
        }
        window.show();
        window.activateWindow();
        // Qt reports hasFocus() as true only in the active window, so setting the focus before the
        // window is active would leave the comparison below waiting.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        (focused ? box : other)->setFocus();
        QTRY_COMPARE(box->hasFocus(), focused);

        // Rendered as a screen of that scale factor shows it; what no band covers stays magenta.
        QImage image(QSize(qCeil(box->width() * ratio), qCeil(box->height() * ratio)), QImage::Format_RGB32);
        // With the ratio set, render() paints in logical coordinates while pixel() further down
        // reads physical ones. The size was rounded up, so a partly covered last line still lies
        // in the image: 101 logical pixels at 1.25 are 126.25, stored as 127.
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::magenta);
        box->render(&image);
        const QRgb highlight = box->palette().color(QPalette::Highlight).rgb();
        const QRgb outer = focused ? highlight : box->palette().color(QPalette::Mid).rgb();
        // The outermost line of pixels of each side, and a pixel of the second logical pixel inwards.
        const int right = qFloor(ratio * (box->width() - 0.5));
        const int bottom = qFloor(ratio * (box->height() - 0.5));
        // The middle of the second logical pixel is physical pixel 1 at scale 1 (1.5) and at 1.25
        // (1.875), and pixel 3 at scale 2.
        const int inner = qFloor(ratio * 1.5);
        // The loops start and stop inside the neighbouring sides, so each one judges its own two
        // sides and leaves the corners out.
        for (int x = inner + 1; x < right - inner; ++x) {
            QCOMPARE(image.pixel(x, 0), outer);
            QCOMPARE(image.pixel(x, bottom), outer);
        }
        for (int y = inner + 1; y < bottom - inner; ++y) {
            QCOMPARE(image.pixel(0, y), outer);
            QCOMPARE(image.pixel(right, y), outer);
        }
        // The focus band is deeper than the outer line: the second logical pixel has the highlight
        // colour too, and must not have it without the focus. Comparing the result with the flag
        // checks both kinds of row in one line.
        QCOMPARE(image.pixel(inner, image.height() / 2) == highlight, focused);
        QCOMPARE(image.pixel(right - inner, image.height() / 2) == highlight, focused);
    }

    // The rows fix how a final line feed counts: 23 characters at width 10 give 2 without it and 3
    // with it. A box built from a stored value, which lacks that line feed, is therefore given one
    // line more than the rule returns, as the row names say.
    void heightRule_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("expected");
        const QString value23 = QString(23, QLatin1Char('x'));
        QTest::newRow("stored 23 characters at width 10 (box gets 3 lines)") << std::optional(value23) << 10 << 2;
        QTest::newRow("the same in a box, with its line feed") << std::optional(value23 + "\n") << 10 << 3;
        QTest::newRow("absent text (box gets 2 lines as built)") << std::optional<QString>() << 10 << 1;
        QTest::newRow("empty box content") << std::optional<QString>("\n") << 10 << 1;
        QTest::newRow("box holding a single line feed") << std::optional<QString>("\n\n") << 10 << 2;
        QTest::newRow("exactly the width") << std::optional(QString(10, 'x') + "\n") << 10 << 1;
        QTest::newRow("one past the width") << std::optional(QString(11, 'x') + "\n") << 10 << 2;
        // Each line is wrapped for itself: "ab" takes one line of five, and the 14 characters
        // after the line feed take three (5 + 5 + 4), together 4.
        QTest::newRow("lines counted one by one") << std::optional<QString>("ab\ncdefghijklmnop\n") << 5 << 4;
        // Widths are worked out from pixels and can come out as zero or less. Such a width is
        // raised to one, so the three characters of "abc" take three lines and nothing is divided
        // by zero.
        QTest::newRow("width zero counts as one") << std::optional<QString>("abc\n") << 0 << 3;
        QTest::newRow("negative width counts as one") << std::optional<QString>("abc\n") << -40 << 3;
    }

    void heightRule()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(int, width);
        QFETCH(int, expected);
        QCOMPARE(calculateTextboxHeight(text, width), expected);
    }

    // The numbers fit (pixels - 320) / 8, cut towards zero: 1100 gives 780 / 8 = 97.5, so 97, and
    // 100 gives -27.5, so -27. The raw width can thus be zero or negative; usableTextboxWidth
    // raises it to at least one before a box is sized by it.
    void widthRule()
    {
        QCOMPARE(txb_width(1100), 97);
        QCOMPARE(txb_width(1420), 137);
        QCOMPARE(txb_width(328), 1);
        QCOMPARE(txb_width(327), 0);
        QCOMPARE(txb_width(100), -27);
        QCOMPARE(usableTextboxWidth(327), 1);
        QCOMPARE(usableTextboxWidth(0), 1);
        QCOMPARE(usableTextboxWidth(1100), 97);
    }

    // The rows fit delta / 120 rounded down, with the sign turned. Rounding down makes half steps
    // uneven: +60 is 0.5 and becomes 0, but -60 is -0.5 and becomes -1, one unit down. In the same
    // way -121 already gives two units.
    void wheelRule_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("units");
        QTest::newRow("+120 one unit up") << 120 << -1;
        QTest::newRow("-120 one unit down") << -120 << 1;
        QTest::newRow("+60 no scrolling") << 60 << 0;
        QTest::newRow("-60 one unit down") << -60 << 1;
        QTest::newRow("+240 two up") << 240 << -2;
        QTest::newRow("-121 two down") << -121 << 2;
        QTest::newRow("0 nothing") << 0 << 0;
    }

    void wheelRule()
    {
        QFETCH(int, delta);
        QFETCH(int, units);
        QCOMPARE(wheelScrollUnits(delta), units);
    }

    // The size in characters has to agree with what is drawn, or a box would hide lines or show
    // empty ones. The test therefore mixes the wide letter W with the narrow i.
    void boxShowsExactlyItsCharactersAndLines()
    {
        EditorTextBox box(QString(10, QLatin1Char('0')));
        box.setSizeInCharacters(10, 1);
        box.show();
        QTRY_COMPARE(displayLines(&box), 1);
        // At ten characters to a line, 11 times W needs two lines and 25 times i needs three,
        // however wide the letters are.
        box.setPlainText(QString(10, QLatin1Char('W')) + QStringLiteral("W\n") + QString(25, QLatin1Char('i')));
        QTRY_COMPARE(displayLines(&box), 2 + 3);
        // The height comes from the same text through calculateTextboxHeight, so rule and display
        // must agree on 2 + 3 = 5 lines. A scroll bar maximum of 0 then proves that no line is
        // left outside the box.
        box.setSizeInCharacters(10, calculateTextboxHeight(box.content(), 10));
        QCOMPARE(box.heightInLines(), 5);
        QTRY_COMPARE(box.verticalScrollBar()->maximum(), 0);
        // Wrapping is display only: the text comes back with its one real line feed and none at
        // the places where the lines were broken.
        QCOMPARE(box.typedText(), QString(11, 'W') + "\n" + QString(25, 'i'));

        // Qt's usual conversion to plain text turns a no-break space into an ordinary one.
        // typedText must return it unchanged, or a value would be altered just by being shown and
        // saved.
        box.setPlainText(QStringLiteral("a\u00a0b"));
        QCOMPARE(box.typedText(), QStringLiteral("a\u00a0b"));
    }

    // ---- the window and its parameter boxes --------------------------------------------------------------------

    void editButtonSavesTheSettingsAndOpensTheEditor()
    {
        // The main window's content is built by hand inside root, which then has to become the
        // editor's parent.
        root = new QWidget;
        root->setObjectName(QStringLiteral("root"));
        auto* main_application = new MainApplication(root);
        main_application->fr_export->set_value(QStringLiteral("E:/typed before edit"));
        QTest::mouseClick(main_application->btn_edit, Qt::LeftButton);
        auto* editor = topLevel<ConfigEditor>(QStringLiteral("ConfigEditor"));
        QVERIFY(editor);
        QCOMPARE(editor->parentWidget(), root.data());
        // The path was only typed into its field, so finding it in the configuration shows that
        // the click stored the settings on its way to the editor.
        QCOMPARE(configuration_parameter_manager::readRootFolderpaths(wizard_application::current()).first,
                 std::string("E:/typed before edit"));
        editor->closeWithoutAsking();
        root->close();
        // Closing root deletes it later, in the event loop. Waiting for that keeps this window out
        // of the top-level windows that the next test looks through.
        QTRY_VERIFY(root.isNull());
    }

    // A configurations.xml the user may not write: "edit" opens the editor read-only with one line that says so,
    // and no "Error" about a save the user did not ask for; nothing can be typed, pressed or saved, and nothing is
    // written. (The tests run as root, whom no file refuses: the platform layer's seam makes the file read-only.)
    void editOpensAReadOnlyEditorOverAReadOnlyConfiguration()
    {
        useConfiguration(configuration({{"Zeta", "z"}}, list({database("A", "a", {{"R", "r"}})})));
        root = new QWidget;
        root->setObjectName(QStringLiteral("root"));
        auto* main_application = new MainApplication(root);
        main_application->fr_export->set_value(QStringLiteral("E:/not saved"));
        // Read after the path was typed and before the click, so the comparisons below would
        // notice if "edit" stored the path, or anything else, in spite of the read-only file.
        const std::string before = stored();
        // The hook answers by path: only configurations.xml counts as read-only, and all other
        // files keep their real state.
        core_seams::setReadOnlyHook(
            [](const std::string& path) { return path == wizard_application::current().configPath(); });
        // A failing check leaves the function at once, and the hook is shared by the whole
        // program. Without the guard, one failure here would make the configuration read-only for
        // the tests that follow.
        const auto writable = qScopeGuard([] { core_seams::setReadOnlyHook(nullptr); });

        QTest::mouseClick(main_application->btn_edit, Qt::LeftButton);
        auto* editor = topLevel<ConfigEditor>(QStringLiteral("ConfigEditor"));
        QVERIFY(editor);
        QCOMPARE(countTopLevels(QStringLiteral("SimpleMessagePopup")), 0);
        QVERIFY(editor->isReadOnly());
        QVERIFY(editor->lbl_read_only->isVisible());
        QVERIFY2(editor->lbl_read_only->text().startsWith(QStringLiteral("configurations.xml is read-only")),
                 qPrintable(editor->lbl_read_only->text()));
        QVERIFY(box(editor, "Zeta")->isReadOnly());
        QVERIFY(section(editor)->databases_list[0].txb_alias->isReadOnly());
        QVERIFY(!section(editor)->btn_add_database->isEnabled());
        QVERIFY(!section(editor)->databases_list[0].btn_remove_report_type[0]->isEnabled());
        QVERIFY(!section(editor)->databases_list[0].chk_dialog->isEnabled());
        QVERIFY(!editor->act_save->isEnabled() && !editor->act_upload->isEnabled());
        // Downloading only reads the stored file, so it stays available, while saving and
        // uploading are switched off.
        QVERIFY(editor->act_download->isEnabled());
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        // A key sent to the window handle goes the way of a real key press, with the search for
        // shortcuts, so this would reach "Save" if its action were still enabled.
        QTest::keyClick(editor->windowHandle(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(countTopLevels(QStringLiteral("SimpleMessagePopup")), 0);
        QCOMPARE(stored(), before);
        // Nothing changed, so Esc closes at once.
        userKey(editor, Qt::Key_Escape);
        QTRY_COMPARE(countTopLevels(QStringLiteral("ConfigEditor")), 0);
        QCOMPARE(stored(), before);
        root->close();
        QTRY_VERIFY(root.isNull());
    }

    // Unsaved edits show as "*" before the title, a save says so under the content and takes the mark away, and
    // the menu shows the save's shortcut (which saves once, not ambiguously twice).
    void titleMarksUnsavedEditsAndSaveSaysSo()
    {
        useConfiguration(configuration({{"Zeta", "z"}}, list({database("A", "a")})));
        QPointer<ConfigEditor> editor = openEditor();
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        QCOMPARE(editor->windowTitle(), QStringLiteral("Configurations editor"));
        QCOMPARE(editor->act_save->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
        QVERIFY(editor->lbl_status->text().isEmpty());

        box(editor, "Zeta")->setFocus();
        // The cursor goes behind the "z" first; typed at the start, the new characters would give
        // another value than the "z2s" expected below.
        box(editor, "Zeta")->moveCursor(QTextCursor::End);
        QTest::keyClicks(box(editor, "Zeta"), QStringLiteral("2"));
        QCOMPARE(editor->windowTitle(), QStringLiteral("*Configurations editor"));
        QVERIFY(editor->isModified());
        // Without Ctrl the same key must type a letter and save nothing. It makes the box "z2s"
        // while the file still holds "z"; the Ctrl+S after it must save without adding a further
        // s.
        userKey(editor, Qt::Key_S);
        QCOMPARE(storedValue("Zeta"), std::optional<std::string>("z")); // typed, not saved
        QTest::keyClick(editor->windowHandle(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(countTopLevels(QStringLiteral("SimpleMessagePopup")), 0);
        QCOMPARE(storedValue("Zeta"), std::optional<std::string>("z2s"));
        QCOMPARE(editor->windowTitle(), QStringLiteral("Configurations editor"));
        QVERIFY2(editor->lbl_status->text().startsWith(QStringLiteral("Saved to configurations.xml at ")),
                 qPrintable(editor->lbl_status->text()));

        // A change of the database list marks it too.
        section(editor)->databases_list[0].chk_report->click();
        QCOMPARE(editor->windowTitle(), QStringLiteral("*Configurations editor"));
        QVERIFY(editor->lbl_status->text().isEmpty());
        // The ticked service is an unsaved change, so an ordinary close would stop at the question
        // and the editor would stay.
        editor->closeWithoutAsking();
        QTRY_VERIFY(editor.isNull());
    }

    // The keyboard: Tab goes from "Add Database" straight to the first box (the scroll area takes no stop of its
    // own), a widget that takes the focus (Alt+M to a "Remove Database" far below) comes into view, and after
    // "Remove Database" or "Remove Report Type" the focus goes on at the next block or report type, else the
    // previous, else at the button that adds one.
    void focusStaysVisibleAndGoesOnAfterRemoving()
    {
        // Zeta stands before Alpha so that the order of the file and the alphabetical order
        // differ. The first box reached by Tab is then known to follow the file.
        useConfiguration(configuration(
            {{"Zeta", "z"}, {"Alpha", "a"}},
            list({database("A", "a", {{"R1", "1"}, {"R2", "2"}}), database("B", "b"), database("C", "c")})));
        QPointer<ConfigEditor> editor = openEditor();
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        DatabasesSection* databases = section(editor);
        QWidget* viewport = editor->main_canvas->viewport();
        // The widget's rectangle is mapped into the viewport and must lie in it entirely; a widget
        // that is only partly visible does not count.
        const auto inView = [viewport](QWidget* widget) {
            const QRect area(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
            return viewport->rect().contains(area);
        };

        databases->btn_add_database->setFocus();
        QTest::keyClick(databases->btn_add_database, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), box(editor, "Zeta"));
        QTRY_VERIFY(inView(box(editor, "Zeta")));

        // Back at the top, the "Remove Database" button is out of view again, so that finding it
        // visible afterwards is the result of the focus change.
        editor->main_canvas->verticalScrollBar()->setValue(0);
        // Three blocks share this key, and Qt answers a shared mnemonic by moving the focus
        // instead of pressing the button. That no block was removed here shows further down, where
        // A and C are still there after B goes.
        QTest::keyClick(editor, Qt::Key_M, Qt::AltModifier);
        auto* remove = qobject_cast<QPushButton*>(QApplication::focusWidget());
        QVERIFY(remove && remove->objectName() == QStringLiteral("btn_remove_database"));
        QTRY_VERIFY(inView(remove));

        // Removing the first of two report types moves the second to index 0, and its box takes
        // the focus. The next click removes that one too, which leaves only the button that adds
        // one.
        databases->databases_list[0].btn_remove_report_type[0]->click();
        QCOMPARE(QApplication::focusWidget(), databases->databases_list[0].report_type_boxes[0]);
        databases->databases_list[0].btn_remove_report_type[0]->click();
        QCOMPARE(QApplication::focusWidget(), databases->databases_list[0].btn_add_report_type);
        // The three removals run through all cases: after B the next block, C, has moved to index
        // 1; C is the last, so the focus goes back to A; after A no block is left and "Add
        // Database" takes it.
        databases->databases_list[1].btn_remove_database->click();
        QCOMPARE(aliasesInList(editor), (std::vector<std::string>{"A", "C"}));
        QCOMPARE(QApplication::focusWidget(), databases->databases_list[1].txb_alias);
        databases->databases_list[1].btn_remove_database->click();
        QCOMPARE(QApplication::focusWidget(), databases->databases_list[0].txb_alias);
        databases->databases_list[0].btn_remove_database->click();
        QCOMPARE(QApplication::focusWidget(), databases->btn_add_database);
        QTRY_VERIFY(inView(databases->btn_add_database));
        editor->closeWithoutAsking();
        QTRY_VERIFY(editor.isNull());
    }

    // A document's own entities would be read as empty values; such a file is refused before anything is written.
    void editRefusesADocumentWithEntities()
    {
        const std::string document = "<!DOCTYPE configurations [<!ENTITY url \"https://example.org\">]>\n" +
                                     configuration({{"App URL", "&url;"}}, list({database("A", "a")}));
        // The helper escapes the value, so "&url;" arrives in the document as "&amp;url;", which
        // would be plain text. Putting the nine characters back as a bare reference makes it a
        // real use of the entity declared above.
        std::string with_reference = document;
        with_reference.replace(with_reference.find("&amp;url;"), 9, "&url;");
        QPointer<QWidget> window = new QWidget;
        auto* main_application = new MainApplication(window);
        useConfiguration(with_reference); // changed by other means while the wizard runs
        // Taken after the file was changed and before the click, so any write made during the
        // refused opening would show in the comparison.
        const std::string working_copy = workingCopy();
        QTest::mouseClick(main_application->btn_edit, Qt::LeftButton);
        QTRY_VERIFY(topLevel(QStringLiteral("SimpleMessagePopup")));
        QVERIFY2(popupMessage().contains(
                     QStringLiteral("configurations.xml: line 1: entity declarations are not supported")),
                 qPrintable(popupMessage()));
        QCOMPARE(countTopLevels(QStringLiteral("ConfigEditor")), 0);
        QCOMPARE(stored(), with_reference);
        QCOMPARE(workingCopy(), working_copy);
        window->close();
        QTRY_VERIFY(window.isNull());
    }

    void opensWithHeadingsAndSizedBoxes()
    {
        // The four values are a text longer than a line, a short one, one that is absent and one
        // that is only a line feed. They differ in how the first sizing and the later refit count
        // them.
        useConfiguration(configuration({{"Long", std::string(200, 'x')},
                                        {"Twenty three", std::string(23, 'y')},
                                        {"Empty", std::nullopt},
                                        {"Line feed", "\n"}},
                                       list({database("A", "a")})));
        auto* editor = openEditor();
        QCOMPARE(editor->windowTitle(), QStringLiteral("Configurations editor"));
        QCOMPARE(editor->size(), QSize(1100, 600));
        QCOMPARE(editor->windowModality(), Qt::ApplicationModal);
        QVERIFY(hasProgramIcon(editor));
        QCOMPARE(editor->parameter_textbox_dict.size(), 4U);
        // The database list has a section of its own, so its parameter must not appear among the
        // plain text boxes as well.
        QVERIFY(!editor->parameter_textbox_dict.count("Databases"));
        // Headings are told from other labels by their font, 20 points or underlined. "Databases"
        // is expected twice.
        QStringList headings;
        for (QLabel* label : editor->second_frame->findChildren<QLabel*>())
            if (label->font().pointSize() == 20 || label->font().underline()) headings << label->text();
        QCOMPARE(headings, (QStringList{"Required", "Values", "Databases", "Databases"}));
        // Opening also writes the stored database list into the working copy, with the platform's
        // line ends.
        QCOMPARE(workingCopy(), line_ends::toLineEnds(list({database("A", "a")})));

        // As built: a stored value needs its height plus one line.
        QCOMPARE(box(editor, "Long")->widthInCharacters(), 97);
        // 200 characters at width 97 count as 2 without a final line feed, and the added line
        // makes 3. The absent value and the lone line feed count as 1 each and so start with 2
        // lines.
        QCOMPARE(box(editor, "Long")->heightInLines(), 3);
        QCOMPARE(box(editor, "Empty")->heightInLines(), 2);
        QCOMPARE(box(editor, "Line feed")->heightInLines(), 2);
        QCOMPARE(box(editor, "Empty")->typedText(), QString());

        // The first resize, once the window has its size, counts the box content with its own line feed.
        QTRY_COMPARE(box(editor, "Empty")->heightInLines(), 1);
        // With the box's own line feed added, the absent value is a single line feed and shrinks
        // to 1, while the stored line feed becomes two and stays at 2. The long text now counts as
        // three lines by itself and keeps its height.
        QCOMPARE(box(editor, "Line feed")->heightInLines(), 2);
        QCOMPARE(box(editor, "Long")->heightInLines(), 3);
        QCOMPARE(box(editor, "Twenty three")->heightInLines(), 1);
        // The layout gives every box the size it asks for, and the box shows all of its lines.
        QTRY_COMPARE(box(editor, "Long")->size(), box(editor, "Long")->sizeHint());
        QTRY_COMPARE(displayLines(box(editor, "Long")), 3);
        QCOMPARE(box(editor, "Long")->verticalScrollBar()->maximum(), 0);

        // 400 pixels give (400 - 320) / 8 = 10 characters, so 23 characters take three lines.
        // Calling resize_textboxes directly saves waiting for the timer.
        editor->resize(400, 600); // width 10
        editor->resize_textboxes();
        QCOMPARE(box(editor, "Twenty three")->widthInCharacters(), 10);
        QCOMPARE(box(editor, "Twenty three")->heightInLines(), 3);
        QCOMPARE(section(editor)->databases_list[0].txb_alias->widthInCharacters(), 10);

        // 300 pixels would give a negative width, which is raised to one character, so the 200
        // characters stand on 200 lines.
        editor->resize(300, 600); // below 328 pixels: one-character boxes, nothing fails
        editor->resize_textboxes();
        QCOMPARE(box(editor, "Long")->widthInCharacters(), 1);
        QCOMPARE(box(editor, "Long")->heightInLines(), 200);
    }

    void wideningResizesOnce100msAfterTheLastChange()
    {
        auto* editor = openEditor();
        // Opening starts the timer too. It has to run out first, or the checks below could be
        // looking at the refit that belongs to the opening.
        QTRY_VERIFY(!editor->resize_timer->isActive());
        EditorTextBox* url = box(editor, "App URL");
        EditorTextBox* alias = section(editor)->databases_list[1].report_type_boxes[0];
        QCOMPARE(url->widthInCharacters(), 97);

        // The steps follow each other without a return to the event loop, as when a window edge is
        // dragged. None of the widths in between may reach the boxes; only the last, (1420 - 320)
        // / 8 = 137, does.
        for (int width = 1110; width <= 1420; width += 10)
            editor->resize(width, 600);
        QCOMPARE(editor->resize_timer->interval(), 100);
        QVERIFY(editor->resize_timer->isActive());
        QCOMPARE(url->widthInCharacters(), 97); // nothing happens before the timer runs out
        QTRY_COMPARE(url->widthInCharacters(), 137);
        QCOMPARE(alias->widthInCharacters(), 137);
        // The boxes of the database blocks must follow as well, and the layout has to give them
        // the new size, not merely record the new number of characters.
        QTRY_COMPARE(alias->size(), alias->sizeHint());
        QCOMPARE(section(editor)->databases_list[0].txb_connection_string->widthInCharacters(), 137);
    }

    void wheelScrollsTheContentFromAnyWidget()
    {
        auto* editor = openEditor();
        // The scroll range exists only after the layout has run. With a maximum of 0, each value
        // set below would be cut to 0 and the comparisons would say nothing.
        QTRY_VERIFY(editor->main_canvas->verticalScrollBar()->maximum() > 0);
        QScrollBar* bar = editor->main_canvas->verticalScrollBar();
        const int unit = editor->scrollUnitPixels();
        QCOMPARE(unit, editor->main_canvas->viewport()->height() / 10);

        EditorTextBox* url = box(editor, "App URL");
        // The wheel turns over a text box, which as a scrolling widget could take the event for
        // itself; the content must move instead. A full step down makes one unit, the half step
        // after it a second, and +60 none.
        wheel(url->viewport(), -120);
        QCOMPARE(bar->value(), unit);
        wheel(url->viewport(), -60);
        QCOMPARE(bar->value(), 2 * unit);
        wheel(editor->second_frame, 60);
        QCOMPARE(bar->value(), 2 * unit);
        // A combo box normally changes its selection when the wheel turns over it. Here it must
        // pass the turn on to the content and keep its type, or scrolling would silently edit the
        // configuration.
        wheel(section(editor)->databases_list[0].cmb_type, 120);
        QCOMPARE(bar->value(), unit);
        QCOMPARE(section(editor)->databases_list[0].cmb_type->currentText(), QStringLiteral("MSSQL"));
    }

    void tabMovesBetweenBoxesAndCtrlTabTypesATab()
    {
        auto* editor = openEditor();
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        EditorTextBox* url = box(editor, "App URL");
        url->setFocus();
        QVERIFY(url->hasFocus());
        const QString before = url->typedText();
        // Tab must leave the box without adding a character. Shift+Tab from wherever the focus
        // went has to lead back to the same box, which is why the key goes to the current focus
        // widget.
        QTest::keyClick(url, Qt::Key_Tab);
        QVERIFY(!url->hasFocus());
        QCOMPARE(url->typedText(), before);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(url->hasFocus());
        url->moveCursor(QTextCursor::End);
        // Since Tab alone moves the focus, Ctrl+Tab is the way to enter a tab character, and the
        // focus must stay in the box.
        QTest::keyClick(url, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(url->typedText(), before + QStringLiteral("\t"));
        QVERIFY(url->hasFocus());
    }

    // Through the one timer: typing into a box, and scrolling, refit the boxes without any change of window size.
    void typingAndScrollingRefitTheBoxes()
    {
        auto* editor = openEditor();
        QTRY_VERIFY(!editor->resize_timer->isActive());
        EditorTextBox* url = box(editor, "App URL");
        const int lines = url->heightInLines();
        url->setFocus();
        url->moveCursor(QTextCursor::End);
        // Twice the width of 97 characters adds exactly two lines, whatever part of the last line
        // was already filled.
        QTest::keyClicks(url, QString(2 * 97, QLatin1Char('x')));
        QVERIFY(editor->resize_timer->isActive());
        QTRY_COMPARE(url->heightInLines(), lines + 2);
        EditorTextBox* user = section(editor)->databases_list[1].txb_user;
        // This text is set by the program and not typed, and the box must be refitted all the
        // same.
        user->setPlainText(QStringLiteral("a\nb\nc"));
        QTRY_COMPARE(user->heightInLines(), 3);

        // Only when the timer has come to rest does finding it active again prove that the
        // scrolling started it. The range of more than 100 pixels leaves room for the bar to move;
        // a value that does not change sends no signal.
        QTRY_VERIFY(!editor->resize_timer->isActive());
        QScrollBar* bar = editor->main_canvas->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 100);
        bar->setValue(bar->value() + 100);
        QVERIFY(editor->resize_timer->isActive());
    }

    // By keyboard: the first box of the window has the focus on opening, F10 opens "File", Enter presses the focused
    // button, the keyboard goes on in the block that "Add Database" or "Add Report Type" just made, and N answers
    // the unsaved-changes question.
    void keyboardInTheEditor()
    {
        useConfiguration(configuration({{"Zeta", "z"}, {"Alpha", "a"}}, list({database("A", "a")})));
        QPointer<ConfigEditor> editor = openEditor();
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        QCOMPARE(editor->focusWidget(), box(editor, "Zeta"));

        userKey(editor, Qt::Key_F10);
        QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        // The open popup must be the menu of the first entry itself, not just any popup.
        QCOMPARE(QApplication::activePopupWidget(), editor->menu_bar->actions().first()->menu());
        QApplication::activePopupWidget()->close();
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);

        section(editor)->btn_add_database->setFocus();
        userKey(editor, Qt::Key_Return);
        QCOMPARE(section(editor)->databases_list.size(), std::size_t{2});
        // The new block is added at the end of the list, and its alias box has the focus at once,
        // so typing can go on without the mouse.
        QCOMPARE(editor->focusWidget(), section(editor)->databases_list.back().txb_alias);
        // The button of the first block is used although a second one exists, so the new report
        // type must land in the block whose button was pressed.
        section(editor)->databases_list.front().btn_add_report_type->setFocus();
        userKey(editor, Qt::Key_Enter);
        const auto& boxes = section(editor)->databases_list.front().report_type_boxes;
        QCOMPARE(boxes.size(), std::size_t{2});
        QCOMPARE(editor->focusWidget(), boxes.front());

        // The added block and report type are never saved. They make the close ask, and after N
        // the file must still be as it was here.
        const std::string before = stored();
        editor->close();
        QTRY_VERIFY(topLevel(QStringLiteral("UnsavedChangesPopup")));
        auto* question = topLevel<UnsavedChangesPopup>(QStringLiteral("UnsavedChangesPopup"));
        QVERIFY(QTest::qWaitForWindowActive(question));
        userKey(question, Qt::Key_N);
        QTRY_VERIFY(editor.isNull());
        QCOMPARE(stored(), before);
    }

    // Esc closes as the close button does; in the question, Esc is "Cancel" and Enter is "Yes".
    void escapeClosesOrAsks()
    {
        QPointer<ConfigEditor> editor = openEditor();
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        box(editor, "App URL")->setPlainText(QStringLiteral("changed"));
        // The key goes to the text box that holds the change, so the box must let Esc through to
        // the window instead of consuming it.
        QTest::keyClick(box(editor, "App URL"), Qt::Key_Escape);
        QTRY_VERIFY(topLevel(QStringLiteral("UnsavedChangesPopup")));
        auto* question = topLevel<UnsavedChangesPopup>(QStringLiteral("UnsavedChangesPopup"));
        QVERIFY(QTest::qWaitForWindowActive(question));
        QVERIFY(question->btn_yes->isDefault() && question->btn_yes->hasFocus());
        QTest::keyClick(question, Qt::Key_Escape);
        QTRY_VERIFY(!topLevel(QStringLiteral("UnsavedChangesPopup")));
        QVERIFY(editor);

        editor->close();
        QTRY_VERIFY(topLevel(QStringLiteral("UnsavedChangesPopup")));
        // The popup has to be looked up again: the first one is gone, and the old pointer with it.
        question = topLevel<UnsavedChangesPopup>(QStringLiteral("UnsavedChangesPopup"));
        QVERIFY(QTest::qWaitForWindowActive(question));
        QTest::keyClick(question, Qt::Key_Return);
        QTRY_VERIFY(editor.isNull());
        QCOMPARE(storedValue("App URL"), std::optional<std::string>("changed"));

        // The first part saved its change, so this editor opens over the new values without any
        // edit of its own, and Esc closes it with no question.
        editor = openEditor();
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(editor.isNull());
        QVERIFY(!topLevel(QStringLiteral("UnsavedChangesPopup")));
    }

    void closeButtonWithoutChangesClosesAtOnce()
    {
        auto* editor = openEditor();
        const std::string before = stored();
        // The raw pointer says nothing about whether the editor still exists. The QPointer becomes
        // null on deletion, so it tells a closed and deleted editor from one that is only hidden.
        QPointer<ConfigEditor> watch(editor);
        editor->close();
        QTRY_VERIFY(watch.isNull());
        QVERIFY(!topLevel(QStringLiteral("UnsavedChangesPopup")));
        QCOMPARE(stored(), before);
    }

    // ---- saving and closing ------------------------------------------------------------------------------------

    // The menu as it reads, and "Save" chosen in it with the mouse.
    void saveFromTheFileMenu()
    {
        auto* editor = openEditor();
        QCOMPARE(editor->menu_bar->actions().size(), 1);
        QAction* file = editor->menu_bar->actions().first();
        QCOMPARE(file->text(), QStringLiteral("&File"));
        QMenu* menu = file->menu();
        QVERIFY(menu);
        QStringList entries;
        for (QAction* action : menu->actions())
            entries << action->text();
        QCOMPARE(entries, (QStringList{"&Save", "&Upload..", "&Download.."}));
        QVERIFY(!menu->isTearOffEnabled());

        box(editor, "App URL")->setPlainText(QStringLiteral("https://saved.from.the.menu"));
        // Clicks are aimed at positions, so the menu bar must be laid out and on the screen before
        // they are sent.
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        // The entries of a menu bar or menu are no widgets of their own. The click therefore goes
        // to the bar or menu at the middle of the entry's rectangle.
        QTest::mouseClick(editor->menu_bar, Qt::LeftButton, {}, editor->menu_bar->actionGeometry(file).center());
        QTRY_VERIFY(menu->isVisible());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().first()).center());
        QTRY_COMPARE(storedValue("App URL"), std::optional<std::string>("https://saved.from.the.menu"));
        QVERIFY(!menu->isVisible());
        QVERIFY(editor->isVisible());
        QVERIFY(!topLevel(QStringLiteral("SimpleMessagePopup")));
    }

    void saveTrimsBlanksKeepsTabsAndStoresEmptiedBoxesAsLineFeed()
    {
        auto* editor = openEditor();
        box(editor, "App URL")->setPlainText(QStringLiteral("  https://new  "));
        // Only the blank at the end goes. A trim of all white space would also take the tab at the
        // start, which belongs to the value.
        box(editor, "SMTP Host")->setPlainText(QStringLiteral("\tsmtp.local "));
        // A box with nothing but blanks is empty after trimming and is stored as a single line
        // feed.
        box(editor, "Client ID")->setPlainText(QStringLiteral("   "));
        section(editor)->databases_list[0].txb_user->setPlainText(QStringLiteral(" someone "));

        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        QTest::keyClick(box(editor, "App URL"), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(storedValue("App URL"), std::optional<std::string>("https://new"));
        QCOMPARE(storedValue("SMTP Host"), std::optional<std::string>("\tsmtp.local"));
        QCOMPARE(storedValue("Client ID"), std::optional<std::string>("\n"));
        // The boxes of the database blocks follow the same trimming. The list is stored as text
        // inside one parameter, so it has to be parsed before the user can be compared.
        QCOMPARE(dpm::parseDatabasesList(*storedValue("Databases"))[0].user, std::optional<std::string>("someone"));
        QVERIFY(editor->isVisible());
        QVERIFY(!topLevel(QStringLiteral("SimpleMessagePopup"))); // saving shows nothing

        // What was saved is no unsaved change, and a single line feed in a box still reads as empty.
        QPointer<ConfigEditor> watch(editor);
        editor->onClosing();
        QTRY_VERIFY(watch.isNull());
        QVERIFY(!topLevel(QStringLiteral("UnsavedChangesPopup")));
    }

    // While another run (the command, say) holds the application folder, "Save" writes nothing and says why.
    void saveWhileAnotherRunHoldsTheFolderSavesNothing()
    {
        auto* editor = openEditor();
        const std::string before = stored();
        box(editor, "App URL")->setPlainText(QStringLiteral("https://not.yet"));
        {
            // The zero is the time to wait for a lock. The lock lasts to the end of the inner
            // block, so the first save runs against it and the second, after the block, finds the
            // folder free.
            operation_lock::Locks other(std::chrono::milliseconds(0));
            other.lockApplicationFolder(wizard_application::current());
            QVERIFY(!editor->saveXml());
            auto* error = qobject_cast<SimpleMessagePopup*>(topLevel(QStringLiteral("SimpleMessagePopup")));
            QVERIFY(error);
            QCOMPARE(error->windowTitle(), QStringLiteral("Error"));
            // The message names the process that holds the folder; here that is the test itself,
            // so its own process number is expected.
            QVERIFY2(error->lbl_message->text().endsWith(QString::fromStdString(
                         "another operation is running on " + platform::pathIdentity("") + " (process " +
                         std::to_string(QCoreApplication::applicationPid()) + ")")),
                     qPrintable(error->lbl_message->text()));
            QCOMPARE(stored(), before);
            error->close();
        }
        // The refused save left the typed value in its box, so trying again is enough to store it.
        QVERIFY(editor->saveXml());
        QCOMPARE(storedValue("App URL"), std::optional<std::string>("https://not.yet"));
    }

    // Only changed values are written: a comment in an untouched value and a hand-typed list stay as they are.
    void saveWritesOnlyChangedValues()
    {
        // The list has a comment and its attributes in an order of their own. Reading it into the
        // blocks and writing it out again would hardly give the same text, so finding it unchanged
        // shows that it was not rewritten.
        const std::string hand_typed = "<databases><!-- by hand --><database user=\"\" connectionString=\"a\" "
                                       "alias=\"A\" type=\"MSSQL\" interlisModelPath=\"\"><services><service "
                                       "type=\"Dialog\"/><service type=\"Map\"/></services><reportTypes/>"
                                       "</database></databases>";
        std::string xml = configuration({{"Commented", "v"}, {"Other", "o"}}, hand_typed);
        const std::string commented = "<parameter name=\"Commented\">v<!-- checked --></parameter>";
        // The helper takes values as plain text, in which a comment would be escaped. The real
        // comment is therefore put in by replacing the finished element.
        xml.replace(xml.find("<parameter name=\"Commented\">v</parameter>"),
                    std::string("<parameter name=\"Commented\">v</parameter>").size(), commented);
        useConfiguration(xml);
        auto* editor = openEditor();
        QCOMPARE(box(editor, "Commented")->typedText(), QStringLiteral("v"));
        // Changing another value makes the save really write the file; the untouched parameters
        // have to survive that write character by character.
        box(editor, "Other")->setPlainText(QStringLiteral("changed"));
        QVERIFY(editor->saveXml());
        QVERIFY2(stored().find(commented) != std::string::npos, stored().c_str());
        QCOMPARE(storedValue("Databases"), std::optional<std::string>(hand_typed));
        QCOMPARE(storedValue("Other"), std::optional<std::string>("changed"));
    }

    // The first column holds the object name of the button to press. The second decides whether
    // the change is in a text box or only in the database list, which is compared separately.
    void closingAsksAndTheAnswersAct_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("changeListOnly");
        QTest::newRow("Cancel keeps the editor") << "btn_cancel" << false;
        QTest::newRow("No closes without saving") << "btn_no" << false;
        QTest::newRow("Yes saves and closes") << "btn_yes" << false;
        QTest::newRow("a changed database list alone asks too") << "btn_no" << true;
    }

    void closingAsksAndTheAnswersAct()
    {
        QFETCH(QString, answer);
        QFETCH(bool, changeListOnly);
        auto* editor = openEditor();
        QPointer<ConfigEditor> watch(editor);
        const std::string before = stored();
        // Blanks at the ends alone are no change.
        box(editor, "App URL")->setPlainText(box(editor, "App URL")->typedText() + QStringLiteral("  \n"));
        if (changeListOnly)
            section(editor)->databases_list[1].chk_report->setChecked(true);
        else
            box(editor, "Default Language")->setPlainText(QStringLiteral("fr"));

        editor->close();
        QTRY_VERIFY(topLevel(QStringLiteral("UnsavedChangesPopup")));
        auto* popup = topLevel<UnsavedChangesPopup>(QStringLiteral("UnsavedChangesPopup"));
        QCOMPARE(popup->windowTitle(), QStringLiteral("Unsaved changes"));
        QCOMPARE(popup->lbl_message->text(), QStringLiteral("Do you want to save the changes?"));
        QVERIFY(hasProgramIcon(popup));
        // The button is looked up by its object name, so renaming one of the buttons in the popup
        // breaks these rows although the program still works.
        QTest::mouseClick(popup->findChild<QPushButton*>(answer), Qt::LeftButton);
        QTRY_VERIFY(!topLevel(QStringLiteral("UnsavedChangesPopup")));

        if (answer == "btn_cancel") {
            QVERIFY(editor->isVisible());
            QCOMPARE(stored(), before);
        } else if (answer == "btn_no") {
            QTRY_VERIFY(watch.isNull());
            QCOMPARE(stored(), before);
        } else {
            QTRY_VERIFY(watch.isNull());
            QCOMPARE(storedValue("Default Language"), std::optional<std::string>("fr"));
        }
    }

    // The stored database list is compared wherever its parameter stands: beside other values, or in a group and
    // paragraph of other names.
    void closeCheckFindsTheListInAnyParagraph_data()
    {
        QTest::addColumn<bool>("otherGroup");
        QTest::addColumn<QString>("change");
        QTest::newRow("beside other values, unchanged") << false << "";
        QTest::newRow("beside other values, connection string changed") << false << "connection";
        QTest::newRow("in another group and paragraph, unchanged") << true << "";
        QTest::newRow("in another group and paragraph, service unticked") << true << "service";
    }

    void closeCheckFindsTheListInAnyParagraph()
    {
        QFETCH(bool, otherGroup);
        QFETCH(QString, change);
        const std::string databases = list({database("A", "a"), database("B", "b", {{"r", "R"}})});
        // The list is passed as an ordinary value between two others, with no separate list. That
        // is how "Databases" comes to stand in the middle of a paragraph.
        std::string xml = configuration({{"First", "1"}, {"Databases", databases}, {"Last", "2"}}, std::nullopt);
        if (otherGroup) {
            // This layout is written by hand because its groups and paragraphs have other names.
            // The list is text inside its parameter, so its own markup must be escaped; left bare,
            // it would become elements of the outer document.
            xml = "<configurations>\n\t<parameters>\n\t\t<priority name=\"Required\">\n\t\t\t<p name=\"Values\">\n"
                  "\t\t\t\t<parameter name=\"First\">1</parameter>\n\t\t\t</p>\n\t\t</priority>\n"
                  "\t\t<priority name=\"Optional\">\n\t\t\t<p name=\"Connections\">\n"
                  "\t\t\t\t<parameter name=\"Databases\">" +
                  xmlEscaped(databases) +
                  "</parameter>\n\t\t\t\t<parameter name=\"Last\">2</parameter>\n\t\t\t</p>\n"
                  "\t\t</priority>\n\t</parameters>\n</configurations>";
        }
        useConfiguration(xml);
        QPointer<ConfigEditor> editor = openEditor();
        QCOMPARE(section(editor)->databases_list.size(), 2U);
        if (change == "connection")
            section(editor)->databases_list[1].txb_connection_string->setPlainText(QStringLiteral("changed"));
        if (change == "service") section(editor)->databases_list[0].chk_map->setChecked(false);

        editor->close();
        // An unchanged list has to close without a question. If the list were not found in its
        // place, the comparison could report a change or an error, which the check for message
        // popups also catches.
        if (change.isEmpty()) {
            QTRY_VERIFY(editor.isNull());
            QVERIFY(!topLevel(QStringLiteral("UnsavedChangesPopup")));
        } else {
            QTRY_VERIFY(topLevel(QStringLiteral("UnsavedChangesPopup")));
            QVERIFY(editor);
        }
        QVERIFY2(!topLevel(QStringLiteral("SimpleMessagePopup")), qPrintable(popupMessage()));
        // No row saves anything, so the file must match the text it was given, whether the close
        // went through or stopped at the question.
        QCOMPARE(stored(), xml);
    }

    void closingWithAnUnreadableFileSaysWhyAndStillAsks()
    {
        auto* editor = openEditor();
        // The file is broken only after the editor has read it: the root element is never closed,
        // so the stored values can no longer be read for the comparison.
        writeFile(app() / "configurations.xml", "<configurations>");
        editor->onClosing();
        // When the comparison is impossible the editor assumes there may be changes and asks, so
        // edits are not lost without a word. "No" must still close it, or a broken file would hold
        // the user in the window.
        QTRY_VERIFY(topLevel(QStringLiteral("UnsavedChangesPopup")));
        QTRY_VERIFY(topLevel(QStringLiteral("SimpleMessagePopup")));
        QCOMPARE(topLevel(QStringLiteral("SimpleMessagePopup"))->windowTitle(), QStringLiteral("Error"));
        QVERIFY2(popupMessage().startsWith(QStringLiteral("Checking for unsaved changes failed:\n")),
                 qPrintable(popupMessage()));
        QVERIFY2(popupMessage().contains(QStringLiteral("configurations.xml")), qPrintable(popupMessage()));
        QPointer<ConfigEditor> watch(editor);
        QTest::mouseClick(topLevel<UnsavedChangesPopup>(QStringLiteral("UnsavedChangesPopup"))->btn_no, Qt::LeftButton);
        QTRY_VERIFY(watch.isNull());
    }

    void yesKeepsBothWindowsWhenSavingFails()
    {
        auto* editor = openEditor();
        // The character with code 1 is not allowed in XML 1.0 even in escaped form, so this value
        // cannot be stored and the save has to fail.
        box(editor, "Default Language")->setPlainText(QStringLiteral("fr\x01"));
        editor->onClosing();
        QTRY_VERIFY(topLevel(QStringLiteral("UnsavedChangesPopup")));
        QTest::mouseClick(topLevel<UnsavedChangesPopup>(QStringLiteral("UnsavedChangesPopup"))->btn_yes,
                          Qt::LeftButton);
        // The error names the parameter, so the user can find the box to correct. Question and
        // editor both stay open, which keeps the typed values and lets the user choose again.
        QTRY_VERIFY(popupMessage().contains(QStringLiteral("\"Default Language\"")));
        QVERIFY(topLevel(QStringLiteral("UnsavedChangesPopup")));
        QVERIFY(editor->isVisible());
    }

    // ---- the editor never traps the user -----------------------------------------------------------------------

    void withoutListOrWithBrokenListTheEditorStillWorks_data()
    {
        QTest::addColumn<bool>("hasParameter");
        QTest::addColumn<QString>("databases");
        QTest::addColumn<QString>("message");
        QTest::newRow("no Databases parameter") << false << QString() << "has no parameter \"Databases\"";
        QTest::newRow("list not well-formed") << true << "<databases><database alias=\"x\">"
                                              << "not a well-formed";
    }

    void withoutListOrWithBrokenListTheEditorStillWorks()
    {
        QFETCH(bool, hasParameter);
        QFETCH(QString, databases);
        QFETCH(QString, message);
        useConfiguration(configuration({{"First", "1"}, {"Second", std::nullopt}},
                                       hasParameter ? std::optional(databases.toStdString()) : std::nullopt));
        // This working copy belongs to no list in the configuration. The section must stay empty
        // and not fill itself from such a leftover.
        const std::string stale = list({database("Stale", "s")});
        writeFile(app() / "configurations_databases.xml", stale);

        auto* editor = openEditor();
        QCOMPARE(editor->parameter_textbox_dict.size(), 2U);
        QVERIFY(section(editor)->lbl_databases_message);
        QVERIFY(section(editor)->lbl_databases_message->text().contains(message));
        QVERIFY(section(editor)->databases_list.empty());
        QVERIFY(!section(editor)->available());
        if (!hasParameter) QCOMPARE(workingCopy(), stale); // nothing to write into the working copy

        // A missing or broken list must not block the other parameters: the absent second value
        // can be filled in and saved.
        box(editor, "Second")->setPlainText(QStringLiteral("two"));
        QVERIFY(editor->saveXml());
        QCOMPARE(storedValue("Second"), std::optional<std::string>("two"));
        // The broken list goes back exactly as it was stored. Writing the section's empty list in
        // its place would destroy what the user might still repair by hand.
        if (hasParameter) {
            const auto kept = storedValue("Databases");
            QCOMPARE(kept.value_or(""), databases.toStdString());
        }

        // An upload can still bring values; without a "Databases" parameter to hold it, its list is ignored.
        const fs::path upload = app() / "upload_to_listless.xml";
        writeFile(upload, configuration({{"First", "uploaded"}}, list({database("Up", "u")})));
        answerNextChooserWith(QString::fromStdString(upload.string()));
        editor->btnUploadXml();
        QCOMPARE(box(editor, "First")->typedText(), QStringLiteral("uploaded"));
        // With a parameter to hold it, the uploaded list replaces the broken one and the section
        // becomes usable. Without one, the working copy and the message in the section stay as
        // they were and a popup says that the list was not taken.
        if (hasParameter) {
            QVERIFY(section(editor)->available());
            QCOMPARE(section(editor)->databases_list.size(), 1U);
            QVERIFY(!topLevel(QStringLiteral("SimpleMessagePopup")));
        } else {
            QCOMPARE(workingCopy(), stale);
            QVERIFY(section(editor)->lbl_databases_message);
            QTRY_VERIFY(popupMessage().contains(QStringLiteral("was not taken")));
            // The wording for unknown parameters must not appear here as well; the list has a
            // message of its own.
            QVERIFY(!popupMessage().contains(QStringLiteral("ignored")));
            topLevel(QStringLiteral("SimpleMessagePopup"))->close();
        }

        QPointer<ConfigEditor> watch(editor);
        box(editor, "First")->setPlainText(QStringLiteral("changed"));
        editor->close();
        QTRY_VERIFY(topLevel(QStringLiteral("UnsavedChangesPopup")));
        QTest::mouseClick(topLevel<UnsavedChangesPopup>(QStringLiteral("UnsavedChangesPopup"))->btn_no, Qt::LeftButton);
        QTRY_VERIFY(watch.isNull());
    }

    // ---- upload and download -----------------------------------------------------------------------------------

    void uploadReplacesBoxesAndListAndNamesIgnoredParameters()
    {
        auto* editor = openEditor();
        const std::string before = stored();
        const fs::path upload = app() / "upload.xml";
        // The file covers the cases of a parameter: one with a value, one that is there but empty,
        // two that the editor does not know, and, by leaving out "SMTP Port", one that is missing.
        writeFile(upload, configuration({{"App URL", "https://uploaded"},
                                         {"SMTP Host", std::nullopt},
                                         {"Unknown One", "x"},
                                         {"Unknown Two", "y"}},
                                        list({database("Uploaded", "c", {{"r", "R"}})})));
        box(editor, "SMTP Port")->setPlainText(QStringLiteral("999"));

        // The answer has to be set before the upload starts, because the chooser is opened within
        // that call.
        answerNextChooserWith(QString::fromStdString(upload.string()));
        editor->act_upload->trigger();
        QCOMPARE(box(editor, "App URL")->typedText(), QStringLiteral("https://uploaded"));
        // A parameter that is in the file without a value empties its box; only one that is absent
        // from the file leaves the box alone.
        QCOMPARE(box(editor, "SMTP Host")->typedText(), QString());
        QCOMPARE(box(editor, "SMTP Port")->typedText(), QStringLiteral("999")); // not in the file: kept
        QCOMPARE(section(editor)->databases_list.size(), 1U);
        QCOMPARE(section(editor)->databases_list[0].txb_alias->typedText(), QStringLiteral("Uploaded"));
        QTRY_VERIFY(popupMessage().contains(QStringLiteral("ignored:\nUnknown One\nUnknown Two")));
        QCOMPARE(stored(), before); // only a save stores it

        topLevel(QStringLiteral("SimpleMessagePopup"))->close();
        QPointer<ConfigEditor> watch(editor);
        // Uploaded values count as unsaved edits, so closing asks, and "No" leaves the stored file
        // as it was before the upload.
        editor->close();
        QTRY_VERIFY(topLevel(QStringLiteral("UnsavedChangesPopup")));
        QTest::mouseClick(topLevel<UnsavedChangesPopup>(QStringLiteral("UnsavedChangesPopup"))->btn_no, Qt::LeftButton);
        QTRY_VERIFY(watch.isNull());
        QCOMPARE(stored(), before);
    }

    void uploadWithoutAUsableListChangesNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("no Databases parameter")
            << QString::fromStdString(configuration({{"App URL", "u"}}, std::nullopt)) << "has no parameter";
        QTest::newRow("list not well-formed")
            << QString::fromStdString(configuration({{"App URL", "u"}}, "<databases>")) << "not a well-formed";
        QTest::newRow("file not well-formed") << "<configurations><parameters>"
                                              << "Uploading failed";
        QTest::newRow("entity in file") << QString::fromStdString(
                                               "<!DOCTYPE configurations [<!ENTITY u \"x\">]>\n" +
                                               configuration({{"App URL", "u"}}, list({database("Up", "u")})))
                                        << "broken_upload.xml: line 1: entity declarations are not supported";
        // The list is escaped inside its parameter, so the file itself parses without trouble and
        // the reference appears only when the list's own text is read. The line in the message is
        // therefore counted within the list.
        QTest::newRow("entity in list") << QString::fromStdString(
                                               configuration({{"App URL", "u"}}, "<databases>\n&db;</databases>"))
                                        << "line 2: an entity reference is not supported";
    }

    void uploadWithoutAUsableListChangesNothing()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        auto* editor = openEditor();
        // Most rows carry a new "App URL" beside the faulty part. If boxes were filled before the
        // whole file had been checked, the comparison below would find "u" in the box.
        const std::string working_copy = workingCopy();
        const QString url = box(editor, "App URL")->typedText();
        const fs::path upload = app() / "broken_upload.xml";
        writeFile(upload, file.toStdString());

        answerNextChooserWith(QString::fromStdString(upload.string()));
        editor->btnUploadXml();
        QTRY_VERIFY(topLevel(QStringLiteral("SimpleMessagePopup")));
        QCOMPARE(topLevel(QStringLiteral("SimpleMessagePopup"))->windowTitle(), QStringLiteral("Error"));
        QVERIFY2(popupMessage().contains(message), qPrintable(popupMessage()));
        QCOMPARE(box(editor, "App URL")->typedText(), url);
        QCOMPARE(workingCopy(), working_copy);
        QCOMPARE(section(editor)->databases_list.size(), 2U);

        // A cancelled chooser does nothing at all.
        answerNextChooserWith(QString());
        editor->btnUploadXml();
        // The error of the first upload is still open, so a count of one means that cancelling
        // added no message.
        QCOMPARE(countTopLevels(QStringLiteral("SimpleMessagePopup")), 1);
    }

    void downloadSavesTheStoredFileWithoutUnsavedEdits()
    {
        auto* editor = openEditor();
        // This edit exists only in the box. As the copy is compared with the stored file, the
        // check also fails if the download saved first or took its values from the boxes.
        box(editor, "App URL")->setPlainText(QStringLiteral("unsaved"));
        editor->act_download->trigger();
        QTRY_VERIFY(topLevel(QStringLiteral("SimpleMessagePopup")));
        QCOMPARE(topLevel(QStringLiteral("SimpleMessagePopup"))->windowTitle(), QStringLiteral("Download complete"));
        // The copy has the platform's line ends, whatever the stored file has.
        QCOMPARE(readFile(downloads() / "configurations.xml"),
                 line_ends::toLineEnds(line_ends::normaliseLineEnds(stored())));
        topLevel(QStringLiteral("SimpleMessagePopup"))->close();
        editor->btnDownloadXml();
        // A second download must not overwrite the first; it gets a number in its name.
        QTRY_VERIFY(fs::exists(downloads() / "configurations (1).xml"));
    }
};

// The macro supplies main() with a QApplication and runs the slots of the class. The moc output is
// included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestConfigEditor)
#include "test_config_editor.moc"
