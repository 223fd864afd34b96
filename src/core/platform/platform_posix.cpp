// platform_posix.cpp: line end, separator, the home folder, the environment and the command line on Linux.
#include "platform.h"
#include "seams/core_seams.h"

#include "platform_native_posix.h"

#include <cstdlib>
#include <system_error>

namespace platform {

const char* const LINE_END = "\n";
const char PATH_SEPARATOR = '/';

namespace native {

std::string errnoText(int error)
{
    return std::generic_category().message(error);
}

// Inside single quotes the shell takes every character literally except the quote itself, which
// closes the string, follows escaped and opens it again: it's becomes 'it'\''s'. An empty argument
// becomes '' and so still counts as one.
std::string quotedForShell(const std::string& argument)
{
    std::string quoted = "'";
    for (const char c : argument)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string identityText(const std::filesystem::path& canonical)
{
    std::string text = utf8Path(canonical);
    // The size check keeps the root: "/a/" becomes "/a", but "/" stays.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace native

std::tm localTime(std::time_t moment)
{
    std::tm local{};
    // Fills the caller's own structure, where localtime would share one static buffer between
    // threads.
    localtime_r(&moment, &local);
    return local;
}

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    return home ? std::string(home) : std::string();
}

std::vector<std::string> commandLineArguments(int argc, char** argv)
{
    // Drops the program name; the check also keeps argc 0 from forming a reversed range.
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

std::string executablePath()
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : utf8Path(path);
}

void useUtf8Console() {}

bool hasAdministratorRights()
{
    // The effective user counts, not the one who logged in.
    return ::geteuid() == 0;
}

std::string environmentVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace platform

void core_seams::setEnvironmentVariable(const char* name, const char* value)
{
    // Null removes the variable, while "" sets it empty; environmentVariable returns "" for both.
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}
