// main.cpp: the wizard's entry: loads the catalogue, opens the main window and runs the event loop.
#include "background_task.h"
#include "wizard_start.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The application folder is the program's, from wherever it is started; its pictures are found from there.
    const QString folder = QCoreApplication::applicationDirPath();
    QDir::setCurrent(folder);
    // Without a main window the event loop shows the start-up error until it is closed.
    const bool started = startWizard(folder.toStdString()) != nullptr;
    const int status = QApplication::exec();
    waitForBackgroundTasks();
    return started ? status : 1;
}
