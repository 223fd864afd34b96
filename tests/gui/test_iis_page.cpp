// test_iis_page.cpp: the IIS page: reaching and leaving it, the values it keeps, its list of IIS applications, and
// the "Create /\nUpdate" task run against a stand-in powershell.exe.
#include "fake_powershell.h"
#include "iis_standin.h"
#include "test_process.h"
#include "window_test_case.h"

#include "background_task.h"
#include "configuration_parameter_manager.h"
#include "file_selector_widget.h"
#include "line_ends.h"
#include "main_application.h"
#include "pack.h"
#include "popups.h"
#include "stop_task_popup.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <fstream>
#include <future>
#include <memory>
#include <optional>

using namespace gui_test;

namespace {

// The literal that a script variable is set to in the generated script ("" when it is missing); the script has the
// platform's line ends.
std::string scriptVariable(const std::string& written, const std::string& name)
{
    // The search text starts with a line break, so the variable is found only at the start of a
    // line and not within another statement. The result is the rest of that line with its quotes:
    // the line $site_name = 'X' gives 'X'. If no line break follows, substr() stops at the end of
    // the script.
    const std::string script = line_ends::normaliseLineEnds(written);
    const std::string assignment = "\n$" + name + " = ";
    const auto start = script.find(assignment);
    if (start == std::string::npos) return {};
    const auto value = start + assignment.size();
    return script.substr(value, script.find('\n', value) - value);
}

// configurations.xml with the "IIS-Applications" paragraph replaced by paragraph ("" removes it).
void replaceIISParagraph(const std::string& paragraph)
{
    std::string config = readFile("configurations.xml");
    const auto start = config.find("<p name=\"IIS-Applications\">");
    // The first end tag after the start closes the paragraph, which holds as long as no paragraph
    // is nested in it. A replacement that has the same start and end tags can itself be replaced
    // by a later call, as valuesAreTakenWhenPressed() does.
    const auto end = config.find("</p>", start);
    QVERIFY(start != std::string::npos && end != std::string::npos);
    // The 4 is the length of the end tag, which is replaced together with the rest.
    config.replace(start, end + 4 - start, paragraph);
    writeFile("configurations.xml", config);
}

} // namespace

class TestIISPage : public WindowTestCase
{
    Q_OBJECT
    std::optional<FakePowerShell> powershell;
    // Set by openIISPage() and cleared nowhere in this class, so it may be used only after that
    // call in the same test and not after the main window is gone.
    MainApplication* app = nullptr;

    // Reaches the page as a user does, through the database page with two presses of "Next >". A
    // failed check returns from this helper only, not from the test that called it. Each caller
    // therefore asks currentTestFailed() and returns before it uses a page that was not reached.
    void openIISPage()
    {
        root = new QWidget;
        app = new MainApplication(root);
        QTest::mouseClick(app->btn_next, Qt::LeftButton);
        QCOMPARE(app->currentPage(), MainApplication::Page::DatabaseParameter);
        QTest::mouseClick(app->btn_next, Qt::LeftButton);
        QCOMPARE(app->currentPage(), MainApplication::Page::IISGenerator);
    }

    void verifyIISPageShown(bool shown)
    {
        // The frames have different classes, and the braced list needs one common element type,
        // hence the casts. The five belong to the IIS page alone, so they have to be packed
        // together when it is shown and unpacked together when it is left.
        for (QWidget* frame :
             {static_cast<QWidget*>(app->fr_create_IIS_text), static_cast<QWidget*>(app->fr_site_entry),
              static_cast<QWidget*>(app->fr_create_IIS_text_list), static_cast<QWidget*>(app->fr_apppool_entry),
              static_cast<QWidget*>(app->fr_IIS_path)}) {
            QCOMPARE(pack::isPacked(frame), shown);
        }
    }

    // The labels of a column are named with the prefix and a row number from 0, such as
    // "lbl_iis_app_name_0". Reading stops at the first number without a label, so the size of the
    // result is the number of rows, and a list without rows gives an empty result.
    static QStringList listColumn(QWidget* list, const QString& prefix)
    {
        QStringList texts;
        for (int row = 0;; ++row) {
            auto* label = list->findChild<QLabel*>(prefix + QString::number(row));
            if (!label) return texts;
            texts << label->text();
        }
    }

    // Presses "Create /\nUpdate": the busy window opens at once and is gone after the result window opened.
    void create(SimpleMessagePopup*& result)
    {
        // The result is handed back through a parameter because a failing QVERIFY returns without
        // a value, which only a void function allows. On failure the caller's pointer keeps its
        // null, and the caller then stops.
        QTest::mouseClick(app->btn_generate_iis_apps, Qt::LeftButton);
        auto* busy = topLevel("LoadingPopup");
        QVERIFY(busy != nullptr);
        QCOMPARE(busy->windowTitle(), QString("IIS App creation in progress..."));
        QTRY_VERIFY_WITH_TIMEOUT(topLevel("LoadingPopup") == nullptr, 30000);
        // Looked up without a retry: when the busy window is gone, the result window has to be
        // there already.
        result = topLevel<SimpleMessagePopup>("SimpleMessagePopup");
        QVERIFY(result != nullptr);
    }

    // Whether log.txt ends with a run's two entries: its exit code and its output.
    static bool logEndsWithRun(int exitCode, const std::string& output)
    {
        // Searching from the end finds the latest run, so entries of earlier runs do not count.
        // The "\n[" after the exit code demands that the number ends there and that another entry
        // follows directly. An exit code of 10 is thus not taken for 1, and the output has to be
        // the very last text of the log.
        const std::string log = readFile("log.txt");
        const std::string exitEntry = "] IIS App creator exit code: " + std::to_string(exitCode) + "\n[";
        const std::size_t at = log.rfind(exitEntry);
        return at != std::string::npos && log.find("] IIS App creator script output: ", at) != std::string::npos &&
               log.ends_with("] IIS App creator script output: " + output);
    }

    void prepareTest() override
    {
        // The folder is emptied before each test, so a script found there later was not left by an
        // earlier one.
        std::filesystem::remove_all("powershell_scripts");
        std::filesystem::create_directories("powershell_scripts");
        powershell.emplace();
    }
    void afterClosing() override { powershell.reset(); }

  private slots:

    void walkToTheIISPageAndFinish()
    {
        openIISPage();
        if (QTest::currentTestFailed()) return;
        // Taken after the two presses of "Next >", which may save the earlier pages. The
        // comparison at the end therefore covers only what the IIS page and "Finish" do.
        const std::string saved = readFile("configurations.xml");
        verifyIISPageShown(true);
        QVERIFY(!pack::isPacked(app->fr_export));
        QCOMPARE(app->lbl_create_IIS_title->text(), QString("Create IIS-Applications"));
        QVERIFY(app->lbl_create_IIS_title->font().bold() && app->lbl_create_IIS_title->font().underline());
        QCOMPARE(app->lbl_create_IIS_title->font().pointSize(), 12);
        QCOMPARE(app->lbl_create_IIS_text->text(),
                 QString("By clicking \"Create\", the IIS-Applications listed below will be created.\nIf "
                         "IIS-Applications with these names already exist, they will be updated."));
        QCOMPARE(listColumn(app->fr_create_IIS_text_list, "lbl_iis_app_label_"),
                 QStringList({"IIS App Name Web App:", "IIS App Name WebAPI:", "IIS App Name Report Templates:"}));
        QCOMPARE(listColumn(app->fr_create_IIS_text_list, "lbl_iis_app_name_"),
                 QStringList({"TarvikApp", "TarvikWebAPI", "TarvikReportTemplates"}));
        const QImage icon(app_data::IISAPP_ICON_FILENAME);
        const QPixmap shown = app->fr_create_IIS_text_list->findChild<QLabel*>("img_iis_app_2")->pixmap();
        // The icon is shown at half its size, so a file of 64 by 64 pixels gives a pixmap of 32 by
        // 32. The label read here is that of the third row, which shows that the last row has its
        // icon too.
        QCOMPARE(shown.size(), icon.size() / 2);
        // The 22 blanks are part of the label's text. Whether the entries really line up is
        // measured further down, not derived from the texts.
        QCOMPARE(app->lbl_site_name->text(), QString("IIS Site:") + QString(22, ' '));
        QCOMPARE(app->ent_site_name->text(), QString("Default Web Site"));
        QCOMPARE(app->lbl_apppool_name->text(), QString("IIS App Pool Name:"));
        QCOMPARE(app->ent_apppool_name->text(), QString("Tarvik"));
        // The site and pool entries line up: the same left edge and width.
        QCOMPARE(app->ent_site_name->mapTo(root, QPoint(0, 0)).x(),
                 app->ent_apppool_name->mapTo(root, QPoint(0, 0)).x());
        QCOMPARE(app->ent_site_name->width(), app->ent_apppool_name->width());
        QCOMPARE(app->fr_IIS_path->lbl_folderpath->text(), QString("Rootfolder for IIS Applications:"));
        QCOMPARE(app->fr_IIS_path->get_value(), QString("C:/inetpub/Tarvik 2025.1"));
        QCOMPARE(app->btn_generate_iis_apps->text(), QString("Create /\n&Update"));
        QVERIFY(app->btn_generate_iis_apps->isVisible());
        QCOMPARE(app->btn_back->text(), QString("< &Back"));
        QVERIFY(app->btn_back->isEnabled());
        QCOMPARE(app->btn_finish->text(), QString("&Finish"));
        // The page lies in this order, from the top, with the navigation bar last.
        const auto top = [this](QWidget* widget) { return widget->mapTo(root, QPoint(0, 0)).y(); };
        // All positions are measured from the main window, since frames with different parents
        // could not be compared by their own coordinates.
        QVERIFY(top(app->fr_create_IIS_text) < top(app->fr_create_IIS_text_list));
        QVERIFY(top(app->fr_create_IIS_text_list) < top(app->fr_site_entry));
        QVERIFY(top(app->fr_site_entry) < top(app->fr_apppool_entry));
        QVERIFY(top(app->fr_apppool_entry) < top(app->fr_IIS_path));
        QVERIFY(top(app->fr_IIS_path) < top(app->fr_navigate));

        // The site name is changed first, so that there is a value that "Finish" could have saved.
        app->ent_site_name->setText("Typed Site");
        QTest::mouseClick(app->btn_finish, Qt::LeftButton);
        QTRY_VERIFY(root.isNull());
        // Nothing of the page is saved.
        QCOMPARE(readFile("configurations.xml"), saved);
        QVERIFY(!powershell->wasStarted());
    }

    void leavingAndReturning_data()
    {
        QTest::addColumn<QString>("typedFolder");
        QTest::addColumn<QString>("folderOnReturn");
        // The import folder typed on the parameter page is saved by "Next >" and read anew for the empty field.
        QTest::newRow("emptied folder is refilled") << ""
                                                    << "D:/new import";
        QTest::newRow("typed folder stays") << "E:/typed"
                                            << "E:/typed";
    }
    // Each row leaves one text in the folder field, goes back, changes the import folder and
    // returns. An empty field is filled from the new import folder, "D:/new import", while
    // "E:/typed" is kept. The site and pool names must come back unchanged, including the blanks
    // around the site name.
    void leavingAndReturning()
    {
        QFETCH(QString, typedFolder);
        QFETCH(QString, folderOnReturn);
        openIISPage();
        if (QTest::currentTestFailed()) return;
        app->ent_site_name->setText(" Intranet Site ");
        app->ent_apppool_name->setText("Pool 2");
        app->fr_IIS_path->set_value(typedFolder);
        const std::string saved = readFile("configurations.xml");

        QTest::mouseClick(app->btn_back, Qt::LeftButton);
        // "Back" leads to the first page and passes over the database page, which is why two
        // presses of "Next >" are needed to return.
        QCOMPARE(app->currentPage(), MainApplication::Page::Parameter);
        QVERIFY(pack::isPacked(app->fr_export) && pack::isPacked(app->fr_import));
        verifyIISPageShown(false);
        QVERIFY(!app->btn_back->isEnabled());
        // Going back saves nothing either: the file is still as it was when the page was left.
        QCOMPARE(readFile("configurations.xml"), saved);

        app->fr_import->set_value("D:/new import");
        QTest::mouseClick(app->btn_next, Qt::LeftButton);
        QTest::mouseClick(app->btn_next, Qt::LeftButton);
        QCOMPARE(app->currentPage(), MainApplication::Page::IISGenerator);
        verifyIISPageShown(true);
        QCOMPARE(app->ent_site_name->text(), QString(" Intranet Site "));
        QCOMPARE(app->ent_apppool_name->text(), QString("Pool 2"));
        QCOMPARE(app->fr_IIS_path->get_value(), folderOnReturn);
        // The list is built anew: one set of rows on screen, not one per visit.
        QCOMPARE(listColumn(app->fr_create_IIS_text_list, "lbl_iis_app_name_").size(), 3);
        // Lists from earlier visits may still exist as hidden children of the window, so the
        // visible ones are counted instead of all that are found.
        int listsShown = 0;
        for (QFrame* list : root->findChildren<QFrame*>("fr_create_IIS_text_list"))
            listsShown += list->isVisible();
        QCOMPARE(listsShown, 1);
    }

    void createShowsTheScriptOutput_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        // The expected title follows the exit code alone: 0 gives "Success" and any other number
        // "Error". The text is the script's output as it stands, unless a failed run wrote nothing
        // but white space; then a sentence naming the exit code takes its place.
        QTest::newRow("exit code 0") << 0 << QByteArray("IIS App TarvikApp created.\n") << "Success"
                                     << "IIS App TarvikApp created.\n";
        QTest::newRow("exit code 3") << 3 << QByteArray("Get-Website : Access denied\nAppPool Tarvik created.\n")
                                     << "Error"
                                     << "Get-Website : Access denied\nAppPool Tarvik created.\n";
        // An empty "Error" would say nothing: it says what is known.
        QTest::newRow("failure without output") << 1 << QByteArray() << "Error"
                                                << "PowerShell ended with exit code 1 and wrote no output.";
        QTest::newRow("failure with blank output") << 2 << QByteArray("\r\n  \r\n") << "Error"
                                                   << "PowerShell ended with exit code 2 and wrote no output.";
        // As Out-File writes it: a byte-order mark and CR LF line ends, neither of which is part of the message.
        QTest::newRow("UTF-8 with byte-order mark")
            << 0 << QByteArray("\xEF\xBB\xBFIIS App Ä created.\r\nAppPool Tarvik created.\r\n") << "Success"
            << "IIS App Ä created.\nAppPool Tarvik created.\n";
    }
    void createShowsTheScriptOutput()
    {
        QFETCH(int, exitCode);
        QFETCH(QByteArray, output);
        QFETCH(QString, title);
        QFETCH(QString, message);
        powershell->behave(exitCode, output.toStdString());
        openIISPage();
        if (QTest::currentTestFailed()) return;
        SimpleMessagePopup* result = nullptr;
        create(result);
        if (!result) return;
        QCOMPARE(result->windowTitle(), title);
        QCOMPARE(result->lbl_message->text(), message);
        QVERIFY(powershell->wasStarted());
        // The temporary output file must hold nothing after the run, so that this output cannot
        // turn up as that of the next one.
        QCOMPARE(readFile(app_data::PS_TEMP_OUTPUT_FILENAME), std::string());
        // Only the result window is left, and the main window still shows the IIS page.
        QCOMPARE(secondaryWindows().size(), 1);
        QCOMPARE(app->currentPage(), MainApplication::Page::IISGenerator);
    }

    // A PowerShell that never returns does not hold the program: the busy window says what runs, and its "Stop"
    // button, Esc, closing it or closing the main window ask whether to stop the set-up; "No" lets it run on, "Yes"
    // ends PowerShell with what it started and logs it (without a warning about the output file it never wrote, and
    // without an empty "output so far"). From the busy window an "Error" then says so and the main window stays; after
    // closing the main window the program ends.
    void hangingPowerShellCanBeStopped_data()
    {
        QTest::addColumn<QString>("how");
        for (const char* how : {"Stop button", "Esc", "busy window closed", "main window closed"})
            QTest::newRow(how) << QString(how);
    }
    void hangingPowerShellCanBeStopped()
    {
        QFETCH(QString, how);
        if (!powershell->hang()) QSKIP("the Windows build's stand-in powershell.exe cannot hang");
        openIISPage();
        if (QTest::currentTestFailed()) return;
        QTest::mouseClick(app->btn_generate_iis_apps, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(powershell->childPid() > 0, 30000);
        const int child = powershell->childPid();
        QPointer<LoadingPopup> busy = topLevel<LoadingPopup>("LoadingPopup");
        QVERIFY(busy);
        QCOMPARE(busy->lbl_text->text(), QString("Creating the IIS applications..."));
        QVERIFY(busy->btn_stop && busy->btn_stop->isVisible());
        QCOMPARE(busy->parentWidget(), root.data());
        // A check that fails half-way must not leave PowerShell hanging for the tests that follow.
        const auto stopAnyway = qScopeGuard([&busy] {
            if (!busy) return;
            busy->askToStop();
            if (auto* question = topLevel<StopTaskPopup>("StopTaskPopup")) question->btn_yes->click();
        });
        const auto ask = [&] {
            if (how == "Stop button")
                QTest::mouseClick(busy->btn_stop, Qt::LeftButton);
            else if (how == "Esc")
                QTest::keyClick(busy, Qt::Key_Escape);
            else if (how == "busy window closed")
                busy->close();
            else
                root->close();
        };

        ask();
        auto* question = topLevel<StopTaskPopup>("StopTaskPopup");
        QVERIFY(question);
        QCOMPARE(question->windowTitle(), QString("Stop IIS App creation"));
        QTest::mouseClick(question->btn_no, Qt::LeftButton);
        QTRY_VERIFY(topLevel("StopTaskPopup") == nullptr);
        QVERIFY(root && root->isVisible());
        QVERIFY(topLevel("LoadingPopup") == busy);
        QVERIFY(backgroundTaskRunning());
        QVERIFY(!processEnded(child));

        ask();
        question = topLevel<StopTaskPopup>("StopTaskPopup");
        QVERIFY(question);
        QTest::mouseClick(question->btn_yes, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(topLevel("LoadingPopup") == nullptr, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(child), 30000);
        const std::string log = readFile("log.txt");
        QVERIFY2(log.find("] IIS App creator: stopped by the user;") != std::string::npos, log.c_str());
        QVERIFY2(log.find("WARNING") == std::string::npos, log.c_str());
        QVERIFY2(log.find("Script output so far: \n") == std::string::npos &&
                     log.find("Script output so far:", log.size() - 30) == std::string::npos,
                 log.c_str());
        if (how == "main window closed") {
            // The run has ended, then the window goes, and with it the program; no result window is left.
            QTRY_VERIFY(root.isNull());
            QVERIFY(topLevel("SimpleMessagePopup") == nullptr);
            QVERIFY(!backgroundTaskRunning());
            return;
        }
        auto* error = topLevel<SimpleMessagePopup>("SimpleMessagePopup");
        QVERIFY(error);
        QCOMPARE(error->windowTitle(), QString("Error"));
        QVERIFY2(error->lbl_message->text().startsWith("IIS App creation failed:\nIt was stopped"),
                 qPrintable(error->lbl_message->text()));
        QVERIFY(root && root->isVisible());
        QCOMPARE(app->currentPage(), MainApplication::Page::IISGenerator);
    }

    // While a task that cannot be stopped runs (export, import), both close buttons keep refusing, without a question.
    void unstoppableTaskRefusesToClose()
    {
        openIISPage();
        if (QTest::currentTestFailed()) return;
        HeldExport exporting(root);
        auto* busy = topLevel("LoadingPopup");
        QVERIFY(busy);
        QVERIFY(!busy->close());
        QVERIFY(!root->close());
        // No "Stop" button, and Esc asks nothing.
        QVERIFY(busy->findChild<QPushButton*>("btn_stop") == nullptr);
        QTest::keyClick(busy, Qt::Key_Escape);
        QVERIFY(topLevel("StopTaskPopup") == nullptr);
        QVERIFY(root->isVisible() && busy->isVisible());
        // Nor does a click or a key reach the main window while the busy window is open.
        userClick(app->btn_back);
        userKey(root, Qt::Key_Return);
        QCOMPARE(app->currentPage(), MainApplication::Page::IISGenerator);
        exporting.release();
        QTRY_VERIFY(topLevel("LoadingPopup") == nullptr);
    }

    void valuesAreTakenWhenPressed()
    {
        // Names in an order that no sorting gives, with blanks that must stay.
        replaceIISParagraph("<p name=\"IIS-Applications\">"
                            "<parameter name=\"Web App\">Zeta App</parameter>"
                            "<parameter name=\"Web API\"> Alpha Api </parameter>"
                            "<parameter name=\"Report Templates\">Mid Reports</parameter></p>");
        // The list is read when the page is reached, so the paragraph had to be replaced before
        // this call. Sorted by name, " Alpha Api " would come first; the page has to keep the
        // order of the file.
        openIISPage();
        if (QTest::currentTestFailed()) return;
        QCOMPARE(listColumn(app->fr_create_IIS_text_list, "lbl_iis_app_name_"),
                 QStringList({"Zeta App", " Alpha Api ", "Mid Reports"}));
        app->ent_site_name->setText(" Site (Test) ");
        app->ent_apppool_name->setText("Pool's");
        app->fr_IIS_path->set_value("D:/Tarvik ");
        // The names are those of the latest visit, not what the file holds when the button is pressed.
        replaceIISParagraph("<p name=\"IIS-Applications\">"
                            "<parameter name=\"a\">Other1</parameter><parameter name=\"b\">Other2</parameter>"
                            "<parameter name=\"c\">Other3</parameter></p>");

        // The helper create() is not used here because it waits for the end of the run, and the
        // fields have to be changed while the task is still under way.
        QTest::mouseClick(app->btn_generate_iis_apps, Qt::LeftButton);
        // Typed while the task runs: must not reach it.
        app->ent_site_name->setText("changed later");
        app->ent_apppool_name->setText("changed later");
        app->fr_IIS_path->set_value("changed later");
        QTRY_VERIFY_WITH_TIMEOUT(topLevel("LoadingPopup") == nullptr, 30000);
        auto* result = topLevel<SimpleMessagePopup>("SimpleMessagePopup");
        QVERIFY(result != nullptr);
        QCOMPARE(result->windowTitle(), QString("Success"));

        const std::string script = readFile(app_data::PS_IISAPPS_CREATE_FILENAME);
        // The three names go to their variables in the order of the page's list. None of the names
        // written to the file after the visit may appear, and the blanks around " Alpha Api " stay
        // inside the quotes.
        QCOMPARE(scriptVariable(script, "TRV_App"), std::string("'Zeta App'"));
        QCOMPARE(scriptVariable(script, "TRV_Api"), std::string("' Alpha Api '"));
        QCOMPARE(scriptVariable(script, "TRV_Report"), std::string("'Mid Reports'"));
        QCOMPARE(scriptVariable(script, "site_name"), std::string("' Site (Test) '"));
        // Inside a single-quoted PowerShell string a quote is written twice, so Pool's becomes
        // 'Pool''s'. A single one would end the string early and break the script.
        QCOMPARE(scriptVariable(script, "app_pool_name"), std::string("'Pool''s'"));
        // The forward slash of the typed folder is turned into a backslash, while the blank at the
        // end is kept.
        QCOMPARE(scriptVariable(script, "physical_path"), std::string("'D:\\Tarvik '"));
    }

    // The reason is only the part of the message that differs between the rows. A missing
    // paragraph and one that is present but empty are separate cases: the second is reported as a
    // list of 0 applications.
    void unusableApplicationListKeepsThePreviousPage_data()
    {
        QTest::addColumn<QString>("paragraph");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no IIS-Applications paragraph") << ""
                                                       << "no \"IIS-Applications\" paragraph";
        QTest::newRow("two applications") << "<p name=\"IIS-Applications\"><parameter name=\"a\">A</parameter>"
                                             "<parameter name=\"b\">B</parameter></p>"
                                          << "lists 2 IIS applications, but three are needed";
        QTest::newRow("empty paragraph") << "<p name=\"IIS-Applications\"/>"
                                         << "lists 0 IIS applications";
    }
    void unusableApplicationListKeepsThePreviousPage()
    {
        QFETCH(QString, paragraph);
        QFETCH(QString, reason);
        // A first visit with a good list, so that the page's kept widgets exist.
        openIISPage();
        if (QTest::currentTestFailed()) return;
        QTest::mouseClick(app->btn_back, Qt::LeftButton);
        QTest::mouseClick(app->btn_next, Qt::LeftButton);
        // "Back" went to the first page, so a single "Next >" ends on the database page. The
        // paragraph is spoilt only now, just before the press that reads it again.
        QCOMPARE(app->currentPage(), MainApplication::Page::DatabaseParameter);
        replaceIISParagraph(paragraph.toStdString());

        QTest::mouseClick(app->btn_next, Qt::LeftButton);
        auto* error = topLevel<SimpleMessagePopup>("SimpleMessagePopup");
        QVERIFY(error != nullptr);
        QCOMPARE(error->windowTitle(), QString("Error"));
        const QString message = error->lbl_message->text();
        QVERIFY2(message.startsWith("Showing the IIS page failed:\n") && message.contains("configurations.xml") &&
                     message.contains(reason),
                 qPrintable(message));
        QCOMPARE(app->currentPage(), MainApplication::Page::DatabaseParameter);
        // A failed visit must leave the database page complete: its frames are still packed, "Next
        // >" has its text, "Back" is enabled and no frame of the IIS page has appeared.
        QVERIFY(pack::isPacked(app->fr_export) && pack::isPacked(app->fr_navigate));
        QCOMPARE(app->btn_next->text(), QString("&Next >"));
        QVERIFY(app->btn_back->isEnabled());
        verifyIISPageShown(false);
        // The first error is closed so that the lookup after the next press cannot find it again.
        QVERIFY(closeSecondaryWindows());

        // Even a press on the hidden button starts no script with the names of a failed visit.
        app->btn_generate_iis_apps->click();
        // click() works on a hidden button as long as it is enabled. The first visit had read
        // three good names, so this message also shows that a failed visit discards the earlier
        // names instead of leaving them for the next run.
        error = topLevel<SimpleMessagePopup>("SimpleMessagePopup");
        QVERIFY(error != nullptr);
        QCOMPARE(error->windowTitle(), QString("Error"));
        QVERIFY2(error->lbl_message->text().contains("needs three IIS application names"),
                 qPrintable(error->lbl_message->text()));
        QVERIFY(topLevel("LoadingPopup") == nullptr);
        QVERIFY(!backgroundTaskRunning());
        QVERIFY(!powershell->wasStarted());
    }

    void emptySiteOrPoolIsRefused_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("pool");
        QTest::addColumn<QString>("field");
        QTest::newRow("site emptied") << ""
                                      << "Tarvik"
                                      << "IIS Site";
        QTest::newRow("pool emptied") << "Default Web Site"
                                      << ""
                                      << "IIS App Pool Name";
        // A pool name made up of blanks counts as empty. Blanks around other text are a different
        // matter: valuesAreTakenWhenPressed() expects them to be kept.
        QTest::newRow("pool of blanks") << "Default Web Site"
                                        << "   "
                                        << "IIS App Pool Name";
    }
    void emptySiteOrPoolIsRefused()
    {
        QFETCH(QString, site);
        QFETCH(QString, pool);
        QFETCH(QString, field);
        openIISPage();
        if (QTest::currentTestFailed()) return;
        app->ent_site_name->setText(site);
        app->ent_apppool_name->setText(pool);
        QTest::mouseClick(app->btn_generate_iis_apps, Qt::LeftButton);
        // The values are checked during the press, before a task starts, so the error is expected
        // at once. The checks that follow show that nothing was begun: no busy window, no task, no
        // script file and no PowerShell.
        auto* error = topLevel<SimpleMessagePopup>("SimpleMessagePopup");
        QVERIFY(error != nullptr);
        QCOMPARE(error->windowTitle(), QString("Error"));
        QVERIFY2(error->lbl_message->text().contains("\"" + field + "\" is empty"),
                 qPrintable(error->lbl_message->text()));
        QVERIFY(topLevel("LoadingPopup") == nullptr);
        QVERIFY(!backgroundTaskRunning());
        QVERIFY(!std::filesystem::exists(app_data::PS_IISAPPS_CREATE_FILENAME));
        QVERIFY(!powershell->wasStarted());
    }

    // "Create /\nUpdate" end to end in a real PowerShell 7 against the stand-in IIS: a fresh IIS is set up and the
    // output shown under "Success"; a refused elevation then shows "Error" and leaves IIS as it was.
    void createInPowerShell()
    {
        std::string reason;
        if (!iis_standin::StandIn::available(&reason)) QSKIP(reason.c_str());
        powershell.reset();
        const std::string base = "C:\\inetpub\\Tarvik 2025.1";
        // The starting state has one site and three folders, but neither application pools nor
        // applications. Everything the script reports as created is therefore really new.
        const iis_standin::State fresh{
            {"Default Web Site"},
            {},
            {},
            {base + "\\Tarvik WebAPI", base + "\\Tarvik App", base + "\\Tarvik Report Templates"}};
        iis_standin::StandIn iis(fresh);
        openIISPage();
        if (QTest::currentTestFailed()) return;

        QTest::mouseClick(app->btn_generate_iis_apps, Qt::LeftButton);
        // The limit is five minutes instead of the usual 30 seconds, because a real PowerShell
        // runs the script here.
        QTRY_VERIFY_WITH_TIMEOUT(topLevel("LoadingPopup") == nullptr, 300000);
        auto* result = topLevel<SimpleMessagePopup>("SimpleMessagePopup");
        QVERIFY(result != nullptr);
        // The pool comes first, as the applications are assigned to it. The Web API is created
        // before the app, unlike the order on the page, and the output ends with an empty line;
        // the comparison is exact, so all of this has to match.
        const QString output = "AppPool Tarvik created.\nIIS App TarvikWebAPI created.\nIIS App TarvikApp created.\n"
                               "IIS App TarvikReportTemplates created.\n\n";
        QCOMPARE(result->lbl_message->text(), output);
        // If the title is wrong, the console text of the elevated process is printed, which is
        // where the cause would appear.
        QVERIFY2(result->windowTitle() == "Success", iis.elevatedConsole().c_str());
        // The expected state is the starting one plus one pool and three applications. Sites and
        // folders are taken over unchanged, so a run that altered them would fail the comparison
        // too.
        iis_standin::State set_up = fresh;
        set_up.appPools = {{"Tarvik", true, "Integrated"}};
        set_up.applications = {
            {"TarvikWebAPI", "Default Web Site", "Tarvik", base + "\\Tarvik WebAPI"},
            {"TarvikApp", "Default Web Site", "Tarvik", base + "\\Tarvik App"},
            {"TarvikReportTemplates", "Default Web Site", "Tarvik", base + "\\Tarvik Report Templates"}};
        QVERIFY(iis.state() == set_up);
        QCOMPARE(readFile(app_data::PS_TEMP_OUTPUT_FILENAME), std::string());
        QVERIFY(logEndsWithRun(0, output.toStdString()));
        QVERIFY(closeSecondaryWindows());

        // The second run starts from the finished state, and its result has to equal that state
        // exactly. The result window of the first run was closed before, so the one found next
        // belongs to this run.
        iis.refuseElevation();
        QTest::mouseClick(app->btn_generate_iis_apps, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(topLevel("LoadingPopup") == nullptr, 300000);
        result = topLevel<SimpleMessagePopup>("SimpleMessagePopup");
        QVERIFY(result != nullptr);
        QCOMPARE(result->windowTitle(), QString("Error"));
        QCOMPARE(result->lbl_message->text(), QString("PowerShell ended with exit code 1 and wrote no output."));
        QVERIFY(iis.state() == set_up);
        // With no output the log has to end directly after the words that introduce it; any text
        // behind them would fail the check.
        QVERIFY(logEndsWithRun(1, ""));
    }

    void missingPowerShellEndsWithError()
    {
        // Hidden before the button is pressed, so the start itself fails. There is then no exit
        // code to report, and the message and the log name the failed start instead.
        powershell->hide();
        openIISPage();
        if (QTest::currentTestFailed()) return;
        SimpleMessagePopup* result = nullptr;
        create(result);
        if (!result) return;
        QCOMPARE(result->windowTitle(), QString("Error"));
        QVERIFY2(result->lbl_message->text().contains("powershell.exe could not be started"),
                 qPrintable(result->lbl_message->text()));
        // The script was written before the start failed; the page stays usable.
        QVERIFY(std::filesystem::exists(app_data::PS_IISAPPS_CREATE_FILENAME));
        QVERIFY(readFile("log.txt").find("IIS App creator: powershell.exe could not be started") != std::string::npos);
        QCOMPARE(secondaryWindows().size(), 1);
        // A failed start must not leave the button disabled, so that the user can try again
        // without leaving the page.
        QVERIFY(app->btn_generate_iis_apps->isEnabled());
    }
};

QTEST_MAIN(TestIISPage)
#include "test_iis_page.moc"
