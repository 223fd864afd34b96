// command_line.cpp: the command line of tarvik-installer-cli: the subcommand by its name, and the overall usage.
#include "commands.h"

#include "cli_options.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Turns the program's arguments into one subcommand call and one exit code. runCommandLine stores
// the run's settings, answers a missing command, a request for help and an unknown name itself
// with the text below, and hands everything after the name to the subcommand's function. Standard
// exceptions that a subcommand lets through end here as an error message with exit code 1.
const char* const USAGE = R"(usage: tarvik-installer-cli COMMAND [OPTIONS]

Carries Tarvik configuration parameters between installations without the wizard. The folder that holds this
program is its application folder: it reads app_data.xml and configurations.xml there and logs to log.txt there,
like the wizard, from whichever folder it is started. Relative folders given to it are taken from the current folder.

commands:
  export [--root FOLDER] [--version NAME] [--no-store] read an installation's values into configurations.xml
  import [--root FOLDER] [--version NAME] [--no-store] [--configuration FILE]
         [--dry-run | --backup FOLDER | --backup-under FOLDER]
                                                       write the values of configurations.xml into an installation
  restore FOLDER [--root FOLDER] [--dry-run] [--force] put back the files that an import with --backup changed
  versions                                             list the product versions of the catalogue
  iis --site NAME --pool NAME [--root FOLDER]          create or update the three IIS applications
  check [--root FOLDER] [--version NAME] [--configuration FILE] [--all]
                                                       compare an installation with configurations.xml
  catalogue check [--version NAME] [--root FOLDER]     check the catalogue, in an installation too
  catalogue derive --from VERSION --root FOLDER --name NEW
                                                       draft a new version's catalogue entries

"tarvik-installer-cli COMMAND --help" (or -h) describes a command; "tarvik-installer-cli --version" prints the
program's version. With --json every command prints one JSON document on standard output instead of its text, also
for wrong usage and failures (then with "error").
Exit codes: 0 done, 1 failed (the reason on standard error), 2 wrong usage, 3 done, and found differences or
problems (check, catalogue; restore: files changed since the import were left as they are), 130 export, import or
restore stopped by Ctrl-C between two files (1 after another stop request).
)";

const char* const VERSION_TEXT = "tarvik-installer-cli " TARVIK_VERSION "\n";

} // namespace

ExitCode runCommandLine(const std::vector<std::string>& args, const CommandSettings& settings)
{
    useCommandSettings(settings);
    if (args.empty()) {
        std::cerr << USAGE;
        return ExitCode::WrongUsage;
    }
    const std::string& command = args.front();
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    const bool json = std::find(args.begin(), args.end(), "--json") != args.end();
    if (command == "--help" || command == "-h" || command == "/?" || command == "help") {
        std::cout << USAGE;
        return ExitCode::Done;
    }
    if (command == "--version") {
        std::cout << VERSION_TEXT;
        return ExitCode::Done;
    }
    if (!command.empty() && command.front() == '-') return usageError("no command given", USAGE, json);
    const std::vector<std::string> commands{"export", "import", "restore", "versions", "iis", "check", "catalogue"};
    if (std::find(commands.begin(), commands.end(), command) == commands.end())
        return usageError("unknown command \"" + command + "\"", USAGE, json);
    setCommandName(command);
    try {
        if (command == "export") return runExportCommand(rest);
        if (command == "import") return runImportCommand(rest);
        if (command == "restore") return runRestoreCommand(rest);
        if (command == "versions") return runVersionsCommand(rest);
        if (command == "iis") return runIisCommand(rest);
        if (command == "check") return runCheckCommand(rest);
        return runCatalogueCommand(rest);
    } catch (const std::exception& error) {
        return commandError(error.what(), json);
    }
}
