// Tests of the editor's databases section: adding, removing and renaming blocks, edits that find no block, the
// scroll position, unique aliases.
#include "editor_test_util.h"

#include "line_ends.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <optional>
#include <string>
#include <vector>

using namespace gui_test;
using namespace editor_test;

namespace {

// The field of a block that the editor labels name ("Prefix" is the first report type's).
QWidget* field(const DatabaseEntry& entry, const QString& name)
{
    // Matches the label exactly; an unknown name falls through to a null pointer, which the caller
    // has to check before using the widget.
    if (name == QStringLiteral("Alias")) return entry.txb_alias;
    if (name == QStringLiteral("Type")) return entry.cmb_type;
    if (name == QStringLiteral("Interlis Model Path")) return entry.txb_interlis_model_path;
    if (name == QStringLiteral("Connection String")) return entry.txb_connection_string;
    if (name == QStringLiteral("User")) return entry.txb_user;
    // Index 1 is the second box of the first report type, so the block needs at least one report
    // type for this lookup to work.
    if (name == QStringLiteral("Prefix")) return entry.report_type_boxes.at(1);
    return nullptr;
}

// Reads a widget that field() returned. Whatever is not a combo box is cast to EditorTextBox
// without a check, so null or another kind of widget must not be passed in.
QString fieldText(QWidget* widget)
{
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText();
    return static_cast<EditorTextBox*>(widget)->typedText();
}

// Inserts text at the end of the field, as a paste does.
void pasteInto(QWidget* widget, const QString& text)
{
    // The combo box is edited through its inner line edit. Moving the cursor to the end without
    // marking drops any selection, which insert() would otherwise replace instead of appending
    // after it.
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        combo->lineEdit()->end(false);
        combo->lineEdit()->insert(text);
        return;
    }
    auto* box = static_cast<EditorTextBox*>(widget);
    // Moving without a selection mode also clears the selection, so the existing text survives and
    // the new text follows it.
    box->moveCursor(QTextCursor::End);
    box->insertPlainText(text);
}

} // namespace

// Qt Test runs each private slot as a test of its own, and a slot ending in _data supplies the
// rows for the slot of the same name without that ending. Tests that do not call
// useConfiguration() rely on a starting list of two databases, TarvikMain and TarvikGIS, and
// several index into it directly. A test that needs another list sets it before openEditor().
class TestDatabasesSection : public EditorTestCase
{
    Q_OBJECT

  private slots:
    // The first press succeeds and shows the values a new block starts with. The second press
    // meets the alias left by the first one, so it must end in the message with the count still at
    // 3.
    void addDatabaseTwiceShowsErrorAndAddsNothing()
    {
        auto* editor = openEditor();
        QCOMPARE(section(editor)->databases_list.size(), 2U);
        QTest::mouseClick(section(editor)->btn_add_database, Qt::LeftButton);
        QCOMPARE(section(editor)->databases_list.size(), 3U);
        // The new block goes to the end, after the two existing ones. The reference is used only
        // until the next press, because a change to the list can leave it dangling.
        const DatabaseEntry& added = section(editor)->databases_list[2];
        QCOMPARE(added.txb_alias->typedText(), QStringLiteral("New Database"));
        QCOMPARE(added.cmb_type->currentText(), QStringLiteral("MSSQL"));
        QVERIFY(added.chk_dialog->isChecked() && added.chk_report->isChecked() && added.chk_map->isChecked());
        // One report type takes two boxes, so a new database starts with a single report type,
        // whose first box is empty.
        QCOMPARE(added.report_type_boxes.size(), 2U);
        QCOMPARE(added.report_type_boxes[0]->typedText(), QString());

        QTest::mouseClick(section(editor)->btn_add_database, Qt::LeftButton);
        // The check is repeated while events are processed, so the popup may also appear after the
        // click has returned.
        QTRY_COMPARE(popupMessage(), QStringLiteral("There is already a database with the alias \"New Database\"."));
        QCOMPARE(section(editor)->databases_list.size(), 3U);
        QCOMPARE(aliasesInList(editor), (std::vector<std::string>{"TarvikMain", "TarvikGIS", "New Database"}));
    }

    // The second press must compare against the alias now in the box, not the one the block was
    // created with. Since "New Database" has been typed over, that alias is free again.
    void renameThenAddKeepsTheTypedAlias()
    {
        auto* editor = openEditor();
        QTest::mouseClick(section(editor)->btn_add_database, Qt::LeftButton);
        // The spaces and the line break around the word are there to be trimmed: both the list and
        // the box must end up with plain "Archive".
        section(editor)->databases_list[2].txb_alias->setPlainText(QStringLiteral("  Archive \n"));
        QTest::mouseClick(section(editor)->btn_add_database, Qt::LeftButton);
        QVERIFY(!topLevel(QStringLiteral("SimpleMessagePopup")));
        QCOMPARE(aliasesInList(editor),
                 (std::vector<std::string>{"TarvikMain", "TarvikGIS", "Archive", "New Database"}));
        QCOMPARE(section(editor)->databases_list[2].txb_alias->typedText(), QStringLiteral("Archive"));
    }

    // The block whose button was pressed is the one changed, and nothing typed anywhere is lost.
    void blockButtonsActByPositionAndKeepTypedText()
    {
        // Both databases share one alias and both report types of the first share an empty name,
        // so only the position can tell them apart. The connection strings "first" and "second"
        // show afterwards which block was hit.
        useConfiguration(configuration({{"Value", "v"}}, list({database("Same", "first", {{"", "A"}, {"", "B"}}),
                                                               database("Same", "second", {{"x", "X"}})})));
        auto* editor = openEditor();
        // Gives every user box a text unique to the step and the block, such as "u1-first" and
        // "u1-second". The list is fetched anew on each call, so blocks replaced by an earlier
        // press do no harm.
        auto typeEverywhere = [&](const QString& mark) {
            for (DatabaseEntry& entry : section(editor)->databases_list)
                entry.txb_user->setPlainText(mark + entry.txb_connection_string->typedText());
        };

        typeEverywhere(QStringLiteral("u1-"));
        // Removes report type "B" of the first block, leaving "A". The records must also hold the
        // users typed just before, for the pressed block as well as the other one.
        QTest::mouseClick(section(editor)->databases_list[0].btn_remove_report_type[1], Qt::LeftButton);
        auto records = section(editor)->records();
        QCOMPARE(records[0].reportTypes, (std::vector<dpm::ReportType>{{"", "A"}}));
        QCOMPARE(records[0].user, std::optional<std::string>("u1-first"));
        QCOMPARE(records[1].user, std::optional<std::string>("u1-second"));

        // A new mark for each press makes stale text visible: a block restored from the previous
        // step would show "u1-second" instead of "u2-second".
        typeEverywhere(QStringLiteral("u2-"));
        QTest::mouseClick(section(editor)->databases_list[1].btn_add_report_type, Qt::LeftButton);
        records = section(editor)->records();
        QCOMPARE(records[0].reportTypes.size(), 1U);
        QCOMPARE(records[1].reportTypes.size(), 2U);
        QCOMPARE(records[1].user, std::optional<std::string>("u2-second"));
        // Looks at the box itself, not only the record, in the block whose button was not pressed.
        QCOMPARE(section(editor)->databases_list[0].txb_user->typedText(), QStringLiteral("u2-first"));

        typeEverywhere(QStringLiteral("u3-"));
        // Removing by alias would find the first "Same" and leave "second" behind; here "first"
        // has to remain.
        QTest::mouseClick(section(editor)->databases_list[1].btn_remove_database, Qt::LeftButton);
        records = section(editor)->records();
        QCOMPARE(records.size(), 1U);
        QCOMPARE(records[0].connectionString, std::optional<std::string>("first"));
        QCOMPARE(records[0].user, std::optional<std::string>("u3-first"));
        QCOMPARE(section(editor)->databases_list.size(), 1U);
    }

    // The buttons edit the list in memory: the working copy is neither read nor written until Save, so one that
    // something else rewrote in the meantime (the editor of a second wizard on the same folder) does not replace the
    // blocks, and Save writes the list as shown.
    void buttonsTouchNoFileUntilSave()
    {
        auto* editor = openEditor();
        const fs::path working_copy = app() / "configurations_databases.xml";
        const std::string opened = workingCopy();
        // The time is compared as well as the text, because rewriting the file with identical
        // contents would not show in the text alone.
        const auto written = fs::last_write_time(working_copy);
        QTest::mouseClick(section(editor)->btn_add_database, Qt::LeftButton);
        QTest::mouseClick(section(editor)->databases_list[0].btn_add_report_type, Qt::LeftButton);
        // The report type added one line earlier guarantees that there is a button at index 0.
        QTest::mouseClick(section(editor)->databases_list[0].btn_remove_report_type[0], Qt::LeftButton);
        // Index 2 is the database added above, so the list is back to its two original blocks.
        QTest::mouseClick(section(editor)->databases_list[2].btn_remove_database, Qt::LeftButton);
        QCOMPARE(workingCopy(), opened);
        QVERIFY(fs::last_write_time(working_copy) == written);

        // Puts a different, valid list under the open editor. If the next press read the file,
        // "Elsewhere" would replace the blocks; if it wrote the file, the comparison with this
        // text would fail.
        const std::string elsewhere = list({database("Elsewhere", "e")});
        writeFile(working_copy, elsewhere);
        QTest::mouseClick(section(editor)->databases_list[1].btn_add_report_type, Qt::LeftButton);
        QCOMPARE(aliasesInList(editor), (std::vector<std::string>{"TarvikMain", "TarvikGIS"}));
        QCOMPARE(workingCopy(), elsewhere);

        // Saving replaces the foreign list with the one on screen, in the working copy and in the
        // stored "Databases" value alike.
        QVERIFY(editor->saveXml());
        // The expected text goes through toLineEnds() because the comparison is with the text of
        // the file, where the kind of line end counts.
        QCOMPARE(workingCopy(), line_ends::toLineEnds(list(section(editor)->records())));
        // Compares parsed records, so the formatting of the stored text does not matter. A missing
        // value is read as empty text and then fails the comparison.
        QCOMPARE(dpm::parseDatabasesList(storedValue("Databases").value_or("")), section(editor)->records());
    }

    // What must stay the same is the relative scroll position, since adding and removing report
    // types changes the height of the content.
    void buttonsKeepTheScrollPosition()
    {
        auto* editor = openEditor();
        QScrollBar* bar = editor->main_canvas->verticalScrollBar();
        // Waits until the layout has given the bar a real range. Without it, the position 120
        // below the maximum could be clamped to 0 and the test would prove nothing.
        QTRY_VERIFY(bar->maximum() > 200);
        bar->setValue(bar->maximum() - 120);
        const double before = scrollFraction(editor);
        QVERIFY(before > 0.2);

        // Measured once the refit after the redraw has run: the view does not move then either.
        const auto kept = [&] {
            // Turns a difference of fractions into pixels: maximum plus page step is the full
            // height of the content. At 2000 pixels, a difference of 0.0004 is 0.8 pixels and
            // passes, while 0.001 is 2 pixels and fails.
            return qAbs(scrollFraction(editor) - before) * (bar->maximum() + bar->pageStep()) <= 1.0;
        };
        // Buttons in view, as a user presses them; the keyboard then goes on beside them, also in view.
        const auto inView = [&](QWidget* widget) {
            // In viewport coordinates 0 is the top visible edge, so the widget must lie wholly
            // between 0 and the viewport's height.
            const int y = widget->mapTo(editor->main_canvas->viewport(), QPoint(0, 0)).y();
            return y >= 0 && y + widget->height() <= editor->main_canvas->viewport()->height();
        };
        // Finds the first block whose button is in view. If none is, the index equals the size of
        // the list, and the check after the loop stops the test before it is used.
        std::size_t shown = 0;
        while (shown < section(editor)->databases_list.size() &&
               !inView(section(editor)->databases_list[shown].btn_add_report_type))
            ++shown;
        QVERIFY(shown < section(editor)->databases_list.size());
        QTest::mouseClick(section(editor)->databases_list[shown].btn_add_report_type, Qt::LeftButton);
        // The refit is done only when this timer has stopped; measuring earlier could catch a
        // position that is still going to change.
        QTRY_VERIFY(!editor->resize_timer->isActive());
        QVERIFY(kept());
        QTest::mouseClick(section(editor)->databases_list[shown].btn_remove_report_type.back(), Qt::LeftButton);
        QTRY_VERIFY(!editor->resize_timer->isActive());
        QVERIFY(kept());

        // A new database comes into view.
        bar->setValue(0);
        // The view was put at the very top first, so a block added at the end has to be scrolled
        // to.
        QTest::mouseClick(section(editor)->btn_add_database, Qt::LeftButton);
        QTRY_VERIFY(!editor->resize_timer->isActive());
        QWidget* added = section(editor)->databases_list.back().fr_database;
        // Only the top edge of the block has to be in view, as the block may be taller than the
        // viewport. On failure the measured position is printed.
        const int top = added->mapTo(editor->main_canvas->viewport(), QPoint(0, 0)).y();
        QVERIFY2(top >= 0 && top < editor->main_canvas->viewport()->height(), qPrintable(QString::number(top)));
    }

    // The editable combo box takes free text exactly as typed: no completion, no change of case.
    void typeBoxKeepsWhatWasTyped()
    {
        auto* editor = openEditor();
        editor->activateWindow();
        // Keyboard focus needs an active window, so the test waits for that before it types.
        QVERIFY(QTest::qWaitForWindowActive(editor));
        QComboBox* type = section(editor)->databases_list[0].cmb_type;
        type->setFocus();
        // "MS" and "ms" both begin "MSSQL" if case is ignored, so completion would lengthen them
        // and case matching would alter the second.
        for (const QString& typed : {QStringLiteral("MS"), QStringLiteral("ms"), QStringLiteral("Post")}) {
            // Each round starts from an empty field; otherwise the words would run together.
            type->lineEdit()->clear();
            QTest::keyClicks(type, typed);
            QCOMPARE(type->currentText(), typed);
        }
        // Takes the text of the boxes over into the records before they are read. "Post", the last
        // word typed, is the one that must arrive.
        section(editor)->updateDatabasesList();
        QCOMPARE(section(editor)->records()[0].type, std::optional<std::string>("Post"));
    }

    // "Add Report Type" stands at the same place in every block, with or without report types above it.
    void addReportTypeAlignedAlikeInEveryBlock()
    {
        // One block has two report types and the other none, the two cases in which the button's
        // column could differ.
        useConfiguration(configuration(
            {{"Value", "v"}}, list({database("Reports", "c1", {{"R1", "p1"}, {"R2", "p2"}}), database("None", "c2")})));
        auto* editor = openEditor();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        const auto& blocks = section(editor)->databases_list;
        QCOMPARE(blocks.size(), 2U);
        // Positions are measured from the block's own frame, so they can be compared between
        // blocks wherever each one stands.
        const auto left = [](const DatabaseEntry& entry) {
            return entry.btn_add_report_type->mapTo(entry.fr_database, QPoint(0, 0)).x();
        };
        const auto boxLeft = [](const DatabaseEntry& entry) {
            return entry.txb_alias->mapTo(entry.fr_database, QPoint(0, 0)).x();
        };
        // Waits until both buttons are shown, since coordinates taken before the layout is done
        // mean little.
        QTRY_VERIFY(blocks[0].btn_add_report_type->isVisible() && blocks[1].btn_add_report_type->isVisible());
        QCOMPARE(left(blocks[0]), left(blocks[1]));
        // Equal positions alone could both be wrong, so the button is also held to the left edge
        // of the alias box.
        QCOMPARE(left(blocks[0]), boxLeft(blocks[0]));
    }

    // An empty stored value is a list without databases: nothing to ask about on closing, and a first one can be added.
    void emptyStoredListIsAnEmptyList()
    {
        useConfiguration(configuration({{"Value", "v"}}, ""));
        const std::string before = stored();
        // The guarded pointer becomes null when the editor is destroyed, which is how the test
        // sees that closing went through.
        QPointer<ConfigEditor> editor = openEditor();
        QVERIFY(section(editor)->available());
        QVERIFY(!section(editor)->lbl_databases_message);
        QVERIFY(section(editor)->databases_list.empty());
        editor->close();
        QTRY_VERIFY(editor.isNull());
        QVERIFY(!topLevel(QStringLiteral("UnsavedChangesPopup")));
        QCOMPARE(stored(), before);

        // A second editor is opened on the unchanged configuration, this time to add the first
        // database and save it.
        editor = openEditor();
        QVERIFY(section(editor)->btn_add_database);
        QTest::mouseClick(section(editor)->btn_add_database, Qt::LeftButton);
        QCOMPARE(section(editor)->databases_list.size(), 1U);
        QCOMPARE(section(editor)->databases_list[0].txb_alias->typedText(), QStringLiteral("New Database"));
        QVERIFY(editor->saveXml());
        QCOMPARE(dpm::parseDatabasesList(storedValue("Databases").value_or("")).size(), 1U);
    }

    // A block button whose position the working copy does not have says why, keeps every box with what was typed in
    // it and draws nothing anew.
    void editAtAMissingPositionSaysWhyAndKeepsTheBoxes_data()
    {
        // Positions in the calls count from 0 and those in the messages from 1: position 7 is
        // reported as number 8, and report type 5 of database 0 as number 6 of number 1.
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("message");
        QTest::newRow("remove database")
            << 0 << "Removing the database failed:\nthe database list has no database number 8.";
        QTest::newRow("add report type") << 1
                                         << "Adding a report type failed:\nthe database list has no database number 8.";
        QTest::newRow("remove report type")
            << 2 << "Removing the report type failed:\ndatabase number 1 has no report type number 6.";
    }

    void editAtAMissingPositionSaysWhyAndKeepsTheBoxes()
    {
        QFETCH(int, button);
        QFETCH(QString, message);
        auto* editor = openEditor();
        DatabasesSection* databases = section(editor);
        databases->databases_list[0].txb_user->setPlainText(QStringLiteral("typed"));
        // Remembers the frame of each block; finding the same pointers afterwards shows that the
        // blocks were not rebuilt.
        std::vector<QFrame*> blocks;
        for (const DatabaseEntry& entry : databases->databases_list)
            blocks.push_back(entry.fr_database);

        // The slots are called directly because the buttons on screen only carry positions that
        // exist.
        if (button == 0) databases->btnRemoveDatabase(7);
        if (button == 1) databases->btnAddReportType(7);
        if (button == 2) databases->btnRemoveReportType(0, 5);
        QTRY_COMPARE(popupMessage(), message);
        QCOMPARE(topLevel(QStringLiteral("SimpleMessagePopup"))->windowTitle(), QStringLiteral("Error"));
        QCOMPARE(databases->databases_list.size(), blocks.size());
        for (std::size_t i = 0; i < blocks.size(); ++i)
            QCOMPARE(databases->databases_list[i].fr_database, blocks[i]);
        QCOMPARE(databases->databases_list[0].txb_user->typedText(), QStringLiteral("typed"));
        // The refused edit must still have taken the typed user into the records, so a later save
        // would include it.
        QCOMPARE(section(editor)->records()[0].user, std::optional<std::string>("typed"));
        QCOMPARE(aliasesInList(editor), (std::vector<std::string>{"TarvikMain", "TarvikGIS"}));
    }

    // A character that XML cannot hold, pasted into a field of the second database, stops every step that writes
    // the list: an "Error" window names the field, the field keeps it, the blocks stay, and neither the working copy
    // nor configurations.xml changes.
    void characterXmlCannotHoldIsRefused_data()
    {
        // Six rows pair each step with a different field. U+0001 and U+FFFE both lie outside the
        // characters XML 1.0 allows, one a control character at the low end, the other a
        // noncharacter near the top of the 16-bit range.
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<int>("character");
        QTest::addColumn<QString>("named");
        QTest::newRow("Add Database, U+0001 in Interlis Model Path")
            << "add database"
            << "Interlis Model Path" << 0x0001 << "\"Interlis Model Path\" of database 2";
        QTest::newRow("Remove Database, U+FFFE in User") << "remove database"
                                                         << "User" << 0xFFFE << "\"User\" of database 2";
        QTest::newRow("Add Report Type, U+0001 in Prefix")
            << "add report type"
            << "Prefix" << 0x0001 << "\"Prefix\" of report type 1 of database 2";
        QTest::newRow("Remove Report Type, U+FFFE in Alias") << "remove report type"
                                                             << "Alias" << 0xFFFE << "\"Alias\" of database 2";
        QTest::newRow("Save, U+0001 in Connection String")
            << "save"
            << "Connection String" << 0x0001 << "\"Connection String\" of database 2";
        QTest::newRow("close, U+FFFE in Type") << "close"
                                               << "Type" << 0xFFFE << "\"Type\" of database 2";
    }

    void characterXmlCannotHoldIsRefused()
    {
        QFETCH(QString, step);
        QFETCH(QString, fieldName);
        QFETCH(int, character);
        QFETCH(QString, named);
        auto* editor = openEditor();
        DatabasesSection* databases = section(editor);
        QWidget* target = field(databases->databases_list[1], fieldName);
        QVERIFY(target);
        // The letters on either side keep the character away from the end of the text, where
        // trimming might take it.
        pasteInto(target, QStringLiteral("x") + QChar(character) + QStringLiteral("y"));
        const QString typed = fieldText(target);
        // Confirms that the field really accepted the character; had it been filtered out on
        // input, the steps below would have nothing to refuse.
        QVERIFY(typed.endsWith(QStringLiteral("x") + QChar(character) + QStringLiteral("y")));
        // Both files are recorded after the paste and before the step, so any difference later
        // comes from the step itself.
        const std::string working_copy = workingCopy();
        const std::string before = stored();
        std::vector<QFrame*> blocks;
        for (const DatabaseEntry& entry : databases->databases_list)
            blocks.push_back(entry.fr_database);

        // The block buttons pressed belong to the first database while the bad character sits in
        // the second. The check therefore has to cover the whole list, not just the block being
        // edited.
        DatabaseEntry& first = databases->databases_list[0];
        if (step == "add database") QTest::mouseClick(databases->btn_add_database, Qt::LeftButton);
        if (step == "remove database") QTest::mouseClick(first.btn_remove_database, Qt::LeftButton);
        if (step == "add report type") QTest::mouseClick(first.btn_add_report_type, Qt::LeftButton);
        if (step == "remove report type") QTest::mouseClick(first.btn_remove_report_type[0], Qt::LeftButton);
        if (step == "save") editor->act_save->trigger();
        if (step == "close") editor->close();

        QTRY_VERIFY(topLevel(QStringLiteral("SimpleMessagePopup")));
        QCOMPARE(topLevel(QStringLiteral("SimpleMessagePopup"))->windowTitle(), QStringLiteral("Error"));
        // Only the part naming the field is compared, for example: the value of "User" of database
        // 2. The full message is printed on a mismatch.
        QVERIFY2(popupMessage().contains(QStringLiteral("the value of ") + named), qPrintable(popupMessage()));
        // Matters most for the close step, where the refusal must keep the window open so that the
        // text can be corrected.
        QVERIFY(editor->isVisible());
        QCOMPARE(databases->databases_list.size(), blocks.size());
        for (std::size_t i = 0; i < blocks.size(); ++i)
            QCOMPARE(databases->databases_list[i].fr_database, blocks[i]);
        // The field is looked up again through the list, so this also holds for the box the
        // section uses now.
        QCOMPARE(fieldText(field(databases->databases_list[1], fieldName)), typed);
        QCOMPARE(workingCopy(), working_copy);
        QCOMPARE(stored(), before);
    }

    void duplicateAliasStopsSaveAndClose()
    {
        auto* editor = openEditor();
        const std::string before = stored();
        // A change outside the databases section gives the editor something else to save, so an
        // unchanged stored file shows that the whole save was stopped and not just the list.
        box(editor, "App URL")->setPlainText(QStringLiteral("changed"));
        // The trailing space makes the raw texts differ; the alias must count as a duplicate of
        // "TarvikMain" once trimmed.
        section(editor)->databases_list[1].txb_alias->setPlainText(QStringLiteral("TarvikMain "));

        // Emitting the signal runs whatever is connected to the save shortcut without depending on
        // keyboard focus.
        emit editor->sc_save->activated();
        QTRY_COMPARE(popupMessage(), QStringLiteral("All Database Alias must be unique."));
        QCOMPARE(stored(), before);
        // The first popup has to be gone before closing is tried, or its identical message would
        // satisfy the next check and spoil the count.
        topLevel(QStringLiteral("SimpleMessagePopup"))->close();
        QTRY_VERIFY(!topLevel(QStringLiteral("SimpleMessagePopup")));

        editor->onClosing();
        QTRY_COMPARE(popupMessage(), QStringLiteral("All Database Alias must be unique."));
        QCOMPARE(countTopLevels(QStringLiteral("SimpleMessagePopup")), 1);
        QVERIFY(editor->isVisible());
        // The alias check comes before the question about unsaved changes, so that question must
        // not appear although there are changes.
        QVERIFY(!topLevel(QStringLiteral("UnsavedChangesPopup")));
        QCOMPARE(stored(), before);
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file is included below
// because a class with Q_OBJECT defined in a source file needs its generated code in the same
// file.
QTEST_MAIN(TestDatabasesSection)
#include "test_databases_section.moc"
