// main.cpp: the wizard's entry: loads the catalogue, opens the main window and runs the event loop.
#include "background_task.h"
#include "wizard_start.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Without a main window the event loop shows the start-up error until it is closed.
    const bool started = startWizard() != nullptr;
    const int status = QApplication::exec();
    waitForBackgroundTasks();
    return started ? status : 1;
}
