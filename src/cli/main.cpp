// main.cpp: tarvik-installer-cli, the headless command: export, import, restore, versions, the IIS set-up and
// the checks without windows.
#include "commands.h"

#include "platform.h"

int main(int argc, char** argv)
{
    platform::useUtf8Console();
    return static_cast<int>(runCommandLine(platform::commandLineArguments(argc, argv)));
}
