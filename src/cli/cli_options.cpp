// cli_options.cpp: option parsing shared by the commands of tarvik-installer-cli.
#include "cli_options.h"

#include "json_output.h"
#include "platform_interrupt.h"
#include "secret_masking.h"

#include <algorithm>
#include <iostream>

std::optional<std::string> CommandOptions::value(const std::string& name) const
{
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

CommandOptions parseCommandOptions(const std::vector<std::string>& args, const std::vector<std::string>& value_options,
                                   const std::vector<std::string>& flag_options)
{
    CommandOptions options;
    auto contains = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            if (options.error.empty()) options.error = "unexpected argument \"" + arg + "\"";
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        std::string problem;
        if (contains(value_options, name)) {
            if (options.values.contains(name)) {
                problem = "option --" + name + " is given twice";
            } else if (equals != std::string::npos) {
                options.values[name] = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                options.values[name] = args[++i];
            } else {
                problem = "option --" + name + " needs a value";
            }
        } else if (contains(flag_options, name)) {
            if (equals != std::string::npos) {
                problem = "option --" + name + " takes no value";
            } else if (!options.flags.insert(name).second) {
                problem = "option --" + name + " is given twice";
            }
        } else {
            problem = "unknown option \"" + arg.substr(0, equals) + "\"";
        }
        if (options.error.empty()) options.error = problem;
    }
    return options;
}

int usageError(const std::string& message, const std::string& usage, bool json)
{
    std::cerr << "error: " << message << "\n\n" << usage;
    if (json) json_output::printError(message);
    return 2;
}

int commandError(const std::string& message, bool json, int code)
{
    // A parser's message may quote what it read, a connection string among it.
    const std::string shown = secret_masking::maskSecrets(message);
    std::cerr << "error: " << shown << "\n";
    if (json) json_output::printError(shown);
    return code;
}

int commandInterrupted(const std::string& message, bool json)
{
    std::cerr << "interrupted: " << message << "\n";
    if (json) json_output::printError("interrupted: " + message);
    return platform::interruptExitCode() == platform::SIGINT_EXIT_CODE ? platform::SIGINT_EXIT_CODE : 1;
}
