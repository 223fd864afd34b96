// installer_utils.cpp: the log and the whole-file text helpers.
#include "installer_utils.h"

#include "app_data.h"
#include "line_ends.h"
#include "platform.h"
#include "platform_files.h"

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

void log(const std::string& text, bool log_time)
{
    std::string entry = "\n";
    if (log_time) entry += timeStamp();
    entry += text;
    platform::appendToFile(app_data::LOG_FILENAME, line_ends::toLineEnds(entry));
}

bool readTextFile(const std::string& filepath, std::string& text)
{
    if (!platform::readFileBytes(filepath, text) || !line_ends::normaliseText(text)) {
        text.clear();
        return false;
    }
    return true;
}

std::string fileNotFoundWarning(const std::string& filepath)
{
    return "WARNING: Filepath: \"" + filepath + "\" not found";
}

bool getStringFromFile(const std::string& filepath, std::string& text)
{
    const bool read = readTextFile(filepath, text);
    if (!read) log(fileNotFoundWarning(filepath));
    return read;
}

std::string getStringFromFile(const std::string& filepath, bool* ok)
{
    std::string text;
    const bool read = getStringFromFile(filepath, text);
    if (ok) *ok = read;
    return text;
}

void writeStringToFile(const std::string& filepath, const std::string& text)
{
    if (std::string_view(platform::LINE_END) == "\n")
        platform::replaceFileContent(filepath, text); // nothing to convert: spare a copy of a large file
    else
        platform::replaceFileContent(filepath, line_ends::toLineEnds(text));
}

} // namespace installer_utils
