// cli_options.h: reads a command's options ("--name VALUE", "--name=VALUE" and flags) and reports wrong usage.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct CommandOptions
{
    std::map<std::string, std::string> values; // value options that were given, by name without "--"
    std::set<std::string> flags;               // flags that were given, by name without "--"
    bool help = false;                         // "--help" or "-h" was given
    std::string error;                         // what is wrong with the arguments; "" when nothing is

    std::optional<std::string> value(const std::string& name) const;
    bool flag(const std::string& name) const { return flags.contains(name); }
};

// value_options and flag_options are names without "--". A value option takes the next argument as its value, even
// one that begins with "-", so that any folder can be named. Giving an option twice, an unknown option or a
// positional argument is wrong usage.
CommandOptions parseCommandOptions(const std::vector<std::string>& args, const std::vector<std::string>& value_options,
                                   const std::vector<std::string>& flag_options = {});

// Prints "error: <message>", an empty line and the usage on standard error; returns the exit code for wrong usage.
// With json, standard output also gets {"format": 1, "error": message}.
int usageError(const std::string& message, const std::string& usage, bool json = false);

// Prints "error: <message>" on standard error (and with json the error document on standard output); returns code.
// Secrets in the message are masked.
int commandError(const std::string& message, bool json, int code = 1);

// A run that the user stopped: prints "interrupted: <what was done>" on standard error (with json also as the error
// document); returns 130 after SIGINT, 1 after any other stop.
int commandInterrupted(const std::string& message, bool json);
