// installer_utils.cpp: the log and the whole-file text helpers.
#include "installer_utils.h"

#include "app_data.h"
#include "platform.h"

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
    // The line feed goes before the entry, so each call starts on a line of its own whatever the
    // last one ended with; toLineEnds then gives it the system's form.
    std::string entry = "\n";
    if (log_time) entry += timeStamp();
    entry += text;
    platform::appendToFile(app_data::LOG_FILENAME, platform::toLineEnds(entry));
}

bool readTextFile(const std::string& filepath, std::string& text)
{
    text.clear();
    std::string bytes;
    // Bytes that are not valid UTF-8 count as unreadable, just like a missing file. Since text was
    // cleared first, a false return leaves no old content in it.
    if (!platform::readFileBytes(filepath, bytes) || !platform::isValidUtf8(bytes)) return false;
    text = platform::normaliseLineEnds(bytes);
    return true;
}

std::string fileNotFoundWarning(const std::string& filepath)
{
    return "WARNING: Filepath: \"" + filepath + "\" not found";
}

std::string getStringFromFile(const std::string& filepath, bool* ok)
{
    std::string text;
    const bool read = readTextFile(filepath, text);
    // A caller that passes ok can tell an empty file from a failed read; both return an empty
    // string.
    if (ok) *ok = read;
    if (!read) log(fileNotFoundWarning(filepath));
    return text;
}

void writeStringToFile(const std::string& filepath, const std::string& text)
{
    platform::replaceFileContent(filepath, platform::toLineEnds(text));
}

} // namespace installer_utils
