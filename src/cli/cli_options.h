// cli_options.h: reads a command's options ("--name VALUE", "--name=VALUE" and flags) and reports wrong usage and
// failures, as text on standard error and, with --json, as an error document on standard output.
#pragma once

#include "application.h"
#include "json_output.h"
#include "operation_lock.h"

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct CommandOptions
{
    std::map<std::string, std::string> values; // value options that were given, by name without "--"
    std::set<std::string> flags;               // flags that were given, by name without "--"
    bool help = false;                         // "--help", "-h" or "/?" was given
    std::string error;                         // what is wrong with the arguments; "" when nothing is

    std::optional<std::string> value(const std::string& name) const;
    bool flag(const std::string& name) const { return flags.contains(name); }
};

// value_options and flag_options are names without "--". A value option takes the next argument as its value unless
// that argument is itself an option ("--...", "-h" or "/?"): then the option lacks its value. A value that begins with
// "--" is given as "--name=VALUE". Giving an option twice, an unknown option or a positional argument is wrong usage.
CommandOptions parseCommandOptions(const std::vector<std::string>& args, const std::vector<std::string>& value_options,
                                   const std::vector<std::string>& flag_options = {});

// The application folder: the folder that holds the program's executable, from wherever the command is started
// (the current folder where the system does not tell it).
std::string applicationFolder();
// The application folder as start-up reads it (application::Application::load), with another configuration file in
// place of its configurations.xml when one is given. Throws platform::FileError.
application::Application loadApplication(const std::string& configuration = {});
// A folder given on the command line, taken from the folder the command was started in: a relative one is joined
// to it; "" and absolute ones stay as they are.
std::string fromStartFolder(const std::string& path);

// The --root option as the root folder rule takes it (root_folder::asUsed): trimmed, then taken from the folder the
// command was started in; "" for one that is empty or blank.
std::optional<std::string> givenRoot(const CommandOptions& options);

// What is wrong with an installation's root folder, "" when nothing is (root_folder::check), in the command's words:
// a missing one can be given with --root. `where` names the setting it stands for ("the import root folder").
std::string rootFolderProblem(const std::string& root, const std::string& where);
// A message of the root folder rule in the command's words: a missing root folder can be given with --root.
std::string withRootOption(const std::string& message, bool root_missing);

struct CommandSettings;
// The settings of this run of the command (runCommandLine), and how long it waits for a lock.
void useCommandSettings(const CommandSettings& settings);
std::chrono::milliseconds lockWait();
// What the command says on standard error when a run begins to wait for a lock: "waiting for another operation on
// <folder> (process <id>) to end, for at most <time>", once for each lock it waits for.
operation_lock::WaitNotice lockNotice();

// The command whose name the error document carries ("import", "catalogue check"); set before it runs.
void setCommandName(const std::string& name);

// The command's exit codes, the same for every subcommand. The IIS set-up passes PowerShell's own code on (0 to 255).
enum class ExitCode : int {
    Done = 0,
    Failed = 1,      // "error: " and the reason on standard error
    WrongUsage = 2,  // the subcommand's usage on standard error
    Differences = 3, // done, and found differences or problems (the checks, a restore that left files alone)
    Interrupted = 130,
};

// Prints "error: <message>", an empty line, the synopsis of usage (its lines up to the first empty one) and where
// the whole help is on standard error; returns 2, the exit code for wrong usage. With json, standard output also
// gets the error document.
ExitCode usageError(const std::string& message, const std::string& usage, bool json = false);

// Prints "error: <message>" on standard error (and with json the error document on standard output); returns code.
// Secrets in the message are masked.
ExitCode commandError(const std::string& message, bool json, ExitCode code = ExitCode::Failed);
// The same with lines that follow the message on standard error (details, ending with a line feed) and fields that
// the error document gets after "exit_code". Secrets in the message and details are masked.
ExitCode commandError(const std::string& message, bool json, ExitCode code, const std::string& details,
                      const json_output::Json& fields);

// A run refused because another held a lock beyond its wait: the error with lock_wait_ms, and lock_holder_pid when
// the holder is known.
ExitCode lockBusy(const operation_lock::Busy& busy, bool json);

// A run that the user stopped: prints "interrupted: <what was done>" on standard error (with json also as the error
// document); returns 130 after SIGINT, 1 after any other stop.
// Prints what is said of a version that versions do not hold, as wrong usage.
ExitCode unknownVersion(const std::string& version, bool json, const std::vector<std::string>& versions);

ExitCode commandInterrupted(const std::string& message, bool json);

// A command that the output suggests, as it can be pasted into the shell of this system: each argument quoted when
// it needs quotes (double quotes for cmd and PowerShell on Windows, single quotes on POSIX shells).
std::string shellCommand(const std::vector<std::string>& arguments);
