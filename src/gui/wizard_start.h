// wizard_start.h: starting the wizard: the catalogue read, the main window opened, or the reason it cannot start.
#pragma once

#include <string>

class QWidget;

// Reads app_data.xml and configurations.xml of the application folder and opens the main window in a new root window,
// which it returns. When that fails, it says why on standard error and in the start-up error window (the program ends
// when that window is closed) and returns null.
QWidget* startWizard(const std::string& folder = ".");
