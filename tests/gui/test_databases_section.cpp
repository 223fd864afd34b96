// Tests of the editor's databases section: adding, removing and renaming blocks, edits that find no block, the
// scroll position, unique aliases.
#include "editor_test_util.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QTimer>

#include <optional>
#include <string>
#include <vector>

using namespace gui_test;
using namespace editor_test;

class TestDatabasesSection : public EditorTestCase
{
    Q_OBJECT

  private slots:
    void addDatabaseTwiceShowsErrorAndAddsNothing()
    {
        auto* editor = openEditor();
        QCOMPARE(section(editor)->databases_list.size(), 2U);
        QTest::mouseClick(section(editor)->btn_add_database, Qt::LeftButton);
        QCOMPARE(section(editor)->databases_list.size(), 3U);
        const DatabaseEntry& added = section(editor)->databases_list[2];
        QCOMPARE(added.txb_alias->typedText(), QStringLiteral("New Database"));
        QCOMPARE(added.cmb_type->currentText(), QStringLiteral("MSSQL"));
        QVERIFY(added.chk_dialog->isChecked() && added.chk_report->isChecked() && added.chk_map->isChecked());
        QCOMPARE(added.report_type_boxes.size(), 2U);
        QCOMPARE(added.report_type_boxes[0]->typedText(), QString());

        QTest::mouseClick(section(editor)->btn_add_database, Qt::LeftButton);
        QTRY_COMPARE(popupMessage(), QStringLiteral("There is already a database with the alias \"New Database\"."));
        QCOMPARE(section(editor)->databases_list.size(), 3U);
        QCOMPARE(aliasesInWorkingCopy(), (std::vector<std::string>{"TarvikMain", "TarvikGIS", "New Database"}));
    }

    void renameThenAddKeepsTheTypedAlias()
    {
        auto* editor = openEditor();
        QTest::mouseClick(section(editor)->btn_add_database, Qt::LeftButton);
        section(editor)->databases_list[2].txb_alias->setPlainText(QStringLiteral("  Archive \n"));
        QTest::mouseClick(section(editor)->btn_add_database, Qt::LeftButton);
        QVERIFY(!topLevel(QStringLiteral("SimpleMessagePopup")));
        QCOMPARE(aliasesInWorkingCopy(),
                 (std::vector<std::string>{"TarvikMain", "TarvikGIS", "Archive", "New Database"}));
        QCOMPARE(section(editor)->databases_list[2].txb_alias->typedText(), QStringLiteral("Archive"));
    }

    // The block whose button was pressed is the one changed, and nothing typed anywhere is lost.
    void blockButtonsActByPositionAndKeepTypedText()
    {
        useConfiguration(configuration({{"Value", "v"}}, list({database("Same", "first", {{"", "A"}, {"", "B"}}),
                                                               database("Same", "second", {{"x", "X"}})})));
        auto* editor = openEditor();
        auto typeEverywhere = [&](const QString& mark) {
            for (DatabaseEntry& entry : section(editor)->databases_list)
                entry.txb_user->setPlainText(mark + entry.txb_connection_string->typedText());
        };

        typeEverywhere(QStringLiteral("u1-"));
        QTest::mouseClick(section(editor)->databases_list[0].btn_remove_report_type[1], Qt::LeftButton);
        auto records = dpm::readDatabasesList();
        QCOMPARE(records[0].reportTypes, (std::vector<dpm::ReportType>{{"", "A"}}));
        QCOMPARE(records[0].user, std::optional<std::string>("u1-first"));
        QCOMPARE(records[1].user, std::optional<std::string>("u1-second"));

        typeEverywhere(QStringLiteral("u2-"));
        QTest::mouseClick(section(editor)->databases_list[1].btn_add_report_type, Qt::LeftButton);
        records = dpm::readDatabasesList();
        QCOMPARE(records[0].reportTypes.size(), 1U);
        QCOMPARE(records[1].reportTypes.size(), 2U);
        QCOMPARE(records[1].user, std::optional<std::string>("u2-second"));
        QCOMPARE(section(editor)->databases_list[0].txb_user->typedText(), QStringLiteral("u2-first"));

        typeEverywhere(QStringLiteral("u3-"));
        QTest::mouseClick(section(editor)->databases_list[1].btn_remove_database, Qt::LeftButton);
        records = dpm::readDatabasesList();
        QCOMPARE(records.size(), 1U);
        QCOMPARE(records[0].connectionString, std::optional<std::string>("first"));
        QCOMPARE(records[0].user, std::optional<std::string>("u3-first"));
        QCOMPARE(section(editor)->databases_list.size(), 1U);
    }

    void buttonsKeepTheScrollPosition()
    {
        auto* editor = openEditor();
        QScrollBar* bar = editor->main_canvas->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 200);
        bar->setValue(bar->maximum() - 120);
        const double before = scrollFraction(editor);
        QVERIFY(before > 0.2);

        // Measured once the refit after the redraw has run: the view does not move then either.
        const auto kept = [&] {
            return qAbs(scrollFraction(editor) - before) * (bar->maximum() + bar->pageStep()) <= 1.0;
        };
        QTest::mouseClick(section(editor)->databases_list[0].btn_add_report_type, Qt::LeftButton);
        QTRY_VERIFY(!editor->resize_timer->isActive());
        QVERIFY(kept());
        QTest::mouseClick(section(editor)->databases_list[0].btn_remove_report_type[0], Qt::LeftButton);
        QTRY_VERIFY(!editor->resize_timer->isActive());
        QVERIFY(kept());

        // A new database comes into view.
        bar->setValue(0);
        QTest::mouseClick(section(editor)->btn_add_database, Qt::LeftButton);
        QTRY_VERIFY(!editor->resize_timer->isActive());
        QWidget* added = section(editor)->databases_list.back().fr_database;
        const int top = added->mapTo(editor->main_canvas->viewport(), QPoint(0, 0)).y();
        QVERIFY2(top >= 0 && top < editor->main_canvas->viewport()->height(), qPrintable(QString::number(top)));
    }

    // The editable combo box takes free text exactly as typed: no completion, no change of case.
    void typeBoxKeepsWhatWasTyped()
    {
        auto* editor = openEditor();
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        QComboBox* type = section(editor)->databases_list[0].cmb_type;
        type->setFocus();
        for (const QString& typed : {QStringLiteral("MS"), QStringLiteral("ms"), QStringLiteral("Post")}) {
            type->lineEdit()->clear();
            QTest::keyClicks(type, typed);
            QCOMPARE(type->currentText(), typed);
        }
        section(editor)->updateDatabasesList();
        QCOMPARE(section(editor)->databases_list[0].record.type, std::optional<std::string>("Post"));
    }

    // An empty stored value is a list without databases: nothing to ask about on closing, and a first one can be added.
    void emptyStoredListIsAnEmptyList()
    {
        useConfiguration(configuration({{"Value", "v"}}, ""));
        const std::string before = stored();
        QPointer<ConfigEditor> editor = openEditor();
        QVERIFY(section(editor)->available());
        QVERIFY(!section(editor)->lbl_databases_message);
        QVERIFY(section(editor)->databases_list.empty());
        editor->close();
        QTRY_VERIFY(editor.isNull());
        QVERIFY(!topLevel(QStringLiteral("UnsavedChangesPopup")));
        QCOMPARE(stored(), before);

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
        std::vector<QFrame*> blocks;
        for (const DatabaseEntry& entry : databases->databases_list)
            blocks.push_back(entry.fr_database);

        if (button == 0) databases->btnRemoveDatabase(7);
        if (button == 1) databases->btnAddReportType(7);
        if (button == 2) databases->btnRemoveReportType(0, 5);
        QTRY_COMPARE(popupMessage(), message);
        QCOMPARE(topLevel(QStringLiteral("SimpleMessagePopup"))->windowTitle(), QStringLiteral("Error"));
        QCOMPARE(databases->databases_list.size(), blocks.size());
        for (std::size_t i = 0; i < blocks.size(); ++i)
            QCOMPARE(databases->databases_list[i].fr_database, blocks[i]);
        QCOMPARE(databases->databases_list[0].txb_user->typedText(), QStringLiteral("typed"));
        QCOMPARE(dpm::readDatabasesList()[0].user, std::optional<std::string>("typed"));
        QCOMPARE(aliasesInWorkingCopy(), (std::vector<std::string>{"TarvikMain", "TarvikGIS"}));
    }

    void duplicateAliasStopsSaveAndClose()
    {
        auto* editor = openEditor();
        const std::string before = stored();
        box(editor, "App URL")->setPlainText(QStringLiteral("changed"));
        section(editor)->databases_list[1].txb_alias->setPlainText(QStringLiteral("TarvikMain "));

        emit editor->sc_save->activated();
        QTRY_COMPARE(popupMessage(), QStringLiteral("All Database Alias must be unique."));
        QCOMPARE(stored(), before);
        topLevel(QStringLiteral("SimpleMessagePopup"))->close();
        QTRY_VERIFY(!topLevel(QStringLiteral("SimpleMessagePopup")));

        editor->onClosing();
        QTRY_COMPARE(popupMessage(), QStringLiteral("All Database Alias must be unique."));
        QCOMPARE(countTopLevels(QStringLiteral("SimpleMessagePopup")), 1);
        QVERIFY(editor->isVisible());
        QVERIFY(!topLevel(QStringLiteral("UnsavedChangesPopup")));
        QCOMPARE(stored(), before);
    }
};

QTEST_MAIN(TestDatabasesSection)
#include "test_databases_section.moc"
