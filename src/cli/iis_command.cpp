// iis_command.cpp: the iis command of tarvik-installer-cli: creates or updates the product's IIS applications
// without the wizard.
#include "cli_options.h"
#include "commands.h"
#include "json_output.h"

#include "configuration_parameter_manager.h"
#include "iis_apps_manager.h"
#include "platform_process.h"

#include <exception>
#include <iostream>

namespace {

// Creates or updates the IIS applications by collecting the inputs of
// iis_apps_manager::runIisSetUp and reporting its outcome. The arguments are checked first, then
// the application names and, without --root, the root folder are read from the application folder.
// The script's exit code becomes the command's own, whether the output is text or JSON. Failures
// to run the script at all are told apart by the exception's type and carry a cause in the error
// document.
const std::string IIS_USAGE = R"(usage: tarvik-installer-cli iis --site NAME --pool NAME [--root FOLDER] [--json]

Creates or updates the three IIS applications named in the "IIS-Applications" paragraph of configurations.xml in
the IIS site and the application pool given, with their physical paths below the installation's root folder. Writes
powershell_scripts/IIS_Apps_create.ps1 and runs it through Windows PowerShell with administrator rights: directly
where this process has them already (an elevated session, a scheduled task or service running as an administrator,
a remote session), otherwise by asking Windows for them (the consent prompt, which needs a desktop). Prints what the
script wrote and exits with the script's exit code (0: success; codes outside 0 to 255 become 255); a refused
elevation, or a PowerShell that cannot be started, is an error saying so. Needs Windows with IIS and the
WebAdministration module. The application folder is the program's folder.

options:
  --site NAME      the IIS site that holds the applications (it must exist)
  --pool NAME      the application pool that runs them (created when missing)
  --root FOLDER    the installation's root folder; by default the import root folder stored in configurations.xml
  --json           print one JSON document instead of the script's output: the site, pool, root folder, the
                   applications' names, how the rights were had ("elevation": "already-held" or "requested"),
                   the script's exit code and its output (the exit status stays the same); an error carries its
                   "cause" ("elevation-refused", "powershell-not-started") where it is one of these
  -h, --help       show this help

Exit codes: the script's exit code (0 success, 1 to 255 its failure), 1 also when the script could not run (the
reason on standard error), 2 wrong usage.
)";

// Exit statuses outside 0 to 255 would be cut to their low byte on some systems, and 256 errors would read as
// success.
ExitCode exitStatus(int exit_code)
{
    // PowerShell's own code, passed on as the command's.
    return static_cast<ExitCode>(exit_code >= 0 && exit_code <= 255 ? exit_code : 255);
}

// A failure to run the script at all: the command's one error document, with its cause, so that a caller can tell a
// refused elevation from a PowerShell that cannot start.
ExitCode startError(const std::string& message, const char* cause, bool json)
{
    // The empty string means no detail lines on standard error; the cause appears only in the
    // document, after "exit_code".
    return commandError(message, json, ExitCode::Failed, "", {{"cause", cause}});
}

} // namespace

ExitCode runIisCommand(const std::vector<std::string>& args)
{
    const CommandOptions options = parseCommandOptions(args, {"site", "pool", "root"}, {"json"});
    const bool json = options.flag("json");
    if (options.help) {
        std::cout << IIS_USAGE;
        return ExitCode::Done;
    }
    if (!options.error.empty()) return usageError(options.error, IIS_USAGE, json);
    const auto site = options.value("site");
    const auto pool = options.value("pool");
    auto root = givenRoot(options);
    if (!site || site->empty()) return usageError("--site NAME is required", IIS_USAGE, json);
    if (!pool || pool->empty()) return usageError("--pool NAME is required", IIS_USAGE, json);
    if (root && root->empty())
        return usageError("--root is empty; give the installation's root folder", IIS_USAGE, json);

    try {
        const application::Application app(applicationFolder());
        std::vector<std::string> names;
        for (const auto& [label, name] : iis_apps_manager::readIISAppNames(app))
            names.push_back(name);
        const std::string folder = root ? *root : configuration_parameter_manager::readRootFolderpaths(app).second;
        if (folder.empty())
            return commandError(
                "no root folder: give --root FOLDER or store the import root folder in configurations.xml", json);
        const auto [exit_code, script_output, elevation] =
            iis_apps_manager::runIisSetUp(app, names, folder, *site, *pool);
        if (json) {
            json_output::Json out = json_output::document("iis");
            out["site"] = *site;
            out["pool"] = *pool;
            out["root"] = folder;
            out["applications"] = names;
            out["elevation"] = iis_apps_manager::elevationName(elevation);
            out["exit_code"] = exit_code;
            out["output"] = script_output;
            json_output::print(out);
            return exitStatus(exit_code);
        }
        std::cout << script_output;
        if (!script_output.empty() && script_output.back() != '\n') std::cout << '\n';
        std::cout.flush();
        return exitStatus(exit_code);
    } catch (const iis_apps_manager::ElevationRefused& error) {
        return startError(error.what(), "elevation-refused", json);
    } catch (const platform::ProcessError& error) {
        return startError(error.what(), "powershell-not-started", json);
    } catch (const std::exception& error) {
        return commandError(error.what(), json);
    }
}
