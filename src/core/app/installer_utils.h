// installer_utils.h: the log and the whole-file text helpers that every module uses.
#pragma once

#include "platform_files.h"

#include <string>

namespace installer_utils {

// Appends one entry to the log at log_path (log.txt of the application folder, application::Application::log): a
// line end, the time stamp "[dd/mm/YYYY HH:MM:SS] " unless log_time is false, then the text. Throws
// platform::FileError when the log cannot be opened for appending.
void log(const std::string& log_path, const std::string& text, bool log_time = true);

// The whole file as UTF-8 with every line end normalised to "\n" (a byte-order mark stays), read into a buffer that
// the caller reuses (its capacity is kept): the one text reader of the program, which also says why a read failed
// (text left empty then). application::Application::getStringFromFile logs the failure.
platform::ReadResult readTextFile(const std::string& filepath, std::string& text);
// The warning logged when filepath cannot be read, for whatever reason (its text says "not found").
std::string unreadableFileWarning(const std::string& filepath);

// Writes text as UTF-8 with the platform's line ends. The target is replaced atomically: a failed write leaves the
// old content in place and no temporary file behind. Throws platform::FileError on failure; logs nothing.
void writeStringToFile(const std::string& filepath, const std::string& text);

// The local time stamp that timed log entries begin with.
std::string timeStamp();

} // namespace installer_utils
