// installer_utils.cpp: the log and the whole-file text helpers.
#include "installer_utils.h"

#include "line_ends.h"
#include "platform.h"
#include "platform_files.h"
#include "utf8_util.h"

#include <ctime>

namespace installer_utils {

std::string timeStamp()
{
    const std::time_t now = std::time(nullptr);
    const std::tm local = platform::localTime(now);
    char buffer[64];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "[%d/%m/%Y %H:%M:%S] ", &local);
    return std::string(buffer, length);
}

void log(const std::string& log_path, const std::string& text, bool log_time)
{
    std::string entry = "\n";
    if (log_time) entry += timeStamp();
    entry += text;
    platform::appendToFile(log_path, line_ends::toLineEnds(entry));
}

platform::ReadResult readTextFile(const std::string& filepath, std::string& text)
{
    const platform::ReadResult bytes = platform::readFileBytes(filepath, text);
    if (!bytes) return bytes;
    if (line_ends::normaliseText(text)) return bytes;
    // Rare: read the bytes again to say where they stop being UTF-8 (normalising changed them).
    platform::ReadResult result{platform::ReadStatus::NotUtf8};
    if (platform::readFileBytes(filepath, text)) result.bad_offset = utf8_util::firstInvalid(text);
    text.clear();
    return result;
}

std::string unreadableFileWarning(const std::string& filepath)
{
    return "WARNING: Filepath: \"" + filepath + "\" not found";
}

void writeStringToFile(const std::string& filepath, const std::string& text)
{
    if (std::string_view(platform::LINE_END) == "\n")
        platform::replaceFileContent(filepath, text); // nothing to convert: spare a copy of a large file
    else
        platform::replaceFileContent(filepath, line_ends::toLineEnds(text));
}

} // namespace installer_utils
