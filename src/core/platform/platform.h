// platform.h: what differs between Windows and the other systems: line end, folder separator, paths, the home
// folder, the environment and the command line. Product paths, path identity and the temporary folder are in
// platform_paths.h, reading and writing files in platform_files.h, starting programs in platform_process.h, and the
// platform-neutral line-end handling in line_ends.h (text/).
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The line end written for every "\n" of text files: CR LF on Windows, LF elsewhere.
extern const char* const LINE_END;
extern const char PATH_SEPARATOR;

// A file-system path from a UTF-8 string, and back.
std::filesystem::path fsPath(const std::string& utf8);
std::string utf8Path(const std::filesystem::path& path);

// The local wall-clock time of a moment.
std::tm localTime(std::time_t moment);

// The user's home folder (HOME, or USERPROFILE on Windows), without a trailing separator.
std::string homeFolder();

// The command-line arguments after the program name, as UTF-8. On Windows they are read from the wide command line,
// since argv there is in the ANSI code page and would lose letters such as "Ä" in a folder name.
std::vector<std::string> commandLineArguments(int argc, char** argv);
// The full path of the running program's executable file; "" when the system cannot tell.
std::string executablePath();

// An argument as a shell of this system reads it back when pasted: as it is when it needs no quotes, otherwise in
// double quotes on Windows (cmd and PowerShell) and in single quotes elsewhere.
std::string shellQuoted(const std::string& argument);

// Makes a console show the UTF-8 text that the program prints (Windows); nothing elsewhere.
void useUtf8Console();

// Whether this process runs with administrator rights: on Windows its token is elevated (TokenElevation), elsewhere
// its effective user is root. Such a process can run what needs the rights directly, without asking for elevation.
bool hasAdministratorRights();

// The value of an environment variable as UTF-8; "" when it is not set.
std::string environmentVariable(const char* name);

} // namespace platform
