// test_window_geometry.cpp: the windows on the screens: every secondary window over the main window and wholly on
// its screen, one width of the main window for every page, and the pictures sharp at a scale factor of 2. Run on two
// offscreen screens side by side, a wide one and one smaller than the editor (tests/data/screens).
#include "window_test_case.h"

#include "background_task.h"
#include "config_editor.h"
#include "import_export_popup.h"
#include "log_editor.h"
#include "main_application.h"
#include "popups.h"
#include "unsaved_changes_popup.h"

#include <QLabel>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include <algorithm>
#include <future>
#include <memory>
#include <optional>

using namespace gui_test;

namespace {

enum class Kind { Message, Result, Busy, LogViewer, Editor, Question };

QScreen* screenNamed(const QString& name)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name) return screen;
    }
    return nullptr;
}

// The wide screen, where the main window opens unless a test moves it.
QScreen* mainScreen()
{
    QScreen* wide = screenNamed("wide");
    return wide ? wide : QGuiApplication::primaryScreen();
}

} // namespace

Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(MainApplication::Page)

class TestWindowGeometry : public WindowTestCase
{
    Q_OBJECT

    MainApplication* app = nullptr;

    // The main window with its frame's top-left corner at corner.
    void openMainWindowAt(QScreen* screen, QPoint corner)
    {
        root = new QWidget;
        app = new MainApplication(root);
        QVERIFY(QTest::qWaitForWindowExposed(root));
        root->move(corner);
        QTRY_COMPARE(root->frameGeometry().topLeft(), corner);
        QTRY_COMPARE(root->screen(), screen);
    }

    // Along one axis: centred over the main window where the screen has room for that, otherwise against the edge
    // of the screen on the side it would stick out.
    static void verifyAxis(const char* axis, int start, int length, int ownerCentre, int areaStart, int areaLength)
    {
        const int centred = ownerCentre - length / 2;
        if (centred >= areaStart && centred + length <= areaStart + areaLength) {
            QVERIFY2(qAbs(start + length / 2 - ownerCentre) <= 1, axis);
        } else if (centred < areaStart) {
            QVERIFY2(start == areaStart, axis);
        } else {
            QVERIFY2(start + length == areaStart + areaLength, axis);
        }
    }

    void verifyOverMainWindow(QWidget* window)
    {
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(window->windowHandle());
        QCOMPARE(window->windowHandle()->transientParent(), root->windowHandle());
        const QRect area = root->screen()->availableGeometry();
        const QRect frame = window->frameGeometry();
        const QRect owner = root->frameGeometry();
        const QString where = QStringLiteral("window %1,%2 %3x%4 on screen %5,%6 %7x%8")
                                  .arg(frame.x())
                                  .arg(frame.y())
                                  .arg(frame.width())
                                  .arg(frame.height())
                                  .arg(area.x())
                                  .arg(area.y())
                                  .arg(area.width())
                                  .arg(area.height());
        QVERIFY2(area.contains(frame), qPrintable(where));
        verifyAxis("left to right", frame.x(), frame.width(), owner.x() + owner.width() / 2, area.x(), area.width());
        verifyAxis("top to bottom", frame.y(), frame.height(), owner.y() + owner.height() / 2, area.y(), area.height());
    }

  private slots:
    void secondaryWindowsOpenOverTheMainWindow_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QPoint>("corner");
        const struct
        {
            const char* name;
            Kind kind;
        } kinds[] = {{"message", Kind::Message},      {"result", Kind::Result}, {"busy", Kind::Busy},
                     {"log viewer", Kind::LogViewer}, {"editor", Kind::Editor}, {"question", Kind::Question}};
        const struct
        {
            const char* name;
            const char* screen;
            QPoint corner;
        } places[] = {
            {"mid-screen", "wide", QPoint(500, 250)},
            {"top left corner", "wide", QPoint(0, 0)},
            {"bottom right corner", "wide", QPoint(1000, 480)},
            // Smaller than the editor and the log viewer, to the right of the wide screen.
            {"small screen", "small", QPoint(1610, 20)},
        };
        for (const auto& kind : kinds) {
            for (const auto& place : places) {
                QTest::addRow("%s, %s", kind.name, place.name) << kind.kind << QString(place.screen) << place.corner;
            }
        }
    }

    void secondaryWindowsOpenOverTheMainWindow()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, screen);
        QFETCH(QPoint, corner);
        QScreen* target = screenNamed(screen);
        if (!target) QSKIP("needs the offscreen screens of tests/data/screens/two_screens.json: run it through ctest");
        openMainWindowAt(target, corner);
        if (QTest::currentTestFailed()) return;

        std::optional<HeldExport> exporting;
        QWidget* window = nullptr;
        switch (kind) {
        case Kind::Message:
            window = new SimpleMessagePopup("Download complete", "Successfully saved log.txt to /home/Downloads/");
            break;
        case Kind::Result:
            window = new ImportExportPopup("Export Completed", "Export completed with 0 Warnings.");
            break;
        case Kind::Busy: {
            exporting.emplace(root);
            QTRY_VERIFY(topLevel("LoadingPopup") != nullptr);
            window = topLevel("LoadingPopup");
            break;
        }
        case Kind::LogViewer:
            window = new LogEditor;
            break;
        case Kind::Editor:
            app->openConfigEditor();
            QTRY_VERIFY(topLevel("ConfigEditor") != nullptr);
            window = topLevel("ConfigEditor");
            break;
        case Kind::Question:
            window = new UnsavedChangesPopup("Unsaved changes", "Do you want to save the changes?", nullptr);
            break;
        }
        verifyOverMainWindow(window);
    }

    // Every page and a return from the IIS page find the window as wide as the widest page needs, and no wider.
    void oneWidthForEveryPage()
    {
        openMainWindowAt(mainScreen(), QPoint(0, 0));
        if (QTest::currentTestFailed()) return;
        const int width = root->width();
        int widest = 0;
        const auto verifyWidth = [&](const char* page) {
            // The layout's requests and the window system's answers: whatever a page change does to the window is done.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QVERIFY2(root->width() == width, page);
            QVERIFY2(root->minimumSizeHint().width() <= width, page);
            widest = std::max(widest, root->minimumSizeHint().width());
        };
        verifyWidth("parameter page");
        app->nextInParameterWindow();
        QCOMPARE(app->currentPage(), MainApplication::Page::DatabaseParameter);
        verifyWidth("database parameter page");
        app->nextInDatabaseParameterWindow();
        QCOMPARE(app->currentPage(), MainApplication::Page::IISGenerator);
        verifyWidth("IIS page");
        app->backInIISGeneratorWindow();
        QCOMPARE(app->currentPage(), MainApplication::Page::Parameter);
        verifyWidth("parameter page after the IIS page");
        QCOMPARE(width, std::max(widest, 450));
    }

    // A long IIS application name neither pushes the window off its screen nor widens any page: it is elided in the
    // middle, with the whole name as tooltip.
    void longIISApplicationNamesStayOnScreen_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("120 characters") << 120;
        QTest::newRow("251 characters") << 251;
    }

    void longIISApplicationNamesStayOnScreen()
    {
        QFETCH(int, length);
        openMainWindowAt(mainScreen(), QPoint(0, 0));
        if (QTest::currentTestFailed()) return;
        const int usual = root->width();
        root->close();
        QTRY_VERIFY(root.isNull());

        // A name of that length, with words, as an administrator might give it.
        QString name;
        while (name.size() < length)
            name += QStringLiteral("Tarvik Web App ");
        name.truncate(length);
        std::string config = readFile("configurations.xml");
        const std::string shipped = ">TarvikApp<";
        config.replace(config.find(shipped), shipped.size(), ">" + name.toStdString() + "<");
        writeFile("configurations.xml", config);

        openMainWindowAt(mainScreen(), QPoint(0, 0));
        if (QTest::currentTestFailed()) return;
        const QRect area = root->screen()->availableGeometry();
        QCOMPARE(root->width(), usual);
        app->nextInParameterWindow();
        app->nextInDatabaseParameterWindow();
        QCOMPARE(app->currentPage(), MainApplication::Page::IISGenerator);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(root->width(), usual);
        QVERIFY(area.contains(root->frameGeometry()));
        QVERIFY(root->minimumSizeHint().width() <= usual);

        auto* label = app->fr_create_IIS_text_list->findChild<QLabel*>("lbl_iis_app_name_0");
        QVERIFY(label);
        QCOMPARE(label->text(), name);
        QCOMPARE(label->toolTip(), name);
        const QRect inWindow(label->mapTo(root, QPoint(0, 0)), label->size());
        QVERIFY(root->rect().contains(inWindow));
        // The long name has less room than it would need and is drawn elided; the short ones have all they need.
        QVERIFY(label->width() < label->fontMetrics().horizontalAdvance(name));
        auto* shortName = app->fr_create_IIS_text_list->findChild<QLabel*>("lbl_iis_app_name_1");
        QVERIFY(shortName->width() >= shortName->fontMetrics().horizontalAdvance(shortName->text()));
    }

    // The pictures keep their size on screen and have a pixel of their own for every device pixel.
    void picturesAreSharpAtTheScaleFactor_data()
    {
        QTest::addColumn<MainApplication::Page>("page");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QSize>("size");
        QTest::newRow("arrow, shrunk by 8") << MainApplication::Page::Parameter << "arrow_image" << QSize(50, 50);
        QTest::newRow("file, shrunk by 10") << MainApplication::Page::Parameter << "file_image" << QSize(50, 60);
        QTest::newRow("IIS application, shrunk by 2")
            << MainApplication::Page::IISGenerator << "img_iis_app_0" << QSize(16, 16);
    }

    void picturesAreSharpAtTheScaleFactor()
    {
        QFETCH(MainApplication::Page, page);
        QFETCH(QString, label);
        QFETCH(QSize, size);
        openMainWindowAt(mainScreen(), QPoint(0, 0));
        if (QTest::currentTestFailed()) return;
        if (page == MainApplication::Page::IISGenerator) {
            app->nextInParameterWindow();
            app->nextInDatabaseParameterWindow();
            QCOMPARE(app->currentPage(), page);
        }
        const qreal ratio = root->devicePixelRatioF();
        QCOMPARE(ratio, root->screen()->devicePixelRatio());
        auto* picture = root->findChild<QLabel*>(label);
        QVERIFY(picture);
        const QPixmap pixmap = picture->pixmap();
        QCOMPARE(pixmap.deviceIndependentSize().toSize(), size);
        QCOMPARE(pixmap.size(), (QSizeF(size) * ratio).toSize());
        QCOMPARE(pixmap.devicePixelRatio(), ratio);
    }
};

QTEST_MAIN(TestWindowGeometry)
#include "test_window_geometry.moc"
