// config_editor_launch.cpp: how the "edit" button opens the configurations editor.
#include "config_editor.h"
#include "main_application.h"

void MainApplication::showConfigEditor()
{
    new ConfigEditor(root, this);
}
