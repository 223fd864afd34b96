// config_editor_launch.cpp: how the "edit" button opens the configurations editor.
#include "main_application.h"

void MainApplication::showConfigEditor()
{
    // The configurations editor window is not part of the program yet; "edit" only saves the transfer settings.
}
