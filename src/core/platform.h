// platform.h: what differs between Windows and the other systems (line end, home folder, paths, file replacing,
// starting programs).
#pragma once

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The line end written for every "\n" of text files: CR LF on Windows, LF elsewhere.
extern const char* const LINE_END;
extern const char PATH_SEPARATOR;

// "\n" -> line_end (pure, so tests can check both platforms' forms).
std::string toLineEnds(std::string_view text, std::string_view line_end = LINE_END);
// CR LF and a lone CR each become "\n".
std::string normaliseLineEnds(std::string_view text);
bool isValidUtf8(std::string_view text);
// Both at once, in place, for whole files: false (text then unspecified) when text is not valid UTF-8, otherwise
// its line ends normalised as normaliseLineEnds does.
bool normaliseText(std::string& text);

// A file-system path from a UTF-8 string, and back.
std::filesystem::path fsPath(const std::string& utf8);
std::string utf8Path(const std::filesystem::path& path);

// The local wall-clock time of a moment.
std::tm localTime(std::time_t moment);

// The user's home folder (HOME, or USERPROFILE on Windows), without a trailing separator.
std::string homeFolder();

// Reads the whole file as bytes; false on failure (missing, a folder, no permission).
bool readFileBytes(const std::string& path, std::string& bytes);

// Writes bytes to path without ever leaving a half-written file: a temporary file in the same folder is written,
// flushed and then moved over the target, keeping the target's permissions. Falls back to writing in place when the
// folder does not allow new files but the target is writable. Throws installer_utils::FileError.
void replaceFileContent(const std::string& path, std::string_view bytes);

// Creates path only if it does not exist yet and writes bytes to it. Returns false when the file exists already;
// throws installer_utils::FileError for any other failure.
bool createNewFile(const std::string& path, std::string_view bytes);

// Appends bytes to path, creating it when missing. Throws installer_utils::FileError.
void appendToFile(const std::string& path, std::string_view bytes);

// The command-line arguments after the program name, as UTF-8. On Windows they are read from the wide command line,
// since argv there is in the ANSI code page and would lose letters such as "Ä" in a folder name.
std::vector<std::string> commandLineArguments(int argc, char** argv);
// Makes a console show the UTF-8 text that the program prints (Windows); nothing elsewhere.
void useUtf8Console();

// The value of an environment variable as UTF-8; "" when it is not set.
std::string environmentVariable(const char* name);

// The system half of process_util::runProcess (see there): starts the program with the arguments, its standard
// input empty, drains and discards its standard output and standard error, waits and returns its exit code (on
// POSIX a program ended by a signal gives 128 plus the signal's number). Throws process_util::ProcessError.
int runProgram(const std::string& program, const std::vector<std::string>& arguments);

namespace testing {
// A seam for tests: when set, every low-level write of file content goes through it and may fail by returning
// fewer bytes than asked (as a full disk does). Reset with nullptr.
using WriteHook = std::function<std::size_t(std::size_t requested)>;
void setWriteHook(WriteHook hook);
// Sets (or, with nullptr, removes) an environment variable of this process, so that tests can change the PATH in
// which programs are looked up.
void setEnvironmentVariable(const char* name, const char* value);
} // namespace testing

} // namespace platform
