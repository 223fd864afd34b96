// gui_startup_bench.cpp: starts the wizard as the program does and reports how long it took from entering main until
// the first page was painted, and the wall-clock time of that paint, then ends (bench/gui_startup.sh runs it).
#include "background_task.h"
#include "wizard_start.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class FirstPaintProbe : public QObject
{
  public:
    FirstPaintProbe(QObject* parent, const QElapsedTimer& clock) : QObject(parent), m_clock(clock) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_reported) {
            m_reported = true;
            std::printf("first page shown after %.1f ms in main, at %lld ms since the epoch\n",
                        static_cast<double>(m_clock.nsecsElapsed()) / 1e6,
                        static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QElapsedTimer m_clock;
    bool m_reported = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    QWidget* root = startWizard();
    if (!root) return 1;
    // Nothing is painted before the event loop runs, so the probe sees the first paint.
    root->installEventFilter(new FirstPaintProbe(root, clock));
    const int status = QApplication::exec();
    waitForBackgroundTasks();
    return status;
}
