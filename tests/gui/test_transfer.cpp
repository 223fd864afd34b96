// test_transfer.cpp: export and import started from their buttons: busy window, result window, log viewer, and
// the "Error" window when the work fails.
#include "core_seams.h"
#include "window_test_case.h"
#include "wizard_application.h"

#include "background_task.h"
#include "file_selector_widget.h"
#include "import_backup.h"
#include "import_export_popup.h"
#include "log_editor.h"
#include "main_application.h"
#include "message_windows.h"
#include "operation_lock.h"
#include "option_menu.h"
#include "owner_only.h"
#include "platform.h"
#include "platform_files.h"
#include "platform_paths.h"
#include "popups.h"
#include "transfer_messages.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include <chrono>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <stdexcept>
#include <thread>

using namespace gui_test;

namespace {

// Gives a web.config with CRLF line ends in which only the log folder varies. The same argument
// gives the same bytes, so a test can compare the whole file with webConfig("OLD") to prove it
// untouched or restored. logFolder goes in as it is, without XML escaping, so it must hold no
// quote, & or <.
std::string webConfig(const std::string& logFolder)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<configuration>\r\n  <appSettings>\r\n"
           "    <add key=\"LogFolder\" value=\"" +
           logFolder +
           "\" />\r\n"
           "    <add key=\"TempFolder\" value=\"D:\\Tarvik\\Temp\" />\r\n"
           "    <add key=\"ReportTemplatesFolder\" value=\"D:\\Tarvik\\ReportTemplates\" />\r\n"
           "  </appSettings>\r\n</configuration>\r\n";
}

// Holds every file write of a worker thread until open() (the UI thread's writes pass), so that a background task
// stays in its first write with its busy window up for as long as the test needs.
class WorkerGate
{
  public:
    // The hook keeps a pointer to this object, so it must be taken out again before the object
    // ends, and a gate can be neither copied nor assigned.
    WorkerGate()
    {
        core_seams::setWriteHook([this](std::size_t requested) {
            // Everything but the thread of the application object counts as a worker; holding the
            // UI thread too would freeze the test that has to call open().
            if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
                {
                    // This lock ends with its block, before the wait: a worker that slept with it
                    // held would block workers() in the test, which would then never reach open().
                    const std::lock_guard lock(m_mutex);
                    m_workers.insert(std::this_thread::get_id());
                }
                // Once open() has run, this returns at once, so later writes pass without delay.
                m_opened.wait();
            }
            return requested;
        });
    }
    // Lets every held task finish before the hook goes.
    ~WorkerGate()
    {
        // The order matters: waiting before open() would never end while a worker is held, and the
        // hook may go only when no worker can still be inside it, as it uses the members of this
        // object.
        open();
        waitForBackgroundTasks();
        core_seams::setWriteHook(nullptr);
    }
    WorkerGate(const WorkerGate&) = delete;
    WorkerGate& operator=(const WorkerGate&) = delete;

    void open()
    {
        // A promise takes its value once and throws on the second set_value(); the destructor
        // calls open() again after a test that has opened the gate itself. The flag needs no lock
        // as long as only the test's thread calls open().
        if (m_open) return;
        m_open = true;
        m_opener.set_value();
    }
    // The number of worker threads that have come to a write.
    std::size_t workers()
    {
        const std::lock_guard lock(m_mutex);
        return m_workers.size();
    }

  private:
    // Must stay declared before m_opened, whose initial value is taken from it: members are set up
    // in the order of declaration.
    std::promise<void> m_opener;
    std::shared_future<void> m_opened = m_opener.get_future().share();
    bool m_open = false;
    std::mutex m_mutex;
    std::set<std::thread::id> m_workers;
};

} // namespace

// The usual course of a test here: prepareTest() lays out an installation with a single
// web.config, the test changes files or hooks and opens the main window, pressAndWaitForResult()
// runs the export or import, and the files, the log and the windows are then compared with what is
// expected. Tests with a _data() function run once for each of its rows.
class TestTransfer : public WindowTestCase
{
    Q_OBJECT

    MainApplication* app = nullptr;
    QTemporaryDir installation;

    void openMainWindow()
    {
        root = new QWidget;
        app = new MainApplication(root);
    }

    std::filesystem::path webConfigPath() const
    {
        return std::filesystem::path(installation.path().toStdString()) / "Tarvik WebAPI" / "web.config";
    }

    // Presses the button; the busy window must be there at once and gone when the result window has opened.
    void pressAndWaitForResult(QPushButton* button, const QString& busyTitle, const QString& resultName,
                               QWidget*& result)
    {
        // The window found goes back through the reference argument, because the checking macros
        // need a function without a return value; after a failure in here it can still be null.
        QTest::mouseClick(button, Qt::LeftButton);
        auto* busy = topLevel("LoadingPopup");
        QVERIFY(busy != nullptr);
        QCOMPARE(busy->windowTitle(), busyTitle);
        QTRY_VERIFY_WITH_TIMEOUT(topLevel("LoadingPopup") == nullptr, 30000);
        // Looked up without waiting, so the result window has to be open by the time the busy
        // window has gone.
        result = topLevel(resultName);
        if (!result) {
            // If the run ended in the plain message window instead, its text is added, so the
            // report tells the cause, as in "no ImportExportPopup, but: Export failed: ...".
            auto* error = topLevel<SimpleMessagePopup>("SimpleMessagePopup");
            QFAIL(qPrintable("no " + resultName + (error ? ", but: " + error->lbl_message->text() : QString())));
        }
    }

    void prepareTest() override
    {
        // The folder itself goes too and is made again under the same path, so nothing a former
        // test left, such as the copied demo files, remains.
        std::filesystem::remove_all(installation.path().toStdString());
        std::filesystem::create_directories(installation.path().toStdString());
        // An installation holds at least one file of its version; the root folder rule refuses one that holds none.
        writeFile(webConfigPath(), webConfig("as installed"));
    }

  private slots:
    void exportReadsTheFolderTypedJustBefore()
    {
        // A value no other place in this test holds, so finding it in configurations.xml later
        // proves that it was read from the product file.
        writeFile(webConfigPath(), webConfig("E:\\Moved\\Logs"));
        openMainWindow();
        // Nothing is pressed between typing and exporting: the run must take the folder from the
        // field, not from what was stored before.
        app->fr_export->set_value(installation.path());
        app->opt_export->setValue("2025.1");
        QWidget* window = nullptr;
        pressAndWaitForResult(app->btn_export, "Export in progress...", "ImportExportPopup", window);
        auto* result = qobject_cast<ImportExportPopup*>(window);
        QVERIFY(result != nullptr);
        QCOMPARE(result->windowTitle(), QString("Export Completed"));
        QVERIFY2(result->lbl_message->text().startsWith("Export completed with "),
                 qPrintable(result->lbl_message->text()));
        const std::string config = readFile("configurations.xml");
        QVERIFY(config.find("<parameter name=\"Log Folder\">E:\\Moved\\Logs</parameter>") != std::string::npos);
        QVERIFY(config.find(installation.path().toStdString()) != std::string::npos);

        QTest::mouseClick(result->btn_view_log, Qt::LeftButton);
        QTRY_VERIFY(topLevel("LogEditor") != nullptr);
        QVERIFY(topLevel("ImportExportPopup") == nullptr);
        const QString shown = topLevel<LogEditor>("LogEditor")->txb_log->toPlainText();
        QVERIFY(shown.contains("Exporting configuration parameters..."));
        // The trail of the run, timed like the other entries.
        const QRegularExpression trail(
            "\\[\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\\] Export started: root folder \"" +
                QRegularExpression::escape(installation.path()) +
                "\", version 2025.1\n.*\\] Export ended: configurations.xml written; \\d+ warnings?$",
            QRegularExpression::DotMatchesEverythingOption);
        // The path is escaped, as it may hold characters with a meaning in a pattern. The dot
        // matches line breaks, so other entries may stand between start and end, while $ demands
        // that the end entry is the last one. On failure the tail of the log is printed.
        QVERIFY2(trail.match(shown).hasMatch(), qPrintable(shown.right(600)));
    }

    void importWritesIntoTheInstallation()
    {
        // The folder may hold backups of earlier tests, and the counts below rely on starting from
        // none.
        std::filesystem::remove_all(import_backup::WIZARD_BACKUPS_FOLDERNAME);
        writeFile(webConfigPath(), webConfig("OLD"));
        openMainWindow();
        app->fr_import->set_value(installation.path());
        app->opt_import->setValue("2025.1");
        QWidget* window = nullptr;
        pressAndWaitForResult(app->btn_import, "Import in progress...", "ImportExportPopup", window);
        auto* result = qobject_cast<ImportExportPopup*>(window);
        QVERIFY(result != nullptr);
        QCOMPARE(result->windowTitle(), QString("Import Completed"));
        QVERIFY2(result->lbl_message->text().startsWith("Import completed with "),
                 qPrintable(result->lbl_message->text()));
        QVERIFY(readFile(webConfigPath()).find("value=\"D:\\Tarvik\\Logs\"") != std::string::npos);

        // The import can be undone: the file it changed is backed up under backups/ of the application folder, in a
        // folder that is the user's alone, and the log says where.
        std::vector<std::filesystem::path> backups;
        for (const auto& entry : std::filesystem::directory_iterator(
                 wizard_application::current().path(import_backup::WIZARD_BACKUPS_FOLDERNAME)))
            backups.push_back(entry.path());
        QCOMPARE(backups.size(), std::size_t{1});
        const std::string backupFolder = platform::utf8Path(backups.front());
#ifndef _WIN32
        // owner_all is mode 0700 and is compared exactly, so one more right for group or others
        // fails. Windows is left out because std::filesystem maps little more than the read-only
        // flag there.
        QCOMPARE(std::filesystem::status(backups.front()).permissions(), std::filesystem::perms::owner_all);
#endif
        const import_backup::BackupContent content = import_backup::readBackup(backupFolder);
        QCOMPARE(content.files.size(), std::size_t{1});
        QCOMPARE(content.files.front().relative, std::string("Tarvik WebAPI/web.config"));
        QCOMPARE(content.files.front().state, import_backup::FileState::Imported);
        const std::string log = readFile("log.txt");
        QVERIFY2(log.find("Import backup: the files this import changed are saved in " + backupFolder +
                          ": Tarvik WebAPI/web.config.") != std::string::npos,
                 log.c_str());
        const std::string inst = installation.path().toStdString();
        for (const std::string& trail :
             {"] Import started: root folder \"" + inst + "\", version 2025.1, backup folder \"" + backupFolder + "\"",
              "] Import ended: 1 file written: " + inst + "/Tarvik WebAPI/web.config; backed up in \"" + backupFolder +
                  "\"; "})
            QVERIFY2(log.find(trail) != std::string::npos, log.c_str());
        // The result names the backup and the command that undoes the import, which its button copies.
        const QString message = result->lbl_message->text();
        const QString undo = transfer_messages::undoCommand(backupFolder);
        QVERIFY2(
            message.contains("The files it changed were saved first in\n  " + QString::fromStdString(backupFolder)),
            qPrintable(message));
        QVERIFY2(message.contains("To undo the import, run in the application folder " +
                                  QString::fromStdString(wizard_application::current().folder()) + ":\n  " + undo),
                 qPrintable(message));
        QVERIFY(result->btn_copy_undo != nullptr);
        QTest::mouseClick(result->btn_copy_undo, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), undo);
        import_backup::restoreFile(content.files.front());
        QCOMPARE(readFile(webConfigPath()), webConfig("OLD"));
        // The next steps find windows by class name, so the old result has to be gone first.
        QVERIFY(closeSecondaryWindows());

        // An import that changes nothing keeps no backup.
        pressAndWaitForResult(app->btn_import, "Import in progress...", "ImportExportPopup", window);
        // The restore brought OLD back, so the import before this one changed web.config again and
        // made the second backup. This one finds the value in place, so the count stays at two.
        pressAndWaitForResult(app->btn_import, "Import in progress...", "ImportExportPopup", window);
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(import_backup::WIZARD_BACKUPS_FOLDERNAME))
            ++count;
        QCOMPARE(count, std::size_t{2});
    }

    // A password in a value shows in no window, while configurations.xml and the product file get it as it is.
    void secretsShowInNoWindow()
    {
        const std::string log_folder = "E:\\Logs;Password=PlantedGuiPw";
        std::string twice = webConfig(log_folder);
        twice.insert(twice.find("  </appSettings>"), "    <add key=\"LogFolder\" value=\"" + log_folder + "\" />\r\n");
        writeFile(webConfigPath(), twice);
        openMainWindow();
        app->fr_export->set_value(installation.path());
        app->opt_export->setValue("2025.1");
        app->fr_import->set_value(installation.path());
        app->opt_import->setValue("2025.1");
        QString shown;
        // Adds to shown instead of replacing it, so the one search at the end covers the windows
        // of both runs. It reads labels and plain text boxes; line edits are not included.
        const auto collect = [&shown] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                for (const QLabel* label : window->findChildren<QLabel*>())
                    shown += label->text() + "\n";
                for (const QPlainTextEdit* box : window->findChildren<QPlainTextEdit*>())
                    shown += box->toPlainText() + "\n";
            }
        };
        // Export has to come first: it stores the value with its password in configurations.xml,
        // from where the import writes it back to web.config.
        for (QPushButton* button : {app->btn_export, app->btn_import}) {
            QWidget* window = nullptr;
            pressAndWaitForResult(button, button == app->btn_export ? "Export in progress..." : "Import in progress...",
                                  "ImportExportPopup", window);
            // Taken before the click, because opening the log closes the result window.
            collect();
            QTest::mouseClick(qobject_cast<ImportExportPopup*>(window)->btn_view_log, Qt::LeftButton);
            QTRY_VERIFY(topLevel("LogEditor") != nullptr);
            collect();
            QVERIFY(closeSecondaryWindows());
        }
        // These two searches show that the warning and a masked password did reach a window;
        // without them, the next check would also pass on an empty text.
        QVERIFY2(shown.contains("Multiple matches found for parameter Log Folder"), qPrintable(shown));
        QVERIFY2(shown.contains("Password=********"), qPrintable(shown));
        QVERIFY2(!shown.contains("PlantedGuiPw"), qPrintable(shown));
        QVERIFY(readFile("configurations.xml").find(log_folder) != std::string::npos);
        QCOMPARE(ownerOnlyProblem("configurations.xml"), std::string()); // it holds a password now
        QVERIFY(readFile(webConfigPath()).find(log_folder) != std::string::npos);
        // A failure's text (a parser may quote what it read) is masked too.
        const QString error = message_windows::exceptionText(
            std::make_exception_ptr(std::runtime_error("web.config: near 'Server=x;Pwd=PlantedGuiPw;'")));
        // Only the value after Pwd= is replaced; the mask stops at the semicolon and leaves the
        // rest as it was.
        QCOMPARE(error, QString("web.config: near 'Server=x;Pwd=********;'"));
    }

    // The wizard's import resolves a secret reference as the command does: into the product file only, shown in no
    // window; one that cannot be resolved is an "Error" naming it, and nothing is written.
    void referencesResolveOnlyIntoTheFiles()
    {
        writeFile(webConfigPath(), webConfig("OLD"));
        // The two groups keep the tags, so only the text between them changes, whatever it was.
        const std::regex element("(<parameter name=\"Log Folder\">)[^<]*(</parameter>)");
        writeFile("configurations.xml",
                  std::regex_replace(readFile("configurations.xml"), element, "$1{secret:env:TARVIK_GUI_LOG}$2"));
        core_seams::setEnvironmentVariable("TARVIK_GUI_LOG", "E:\\PlantedGuiRef");
        openMainWindow();
        app->fr_import->set_value(installation.path());
        app->opt_import->setValue("2025.1");
        QWidget* window = nullptr;
        pressAndWaitForResult(app->btn_import, "Import in progress...", "ImportExportPopup", window);
        QTest::mouseClick(qobject_cast<ImportExportPopup*>(window)->btn_view_log, Qt::LeftButton);
        QTRY_VERIFY(topLevel("LogEditor") != nullptr);
        QVERIFY(!topLevel<LogEditor>("LogEditor")->txb_log->toPlainText().contains("PlantedGuiRef"));
        QVERIFY(closeSecondaryWindows());
        QVERIFY(readFile(webConfigPath()).find("value=\"E:\\PlantedGuiRef\"") != std::string::npos);
        // The reference itself stays in place: resolving it must not write the secret back into
        // configurations.xml.
        QVERIFY(readFile("configurations.xml").find(">{secret:env:TARVIK_GUI_LOG}<") != std::string::npos);

        // With nullptr the variable is gone, so the same import can no longer resolve its
        // reference.
        core_seams::setEnvironmentVariable("TARVIK_GUI_LOG", nullptr);
        // Back to a known text, or a stray write of the value already there would go unseen.
        writeFile(webConfigPath(), webConfig("OLD"));
        QTest::mouseClick(app->btn_import, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(topLevel("LoadingPopup") == nullptr, 30000);
        // Refused before the first write: the "Error" lists it with the others and says nothing was written.
        auto* error = topLevel<ImportExportPopup>("ImportExportPopup");
        QVERIFY(error != nullptr);
        // A refusal opens the same class of window as a finished import, so the title has to tell
        // them apart.
        QCOMPARE(error->windowTitle(), QString("Error"));
        QVERIFY2(error->lbl_message->text().startsWith("Import failed: nothing was written.\n") &&
                     error->lbl_message->text().contains("{secret:env:TARVIK_GUI_LOG} cannot be resolved"),
                 qPrintable(error->lbl_message->text()));
        QCOMPARE(readFile(webConfigPath()), webConfig("OLD"));
    }

    // While a task runs, its busy window holds the input: neither keys on the focused button nor clicks on "export"
    // and "import" start a second task.
    void noSecondTaskWhileTheBusyWindowIsUp()
    {
        openMainWindow();
        app->fr_export->set_value(installation.path());
        QVERIFY(QTest::qWaitForWindowExposed(root));
        // As a local object it also covers failures: when a check below returns early, the
        // destructor still releases the worker and waits for the task.
        WorkerGate gate;
        userClick(app->btn_export);
        QCOMPARE(countTopLevels("LoadingPopup"), 1);
        // From here on the export stands still in its first write, so the busy window cannot go
        // away between the attempts that follow.
        QTRY_COMPARE(gate.workers(), std::size_t{1});

        // A key that got past the busy window would now press export.
        app->btn_export->setFocus();
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
            userKey(root, key);
            QCOMPARE(countTopLevels("LoadingPopup"), 1);
        }
        for (QPushButton* button : {app->btn_export, app->btn_import}) {
            userClick(button);
            QCOMPARE(countTopLevels("LoadingPopup"), 1);
        }

        gate.open();
        QTRY_VERIFY_WITH_TIMEOUT(topLevel("LoadingPopup") == nullptr, 30000);
        QTRY_VERIFY(topLevel("ImportExportPopup") != nullptr);
        QCOMPARE(topLevel("ImportExportPopup")->windowTitle(), QString("Export Completed"));
        // A second task, even one only queued by the clicks, would have brought a second result
        // window or a second worker.
        QCOMPARE(countTopLevels("ImportExportPopup"), 1);
        QCOMPARE(gate.workers(), std::size_t{1});
    }

    void malformedConfigurationShowsError_data()
    {
        QTest::addColumn<bool>("exporting");
        QTest::newRow("export") << true;
        QTest::newRow("import") << false;
    }
    void malformedConfigurationShowsError()
    {
        QFETCH(bool, exporting);
        openMainWindow();
        app->fr_export->set_value(installation.path());
        app->fr_import->set_value(installation.path());
        // The folderpaths element is never closed. The file is spoilt only after the window has
        // opened, so the fault meets the run and not the start of the application.
        writeFile("configurations.xml", "<configurations><folderpaths></configurations>");
        QWidget* window = nullptr;
        pressAndWaitForResult(exporting ? app->btn_export : app->btn_import,
                              exporting ? "Export in progress..." : "Import in progress...", "SimpleMessagePopup",
                              window);
        auto* error = qobject_cast<SimpleMessagePopup*>(window);
        QVERIFY(error != nullptr);
        QCOMPARE(error->windowTitle(), QString("Error"));
        const QString message = error->lbl_message->text();
        QVERIFY2(message.startsWith(exporting ? "Export failed:\n" : "Import failed:\n"), qPrintable(message));
        QVERIFY2(message.contains("configurations.xml"), qPrintable(message));
        QVERIFY(topLevel("ImportExportPopup") == nullptr);
    }

    // While another run (the command, say) holds the application folder or the installation, an export or import
    // stores nothing and says so in the "Error" window.
    void anotherRunShowsError_data()
    {
        QTest::addColumn<bool>("exporting");
        QTest::addColumn<bool>("holdInstallation");
        QTest::newRow("export, application folder held") << true << false;
        QTest::newRow("import, application folder held") << false << false;
        QTest::newRow("import, installation held") << false << true;
    }
    void anotherRunShowsError()
    {
        QFETCH(bool, exporting);
        QFETCH(bool, holdInstallation);
        openMainWindow();
        app->fr_export->set_value(installation.path());
        app->fr_import->set_value(installation.path());
        app->opt_import->setValue("2025.1");
        const std::string config = readFile("configurations.xml");
        // Held by the test itself until the function ends, so it covers the whole run; the two
        // requests therefore come from one process, and the message names the test's own process
        // id.
        operation_lock::Locks other(std::chrono::milliseconds(0));
        // The text the message is expected to name: the root folder as the field gives it, or the
        // application folder in the form pathIdentity() gives to an empty path.
        const std::string held =
            holdInstallation ? app->fr_import->get_value().toStdString() : platform::pathIdentity("");
        if (holdInstallation)
            other.lockInstallation(held);
        else
            other.lockApplicationFolder(wizard_application::current());
        // With no wait allowed, the run gives up on the held lock at once instead of waiting for a
        // holder that will not let go.
        app->setLockWait(std::chrono::milliseconds(0));
        QWidget* window = nullptr;
        pressAndWaitForResult(exporting ? app->btn_export : app->btn_import,
                              exporting ? "Export in progress..." : "Import in progress...", "SimpleMessagePopup",
                              window);
        auto* error = qobject_cast<SimpleMessagePopup*>(window);
        QVERIFY(error != nullptr);
        QCOMPARE(error->windowTitle(), QString("Error"));
        QCOMPARE(error->lbl_message->text(),
                 QString::fromStdString(std::string(exporting ? "Export" : "Import") +
                                        " failed:\nanother operation is running on " + held + " (process " +
                                        std::to_string(QCoreApplication::applicationPid()) + ")"));
        if (!holdInstallation) QCOMPARE(readFile("configurations.xml"), config);
    }

    // A root folder that is no installation's is refused before anything is stored, logged or written: the "Error"
    // names the folder and the reason. (A folder that does not exist once ended in "Export Completed" with a warning
    // for every parameter, and the folder was stored.)
    void wrongRootFolderIsRefused_data()
    {
        QTest::addColumn<bool>("exporting");
        QTest::addColumn<QString>("root_folder");
        QTest::addColumn<QString>("reason");
        const QString missing = installation.path() + "/no such folder";
        QTest::newRow("export, missing folder") << true << missing << "does not exist";
        QTest::newRow("import, missing folder") << false << missing << "does not exist";
        // An empty folder name is contained in every string, so for this row and the next the
        // check of the message rests on the reason alone.
        QTest::newRow("export, no folder given") << true << QString() << "under \"Rootfolder for export:\"";
        QTest::newRow("import, no folder given") << false << QString() << "under \"Rootfolder for import:\"";
        // A folder that holds no file of the version is no installation's root folder.
        const QString noFile = "No file of version 2025.1 was found under " + installation.path() +
                               ": is it the installation's root folder?";
        QTest::newRow("export, no file of the version") << true << installation.path() << noFile;
        QTest::newRow("import, no file of the version") << false << installation.path() << noFile;
    }
    void wrongRootFolderIsRefused()
    {
        QFETCH(bool, exporting);
        QFETCH(QString, root_folder);
        QFETCH(QString, reason);
        // The rows that use the real folder are those without a file of the version: web.config,
        // its only file, is removed. In the other rows it stays, to show that it is not written.
        const bool emptied = root_folder == installation.path();
        if (emptied)
            std::filesystem::remove(webConfigPath());
        else
            writeFile(webConfigPath(), webConfig("OLD"));
        openMainWindow();
        (exporting ? app->fr_export : app->fr_import)->set_value(root_folder);
        (exporting ? app->opt_export : app->opt_import)->setValue("2025.1");
        // Taken after the fields are set, so the comparison covers just what the button does.
        const std::string config = readFile("configurations.xml");
        const std::string log = readFile("log.txt");
        QWidget* window = nullptr;
        pressAndWaitForResult(exporting ? app->btn_export : app->btn_import,
                              exporting ? "Export in progress..." : "Import in progress...", "ImportExportPopup",
                              window);
        QCOMPARE(window->windowTitle(), QString("Error"));
        const QString message = qobject_cast<ImportExportPopup*>(window)->lbl_message->text();
        QVERIFY2(message.startsWith(exporting ? "Export failed:\n" : "Import failed:\n"), qPrintable(message));
        QVERIFY2(message.contains(reason) && message.contains(root_folder) &&
                     message.endsWith("\nNothing was stored or written."),
                 qPrintable(message));
        QCOMPARE(readFile("configurations.xml"), config);
        QCOMPARE(readFile("log.txt"), log);
        if (!emptied) QCOMPARE(readFile(webConfigPath()), webConfig("OLD"));
    }

    // The windows' texts for the import's refusals and failures, for every way they come about.
    void importFailureTexts()
    {
        // No window is opened here: the texts are built straight from the exceptions, which
        // reaches cases that are hard to bring about with real files.
        const std::string file = "D:/Tarvik/Tarvik WebAPI/web.config";
        const transfer_messages::Shown refused = transfer_messages::importRefused(configuration_transfer::ImportRefused(
            "2 files cannot be written",
            {{file, "is read-only"}, {"D:/Tarvik/a.json", "Password=x; would not be valid"}}));
        QCOMPARE(refused.title, QString("Error"));
        // The single letter x gets the same eight asterisks as the longer password in
        // secretsShowInNoWindow(), so the mask does not give away the length. The exception's own
        // summary does not appear in the text.
        QCOMPARE(refused.message,
                 QString("Import failed: nothing was written.\nThe import checks every file before it changes one, and "
                         "found:\n  D:/Tarvik/Tarvik WebAPI/web.config: is read-only\n  D:/Tarvik/a.json: "
                         "Password=********; would not be valid"));
        QVERIFY(refused.undo_command.isEmpty());

        // The true at the end selects the wording for files that were replaced and then put back.
        const transfer_messages::Shown rolledBack = transfer_messages::importRefused(
            configuration_transfer::ImportRefused("replace failed", {{file, "the disk is full"}}, true));
        QVERIFY2(rolledBack.message.startsWith("Import failed: nothing was written.\nA file could not be replaced, and "
                                               "the files replaced before it were put back as they were:\n  " +
                                               QString::fromStdString(file) + ": the disk is full"),
                 qPrintable(rolledBack.message));

        transfer_run::ImportReport done;
        done.written_files = {file, "D:/Tarvik/b.json"};
        done.backup_folder = "/app/backups/2027-01-04_13-00-00";
        const transfer_messages::Shown failed = transfer_messages::importFailed(
            transfer_run::ImportFailed("the disk is full, and the files could not be put back", done), "/app");
        const QString undo = transfer_messages::undoCommand(done.backup_folder);
        QCOMPARE(failed.message, "Import failed:\nThe disk is full, and the files could not be put back\n\nThese 2 "
                                 "files were written before, and stay changed:\n  " +
                                     QString::fromStdString(file) +
                                     "\n  D:/Tarvik/b.json\n\nThe backup in\n  /app/backups/2027-01-04_13-00-00\nholds "
                                     "them as they were. To undo the import, run in the application folder /app:\n  " +
                                     undo);
        QCOMPARE(failed.undo_command, undo);
        QCOMPARE(undo,
                 QString::fromStdString("tarvik-installer-cli restore " + platform::shellQuoted(done.backup_folder)));
    }

    // An import that would change a read-only product file, or break a file's JSON with a value, is refused before
    // it changes any: the "Error" names every file with its reason and says that nothing was written, and every file
    // is as it was. (The seam makes the file read-only for the check whoever runs the tests.)
    void importIsRefusedWhole_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only file") << true << "databases.xml: is read-only";
        QTest::newRow("value that breaks the JSON") << false << "appsettings.json: the new content is not valid JSON";
    }
    void importIsRefusedWhole()
    {
        std::filesystem::remove_all(import_backup::WIZARD_BACKUPS_FOLDERNAME);
        const std::filesystem::path demo = std::filesystem::path(TARVIK_SOURCE_DIR) / "examples/demo/tarvik-2025.1";
        const std::filesystem::path installed = installation.path().toStdString();
        // overwrite_existing is needed because prepareTest() has already put a web.config in
        // place, and copy() would report an error on meeting a file that exists.
        std::filesystem::copy(demo, installed,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        // The content of every regular file before the import, to be compared one by one
        // afterwards.
        std::map<std::filesystem::path, std::string> before;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(installed)) {
            if (entry.is_regular_file()) before[entry.path()] = readFile(entry.path());
        }
        QFETCH(bool, readOnly);
        QFETCH(QString, reason);
        if (readOnly) {
            // The file on disk keeps its rights: only the answer of the check changes, and only
            // for paths that end in databases.xml.
            core_seams::setReadOnlyHook([](const std::string& path) { return path.ends_with("databases.xml"); });
        } else {
            // In XML, &quot; is valid and stands for a double quote. Placed in a JSON string, that
            // quote ends the string early, and the bare line break is not allowed there either.
            const std::regex element("(<parameter name=\"App URL\">)[^<]*(</parameter>)");
            writeFile("configurations.xml", std::regex_replace(readFile("configurations.xml"), element,
                                                               "$1https://x.example\n&quot;broken$2"));
        }
        // Runs on every way out, also when a check returns early, so the read-only answer does not
        // carry over to later tests. For the JSON row there is no hook to take out.
        const auto writable = qScopeGuard([] { core_seams::setReadOnlyHook(nullptr); });
        openMainWindow();
        app->fr_import->set_value(installation.path());
        app->opt_import->setValue("2025.1");
        QWidget* window = nullptr;
        pressAndWaitForResult(app->btn_import, "Import in progress...", "ImportExportPopup", window);
        auto* error = qobject_cast<ImportExportPopup*>(window);
        QCOMPARE(error->windowTitle(), QString("Error"));
        const QString message = error->lbl_message->text();
        QVERIFY2(message.startsWith("Import failed: nothing was written.\nThe import checks every file before it "
                                    "changes one, and found:\n  ") &&
                     message.contains(reason),
                 qPrintable(message));
        // Not just the file at fault: files that could have been written without trouble must be
        // unchanged too.
        for (const auto& [path, text] : before)
            QCOMPARE(readFile(path), text);
        // A refusal has no backup and so no undo button, while the log can still be opened.
        QVERIFY(error->btn_copy_undo == nullptr);
        QVERIFY(error->btn_view_log != nullptr);
    }
};

QTEST_MAIN(TestTransfer)
#include "test_transfer.moc"
