// cli_options.cpp: option parsing and error reporting shared by the commands of tarvik-installer-cli.
#include "cli_options.h"
#include "commands.h"

#include "app_data.h"
#include "root_folder.h"

#include "json_output.h"
#include "operation_lock.h"
#include "platform_interrupt.h"
#include "secret_masking.h"
#include "text_util.h"

#include "platform.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace {

// Gives the commands one way to read options, name folders and report errors. Parsing reports
// nothing itself: it collects values, flags and the first problem in a CommandOptions and leaves
// the decision to the command. The reporting functions write to standard error, add a JSON
// document when asked and return the exit code, so a command can return their result directly. The
// command name and the lock wait are shared by the whole process, and setting them affects only
// later calls.
std::string g_command_name;
std::chrono::milliseconds g_lock_wait = operation_lock::WAIT_LIMIT;

bool isHelp(const std::string& arg)
{
    return arg == "--help" || arg == "-h" || arg == "/?";
}

// Decides whether an argument may serve as the value of the option before it. "-5" and a bare "--"
// may; "--json" and "-h" may not.
bool looksLikeOption(const std::string& arg)
{
    return isHelp(arg) || (arg.size() >= 3 && arg.compare(0, 2, "--") == 0);
}

// Fields are added only when an object is passed, and come last, so one with the name of a
// standard key would replace it.
void printErrorDocument(const std::string& message, ExitCode code, const json_output::Json& fields = {})
{
    json_output::Json document = json_output::Json::object();
    document["format"] = json_output::FORMAT;
    document["command"] = g_command_name.empty() ? json_output::Json(nullptr) : json_output::Json(g_command_name);
    document["error"] = message;
    document["exit_code"] = static_cast<int>(code);
    if (fields.is_object()) {
        for (const auto& [key, value] : fields.items())
            document[key] = value;
    }
    json_output::print(document);
}

} // namespace

std::optional<std::string> CommandOptions::value(const std::string& name) const
{
    // An option given as "--root=" yields an empty string and an absent one nullopt; callers rely
    // on the difference.
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

namespace {

bool listed(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Takes the option at args[i] (moving i past a value given as the next argument); what is wrong with it, or "".
std::string takeOption(const std::vector<std::string>& args, std::size_t& i,
                       const std::vector<std::string>& value_options, const std::vector<std::string>& flag_options,
                       CommandOptions& options)
{
    // The caller has made sure that the argument starts with "--" and has a third character, so
    // cutting off two is valid.
    const std::string& arg = args[i];
    const std::size_t equals = arg.find('=');
    // Only the first "=" splits, so a value may contain more of them. In "--root=D:/a" it is at 6:
    // the name is the 4 characters from 2, the value starts at 7.
    const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    if (listed(value_options, name)) {
        if (options.values.contains(name)) return "option --" + name + " is given twice";
        if (equals != std::string::npos) {
            options.values[name] = arg.substr(equals + 1);
        } else if (i + 1 < args.size() && !looksLikeOption(args[i + 1])) {
            // Moves the caller's index onto the value, so its loop does not read it again as an
            // argument. A value that looks like an option must be written with "=".
            options.values[name] = args[++i];
        } else {
            return "--" + name + " needs a value";
        }
        return {};
    }
    if (listed(flag_options, name)) {
        if (equals != std::string::npos) return "option --" + name + " takes no value";
        // insert reports false in second when the flag is already in the set.
        if (!options.flags.insert(name).second) return "option --" + name + " is given twice";
        return {};
    }
    return "unknown option \"" + arg.substr(0, equals) + "\"";
}

} // namespace

CommandOptions parseCommandOptions(const std::vector<std::string>& args, const std::vector<std::string>& value_options,
                                   const std::vector<std::string>& flag_options)
{
    CommandOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string problem;
        if (isHelp(arg))
            options.help = true;
        else if (arg.size() < 3 || arg.compare(0, 2, "--") != 0)
            problem = "unexpected argument \"" + arg + "\"";
        else
            problem = takeOption(args, i, value_options, flag_options, options);
        // Keeps the first problem but reads on, so that a "--json" or "--help" after the mistake
        // still takes effect.
        if (options.error.empty()) options.error = problem;
    }
    return options;
}

std::string applicationFolder()
{
    const std::string executable = platform::executablePath();
    // Without a known program path the current folder stands in for the program's folder.
    if (executable.empty()) return ".";
    return platform::utf8Path(platform::fsPath(executable).parent_path());
}

application::Application loadApplication(const std::string& configuration)
{
    return application::Application::load(applicationFolder(), configuration);
}

// Makes a relative path absolute against the folder the command was started in: "../b.xml" from
// /home/a becomes /home/b.xml. An empty or absolute path comes back unchanged, as does any path
// when the current folder cannot be determined.
std::string fromStartFolder(const std::string& path)
{
    const std::filesystem::path given = platform::fsPath(path);
    std::error_code error;
    const std::filesystem::path start = std::filesystem::current_path(error);
    if (path.empty() || given.is_absolute() || error) return path;
    // A Windows drive path ("D:/Tarvik") names a folder of an IIS server even where the system takes it as relative.
    if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
        (path[2] == '/' || path[2] == '\\'))
        return path;
    return platform::utf8Path((start / given).lexically_normal());
}

// Passes the option through root_folder::asUsed in one place, so a command tests, uses and prints
// the folder in the same form.
std::optional<std::string> givenRoot(const CommandOptions& options)
{
    const std::optional<std::string> root = options.value("root");
    if (!root) return std::nullopt;
    return root_folder::asUsed(*root);
}

// Returns an empty text when nothing is wrong, which is what the callers test for. The hint about
// --root is added only when the folder is missing as a setting.
std::string rootFolderProblem(const std::string& root, const std::string& where)
{
    const root_folder::Finding finding = root_folder::check(root, where);
    return withRootOption(finding.text, finding.problem == root_folder::Problem::Missing);
}

std::string withRootOption(const std::string& message, bool root_missing)
{
    const std::string missing = "no root folder: ";
    // rfind from position 0 can match only at the start, so this tests for the prefix. "no root
    // folder: set one" becomes "no root folder: give --root FOLDER or set one".
    if (!root_missing || message.rfind(missing, 0) != 0) return message;
    return missing + "give --root FOLDER or " + message.substr(missing.size());
}

void useCommandSettings(const CommandSettings& settings)
{
    g_lock_wait = settings.lock_wait;
}

std::chrono::milliseconds lockWait()
{
    return g_lock_wait;
}

// The returned function captures nothing and may outlive this call. It writes to standard error,
// which keeps the notice out of a command's output.
operation_lock::WaitNotice lockNotice()
{
    return [](const std::string& folder, std::optional<unsigned long> holder, std::chrono::milliseconds limit) {
        const long long ms = limit.count();
        // Whole seconds are shown as such and other limits in milliseconds: 2000 gives 2 seconds,
        // 1500 gives "1500 ms".
        const std::string time = ms % 1000 == 0
                                     ? text_util::plural(static_cast<std::size_t>(ms / 1000), "second", "seconds")
                                     : std::to_string(ms) + " ms";
        std::cerr << "waiting for another operation on " << folder
                  << (holder ? " (process " + std::to_string(*holder) + ")" : std::string()) << " to end, for at most "
                  << time << "\n";
        std::cerr.flush();
    };
}

void setCommandName(const std::string& name)
{
    g_command_name = name;
}

ExitCode usageError(const std::string& message, const std::string& usage, bool json)
{
    // Without a blank line the position is npos, so the whole usage is printed and the hint to
    // "--help", which would add nothing, is left out.
    const std::size_t synopsis_end = usage.find("\n\n");
    std::cerr << "error: " << message << "\n\n" << usage.substr(0, synopsis_end) << "\n";
    if (synopsis_end != std::string::npos)
        std::cerr << "\"tarvik-installer-cli " << (g_command_name.empty() ? "" : g_command_name + " ")
                  << "--help\" tells more.\n";
    if (json) printErrorDocument(message, ExitCode::WrongUsage);
    return ExitCode::WrongUsage;
}

ExitCode commandError(const std::string& message, bool json, ExitCode code)
{
    // A parser's message may quote what it read, a connection string among it.
    const std::string shown = secret_masking::maskSecrets(message);
    std::cerr << "error: " << shown << "\n";
    if (json) printErrorDocument(shown, code);
    return code;
}

ExitCode commandError(const std::string& message, bool json, ExitCode code, const std::string& details,
                      const json_output::Json& fields)
{
    const std::string shown = secret_masking::maskSecrets(message);
    // The details are for the console only and must bring their own line feed; the fields appear
    // only in the JSON document.
    std::cerr << "error: " << shown << "\n" << secret_masking::maskSecrets(details);
    if (json) printErrorDocument(shown, code, fields);
    return code;
}

ExitCode lockBusy(const operation_lock::Busy& busy, bool json)
{
    json_output::Json fields = {{"lock_wait_ms", busy.waited.count()}};
    // The process is named only when it is known; otherwise the key is absent.
    if (busy.holder) fields["lock_holder_pid"] = *busy.holder;
    return commandError(busy.what(), json, ExitCode::Failed, "", fields);
}

ExitCode unknownVersion(const std::string& version, bool json, const std::vector<std::string>& versions)
{
    return commandError(app_data::unknownVersionMessage(version, versions), json, ExitCode::WrongUsage);
}

ExitCode commandInterrupted(const std::string& message, bool json)
{
    // Only an interrupt by SIGINT has its own exit code here; other interruptions count as failed.
    const ExitCode code =
        platform::interruptExitCode() == platform::SIGINT_EXIT_CODE ? ExitCode::Interrupted : ExitCode::Failed;
    std::cerr << "interrupted: " << message << "\n";
    if (json) printErrorDocument("interrupted: " + message, code);
    return code;
}

// Quotes each argument by itself, so one with blanks stays a single argument when the line is run
// in a shell.
std::string shellCommand(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) line += ' ';
        line += platform::shellQuoted(argument);
    }
    return line;
}
