// test_busy_window_x11.cpp: the busy window on a real X server with a window manager (tests/tools/xvfb_test.sh):
// a click on the main window's title bar does not put the busy window behind it, and Esc, typed as a user types
// it, reaches the question whether to stop the IIS set-up.
#include "fake_powershell.h"
#include "window_test_case.h"

#include "main_application.h"
#include "popups.h"
#include "stop_task_popup.h"

#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include <optional>

using namespace gui_test;

namespace {

// Runs an X tool and returns what it printed.
QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(10000)) return {};
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// The window manager's stacking order of its clients, bottom first.
QList<quint64> stacking()
{
    const QString listed = runTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-notype"),
                                                             QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    QList<quint64> ids;
    const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto match = id.globalMatch(listed); match.hasNext();)
        ids << match.next().captured().toULongLong(nullptr, 16);
    return ids;
}

bool above(const QWidget* upper, const QWidget* lower)
{
    const QList<quint64> order = stacking();
    const qsizetype up = order.indexOf(upper->winId());
    const qsizetype low = order.indexOf(lower->winId());
    return up >= 0 && low >= 0 && up > low;
}

// Counts the activations of a window: the window manager's answer to a click on its title bar.
class ActivationCounter : public QObject
{
  public:
    using QObject::QObject;
    int count = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate) ++count;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestBusyWindowX11 : public WindowTestCase
{
    Q_OBJECT
    std::optional<FakePowerShell> powershell;

    void prepareTest() override { powershell.emplace(); }
    void afterClosing() override { powershell.reset(); }

  private slots:
    void busyWindowStaysAboveAndEscAsksToStop()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) QSKIP("needs an X server (xvfb_test.sh)");
        if (!powershell->hang()) QSKIP("the stand-in powershell.exe cannot hang here");
        root = new QWidget;
        auto* app = new MainApplication(root);
        QVERIFY(QTest::qWaitForWindowExposed(root));
        QTest::mouseClick(app->btn_next, Qt::LeftButton);
        QTest::mouseClick(app->btn_next, Qt::LeftButton);
        QCOMPARE(app->currentPage(), MainApplication::Page::IISGenerator);

        QTest::mouseClick(app->btn_generate_iis_apps, Qt::LeftButton);
        QPointer<LoadingPopup> busy = topLevel<LoadingPopup>(QStringLiteral("LoadingPopup"));
        QVERIFY(busy);
        const auto stopAnyway = qScopeGuard([&busy] {
            if (!busy) return;
            busy->askToStop();
            if (auto* question = topLevel<StopTaskPopup>(QStringLiteral("StopTaskPopup"))) question->btn_yes->click();
        });
        QVERIFY(QTest::qWaitForWindowExposed(busy));
        QTRY_VERIFY_WITH_TIMEOUT(powershell->childPid() > 0, 30000);
        QTRY_VERIFY(above(busy, root));

        // A click on the middle of the main window's title bar, as the user makes it.
        auto* activations = new ActivationCounter(root);
        root->installEventFilter(activations);
        const QRect frame = root->frameGeometry();
        const int titleBar = root->geometry().top() - frame.top();
        QVERIFY2(titleBar > 0, "the window manager gave the main window no title bar");
        runTool(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(frame.center().x()),
                 QString::number(frame.top() + titleBar / 2), QStringLiteral("click"), QStringLiteral("1")});
        QTRY_VERIFY(activations->count > 0);
        QTRY_VERIFY(above(busy, root));
        QTRY_VERIFY(busy->isActiveWindow());
        QVERIFY(above(busy, root));

        // Esc as the user types it: to the window that has the keyboard.
        runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY(topLevel(QStringLiteral("StopTaskPopup")) != nullptr);
        auto* question = topLevel<StopTaskPopup>(QStringLiteral("StopTaskPopup"));
        QTest::mouseClick(question->btn_yes, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(topLevel(QStringLiteral("LoadingPopup")) == nullptr, 30000);
        QTRY_VERIFY(topLevel(QStringLiteral("SimpleMessagePopup")) != nullptr);
    }
};

QTEST_MAIN(TestBusyWindowX11)
#include "test_busy_window_x11.moc"
