// fuzz_support.cpp: what the fuzz targets share beside the test-support library.
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace fuzz {

namespace {

// A function-local static shared by enterScratchFolder and its exit handler, which captures
// nothing and so has to find the path here. The path is first touched before atexit is called, so
// it is destroyed after the handler has run.
std::filesystem::path& scratchFolder()
{
    static std::filesystem::path folder;
    return folder;
}

} // namespace

void require(bool condition, std::string_view what)
{
    if (condition) return;
    // A string_view need not end in a zero byte, so the length goes in as the precision of %.*s.
    std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

void enterScratchFolder(const char* target)
{
    std::error_code error;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, error) || ::access(base.c_str(), W_OK) != 0)
        base = std::filesystem::temp_directory_path();
    // The process id keeps targets that run side by side apart; remove_all then clears what an
    // earlier process with the same id may have left.
    scratchFolder() = base / (std::string("tarvik_fuzz_") + target + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(scratchFolder(), error);
    // Called without an error code, this and current_path throw on failure, so no target goes on
    // in the wrong folder.
    std::filesystem::create_directories(scratchFolder());
    std::filesystem::current_path(scratchFolder());
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(scratchFolder(), ignored);
    });
}

std::size_t utf8Length(std::string_view s, std::size_t i)
{
    // Past the end this gives 0x100, which is above every byte range, so a cut-off sequence fails
    // its check without a length test: a lone C3 at the end gives 0.
    const auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0x100U; };
    const auto in = [&](std::size_t k, unsigned lo, unsigned hi) { return at(k) >= lo && at(k) <= hi; };
    const unsigned lead = at(0);
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
    // From A0, since E0 80 to E0 9F would spell a code point below U+0800 in three bytes. F0
    // begins at 90 for the same reason.
    if (lead == 0xE0) return in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
        return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    // Up to 9F, since ED A0 and above would be the surrogates U+D800 to U+DFFF.
    if (lead == 0xED) return in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF) ? 3 : 0;
    if (lead == 0xF0) return in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    if (lead >= 0xF1 && lead <= 0xF3) return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    // Up to 8F, which ends the range at U+10FFFF.
    if (lead == 0xF4) return in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    return 0;
}

bool validUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t length = utf8Length(s, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// Relies on a length from utf8Length that is not 0: any value other than 1 to 3 is read as four
// bytes. For C3 A9 it gives (3 << 6) | 0x29 = 0xE9.
char32_t codePoint(std::string_view s, std::size_t i, std::size_t length)
{
    const auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k])); };
    switch (length) {
    case 1:
        return byte(0);
    case 2:
        return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3:
        return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
        return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    }
}

std::string asUtf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t length = utf8Length(s, i);
        if (length == 0) {
            out += '?';
            ++i;
        } else {
            out.append(s.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string normalisedLineEnds(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\r') {
            out += s[i];
            continue;
        }
        out += '\n';
        // Skips the line feed of a CR LF pair, so "\r\r\n" gives two line feeds, not three.
        if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    }
    return out;
}

} // namespace fuzz
