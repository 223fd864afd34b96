// commands.h: the subcommands of tarvik-installer-cli. Each takes the arguments after its name, prints to standard
// output and standard error, and returns the process exit code: 0 done, 1 the operation failed ("error: " and the
// reason on standard error), 2 wrong usage (the usage on standard error), and for the checks 3: done, and found
// differences or problems. "--help" or "-h" prints its usage, exit 0.
#pragma once

#include <string>
#include <vector>

// export [--root FOLDER] [--version NAME]
int runExportCommand(const std::vector<std::string>& args);
// import [--root FOLDER] [--version NAME] [--dry-run | --backup FOLDER]
int runImportCommand(const std::vector<std::string>& args);
// restore FOLDER [--dry-run] [--force]
int runRestoreCommand(const std::vector<std::string>& args);
// versions
int runVersionsCommand(const std::vector<std::string>& args);
// iis --site NAME --pool NAME [--root FOLDER]
int runIisCommand(const std::vector<std::string>& args);
// check [--root FOLDER] [--version NAME] [--all]
int runCheckCommand(const std::vector<std::string>& args);
// catalogue check [--version NAME] [--root FOLDER]; catalogue derive --from VERSION --root FOLDER --name NEW
int runCatalogueCommand(const std::vector<std::string>& args);
