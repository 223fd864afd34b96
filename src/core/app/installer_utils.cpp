// installer_utils.cpp: the log and the whole-file text helpers.
#include "installer_utils.h"

#include "line_ends.h"
#include "platform.h"
#include "platform_files.h"
#include "text_files.h"
#include "utf8_util.h"

#include <ctime>

namespace installer_utils {

std::string timeStamp()
{
    const std::time_t now = std::time(nullptr);
    const std::tm local = platform::localTime(now);
    // The stamp takes 22 characters, so it fits the buffer. strftime returns the count written
    // without the terminator, and 0 if the text did not fit, which would make the stamp "".
    char buffer[64];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "[%d/%m/%Y %H:%M:%S] ", &local);
    return std::string(buffer, length);
}

void log(const std::string& log_path, const std::string& text, bool log_time)
{
    std::string entry = "\n";
    if (log_time) entry += timeStamp();
    entry += text;
    // The conversion runs over the finished entry, so line breaks inside text become the
    // platform's too. The entry ends without a line end; the next one supplies it.
    platform::appendToFile(log_path, line_ends::toLineEnds(entry));
}

platform::ReadResult readTextFile(const std::string& filepath, std::string& text)
{
    return text_files::readTextFile(filepath, text);
}

std::string unreadableFileWarning(const std::string& filepath)
{
    return "WARNING: Filepath: \"" + filepath + "\" not found";
}

void writeStringToFile(const std::string& filepath, const std::string& text)
{
    text_files::writeTextFile(filepath, text);
}

} // namespace installer_utils
