// platform.cpp: the system-independent half of the platform basics: UTF-8 paths and the quoting of arguments for a
// shell (platform_posix.cpp and platform_windows.cpp hold each system's half).
#include "platform.h"

#include "platform_native.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace platform {

std::filesystem::path fsPath(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Path(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string shellQuoted(const std::string& argument)
{
    // A backslash is a folder separator on Windows and an escape character in POSIX shells.
    const std::string_view punctuation = PATH_SEPARATOR == '\\' ? "_-.:/\\+=" : "_-.:/+=";
    const auto plain = [punctuation](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || std::isalnum(byte) || punctuation.find(c) != std::string_view::npos;
    };
    if (!argument.empty() && std::all_of(argument.begin(), argument.end(), plain)) return argument;
    return native::quotedForShell(argument);
}

} // namespace platform
