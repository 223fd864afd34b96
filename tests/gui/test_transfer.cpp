// test_transfer.cpp: export and import started from their buttons: busy window, result window, log viewer, and
// the "Error" window when the work fails.
#include "window_test_case.h"

#include "background_task.h"
#include "file_selector_widget.h"
#include "log_editor.h"
#include "main_application.h"
#include "option_menu.h"
#include "popups.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace gui_test;

namespace {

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

} // namespace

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
        QTest::mouseClick(button, Qt::LeftButton);
        auto* busy = topLevel("LoadingPopup");
        QVERIFY(busy != nullptr);
        QCOMPARE(busy->windowTitle(), busyTitle);
        QTRY_VERIFY_WITH_TIMEOUT(topLevel("LoadingPopup") == nullptr, 30000);
        result = topLevel(resultName);
        if (!result) {
            auto* error = topLevel<SimpleMessagePopup>("SimpleMessagePopup");
            QFAIL(qPrintable("no " + resultName + (error ? ", but: " + error->lbl_message->text() : QString())));
        }
    }

    void prepareTest() override
    {
        std::filesystem::remove_all(installation.path().toStdString());
        std::filesystem::create_directories(installation.path().toStdString());
    }

  private slots:
    void exportReadsTheFolderTypedJustBefore()
    {
        writeFile(webConfigPath(), webConfig("E:\\Moved\\Logs"));
        openMainWindow();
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
        QVERIFY(
            topLevel<LogEditor>("LogEditor")->txb_log->toPlainText().contains("Exporting configuration parameters..."));
    }

    void importWritesIntoTheInstallation()
    {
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
};

QTEST_MAIN(TestTransfer)
#include "test_transfer.moc"
