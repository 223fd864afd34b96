// main.cpp: the wizard's entry: loads the catalogue, opens the main window and runs the event loop.
#include "app_data.h"
#include "background_task.h"
#include "main_application.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

// Start-up measurement (bench/gui_startup.sh): with TARVIK_REPORT_STARTUP_MS set, the program prints how long it
// took from entering main until the first page was painted, and the wall-clock time of that paint, and ends.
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
    auto* root = new QWidget;
    try {
        app_data::initializeData();
        if (std::getenv("TARVIK_REPORT_STARTUP_MS")) root->installEventFilter(new FirstPaintProbe(root, clock));
        new MainApplication(root);
    } catch (const std::exception& e) {
        delete root;
        std::cerr << "tarvik-installer: " << e.what() << '\n';
        QMessageBox::critical(nullptr, QStringLiteral(" Tarvik Installer"),
                              QStringLiteral("The program cannot start:\n") + QString::fromUtf8(e.what()));
        return 1;
    }
    const int status = QApplication::exec();
    waitForBackgroundTasks();
    return status;
}
