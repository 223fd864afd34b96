// text_files.cpp: reading and writing whole text files.
#include "text_files.h"

#include "line_ends.h"
#include "platform.h"
#include "utf8_util.h"

#include <string_view>

namespace text_files {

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

void writeTextFile(const std::string& filepath, const std::string& text, platform::FileAccess access)
{
    if (std::string_view(platform::LINE_END) == "\n")
        platform::replaceFileContent(filepath, text, access); // nothing to convert: spare a copy of a large file
    else
        platform::replaceFileContent(filepath, line_ends::toLineEnds(text), access);
}

} // namespace text_files
