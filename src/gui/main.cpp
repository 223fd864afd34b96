// main.cpp: the wizard's entry: loads the catalogue, opens the main window and runs the event loop.
#include "app_data.h"
#include "background_task.h"

#include <QApplication>
#include <QWidget>

#include <iostream>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    try {
        app_data::initializeData();
    } catch (const std::exception& e) {
        std::cerr << "tarvik-installer: " << e.what() << '\n';
        return 1;
    }
    auto* root = new QWidget;
    root->setAttribute(Qt::WA_DeleteOnClose);
    root->resize(450, 500);
    root->setWindowTitle(QStringLiteral(" Tarvik Installer"));
    root->show();
    const int status = QApplication::exec();
    waitForBackgroundTasks();
    return status;
}
