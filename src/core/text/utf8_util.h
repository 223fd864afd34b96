// utf8_util.h: one UTF-8 sequence decoded and checked, for the core's text checks and its reading of files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace utf8_util {

struct Sequence
{
    char32_t code_point = 0;
    std::size_t length = 0; // 0: the bytes there are no well-formed sequence
};

// Whether the byte continues a sequence (10xxxxxx) rather than beginning one.
constexpr bool isContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The offset after the character that begins at text[at]: past its continuation bytes, at most to the end.
inline std::size_t nextCharacter(std::string_view text, std::size_t at)
{
    ++at;
    while (at < text.size() && isContinuation(text[at]))
        ++at;
    return at;
}

// The characters of the text: its bytes that are not continuation bytes.
inline std::size_t characterCount(std::string_view text)
{
    std::size_t count = 0;
    for (const char byte : text)
        count += isContinuation(byte) ? 0 : 1;
    return count;
}

// The sequence at text[at] (at < text.size()): one byte below 0x80, or two to four bytes as UTF-8 allows them (no
// overlong forms, no surrogates, nothing past U+10FFFF).
inline Sequence decode(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t cp = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return {};
    }
    if (at + length > text.size()) return {};
    for (std::size_t k = 1; k < length; ++k) {
        if (!isContinuation(text[at + k])) return {};
        cp = (cp << 6) | (byte(at + k) & 0x3F);
    }
    static constexpr char32_t MINIMUM[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < MINIMUM[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    return {cp, length};
}

// The offset of the first byte that does not begin a well-formed sequence; npos when the whole text is UTF-8.
inline std::size_t firstInvalid(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = decode(text, i).length;
        if (length == 0) return i;
        i += length;
    }
    return std::string_view::npos;
}

// Appends the UTF-8 form of c (at most U+10FFFF).
inline void append(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace utf8_util
