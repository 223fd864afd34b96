// text_util.cpp: UTF-8 trimming and XML character checks.
#include "text_util.h"

#include "regex_util.h"
#include "utf8_util.h"

#include <cstdint>
#include <optional>

namespace text_util {
namespace {

// Decodes the code point at text[pos]; nullopt on malformed UTF-8. Advances pos.
std::optional<char32_t> decode(std::string_view text, std::size_t& pos)
{
    const utf8_util::Sequence sequence = utf8_util::decode(text, pos);
    if (sequence.length == 0) return std::nullopt;
    pos += sequence.length;
    return sequence.code_point;
}

bool isWhitespace(char32_t c)
{
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x1F:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// A backslash, then x and two, u and four or U and eight lower-case hexadecimal digits, the shortest that fits.
void appendEscape(std::string& out, char32_t c)
{
    static constexpr char HEX_DIGITS[] = "0123456789abcdef";
    int width = 8;
    out += '\\';
    if (c < 0x100) {
        out += 'x';
        width = 2;
    } else if (c < 0x10000) {
        out += 'u';
        width = 4;
    } else {
        out += 'U';
    }
    for (int shift = (width - 1) * 4; shift >= 0; shift -= 4)
        out += HEX_DIGITS[(c >> shift) & 0xF];
}

} // namespace

bool isPrintable(char32_t c)
{
    if (c < 0x80) return c >= 0x20 && c != 0x7F;
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    // The regular-expression engine carries the Unicode character database; ask it for the categories.
    static const regex_util::Regex NOT_PRINTING(R"(^[\p{Cc}\p{Cf}\p{Cs}\p{Co}\p{Cn}\p{Zl}\p{Zp}\p{Zs}])");
    std::string character;
    utf8_util::append(character, c);
    return !NOT_PRINTING.firstMatch(character, 0, false, regex_util::Subject::ValidUtf8);
}

namespace {

// Appends text with its characters that do not print as escapes. With a quote character, a backslash and that
// quote get a backslash too (a literal); without one (0), both stay as they are.
void appendShown(std::string& out, std::string_view text, char quote)
{
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const auto cp = decode(text, pos);
        if (!cp) {
            // Not UTF-8 at all: the stray byte is shown as the lone surrogate U+DC80 to U+DCFF that stands for it
            // (as Python's surrogateescape does), which no character of the text can be taken for.
            appendEscape(out, 0xDC00 + static_cast<unsigned char>(text[start]));
            pos = start + 1;
            continue;
        }
        const char32_t c = *cp;
        if (quote != 0 && (c == '\\' || c == static_cast<char32_t>(quote))) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (isPrintable(c)) {
            out.append(text.substr(start, pos - start));
        } else {
            appendEscape(out, c);
        }
    }
}

} // namespace

std::string quoteLiteral(std::string_view text)
{
    const bool double_quotes = text.find('\'') != std::string_view::npos && text.find('"') == std::string_view::npos;
    const char quote = double_quotes ? '"' : '\'';
    std::string out(1, quote);
    out.reserve(text.size() + 2);
    appendShown(out, text, quote);
    out += quote;
    return out;
}

std::string showUnprintable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    appendShown(out, text, 0);
    return out;
}

std::string listLiteral(const std::vector<std::string>& items)
{
    std::vector<std::string> literals;
    literals.reserve(items.size());
    for (const std::string& item : items)
        literals.push_back(quoteLiteral(item));
    return "[" + join(literals) + "]";
}

std::string join(const std::vector<std::string>& items, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += separator;
        out += items[i];
    }
    return out;
}

std::string trimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::string trimWhitespace(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = 0; // one past the last non-white character
    bool seen = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const auto cp = decode(text, pos);
        if (!cp) pos = start + 1; // a stray byte is not white space
        if (cp && isWhitespace(*cp)) continue;
        if (!seen) begin = start;
        seen = true;
        end = pos;
    }
    return seen ? std::string(text.substr(begin, end - begin)) : std::string();
}

bool isXmlText(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        const auto cp = decode(text, pos);
        if (!cp) return false;
        const char32_t c = *cp;
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                             (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (!allowed) return false;
    }
    return true;
}

std::string plural(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace text_util
