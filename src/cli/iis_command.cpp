// iis_command.cpp: the iis command of tarvik-installer-cli (not available yet).
#include "commands.h"

#include <iostream>

int runIisCommand(const std::vector<std::string>&)
{
    std::cerr << "error: not available yet\n";
    return 1;
}
