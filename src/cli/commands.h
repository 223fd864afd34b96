// commands.h: the subcommands of tarvik-installer-cli. Each takes the arguments after its name, prints to standard
// output and standard error, and returns the process exit code (ExitCode, cli_options.h). "--help" or "-h" prints its
// usage, exit 0.
#pragma once

#include "cli_options.h"
#include "operation_lock.h"

#include <chrono>
#include <string>
#include <vector>

// How the command runs, beyond its arguments: what a program that embeds it (the test wrapper) may set.
struct CommandSettings
{
    // How long export, import and restore wait, in all, for the locks that another run holds.
    std::chrono::milliseconds lock_wait = operation_lock::WAIT_LIMIT;
};

// Runs the command line (the arguments after the program's name): the subcommand it names, or the overall usage.
ExitCode runCommandLine(const std::vector<std::string>& args, const CommandSettings& settings = {});

// export [--root FOLDER] [--version NAME]
ExitCode runExportCommand(const std::vector<std::string>& args);
// import [--root FOLDER] [--version NAME] [--dry-run | --backup FOLDER]
ExitCode runImportCommand(const std::vector<std::string>& args);
// restore FOLDER [--dry-run] [--force]
ExitCode runRestoreCommand(const std::vector<std::string>& args);
// versions
ExitCode runVersionsCommand(const std::vector<std::string>& args);
// iis --site NAME --pool NAME [--root FOLDER]
ExitCode runIisCommand(const std::vector<std::string>& args);
// check [--root FOLDER] [--version NAME] [--all]
ExitCode runCheckCommand(const std::vector<std::string>& args);
// catalogue check [--version NAME] [--root FOLDER]; catalogue derive --from VERSION --root FOLDER --name NEW
ExitCode runCatalogueCommand(const std::vector<std::string>& args);
