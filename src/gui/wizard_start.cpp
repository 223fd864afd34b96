// wizard_start.cpp: the wizard's start, shared by the program and the start-up benchmark.
#include "wizard_start.h"

#include "application.h"
#include "main_application.h"
#include "message_windows.h"
#include "wizard_application.h"

#include <QWidget>

#include <exception>
#include <iostream>

// Stores the loaded application folder before building the main window, and turns an exception
// from either step into a message and a null return.
QWidget* startWizard(const std::string& folder)
{
    auto* root = new QWidget;
    try {
        wizard_application::use(application::Application::load(folder));
        new MainApplication(root);
        return root;
    } catch (...) {
        // The half-built root goes first, so that it does not outlive the failed start.
        delete root;
        const QString reason = message_windows::exceptionText(std::current_exception());
        std::cerr << "tarvik-installer: " << reason.toStdString() << '\n';
        message_windows::showStartupError(reason);
        return nullptr;
    }
}
