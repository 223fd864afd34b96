// list_literal_fuzz.cpp: the list literals of the log. The literal of any byte strings is valid UTF-8 that only
// holds printing characters and the ASCII space, each item is quoted as the log's rule says, and decoding it back
// gives the items.
#include "fuzz_support.h"

#include "text_util.h"
#include "utf8_util.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// Reads without moving the caller's position; decodeItem advances it once the digits are known to
// be good. Eight digits, the longest escape, just fill the 32 bits of the value.
std::optional<char32_t> hexDigits(std::string_view literal, std::size_t at, std::size_t count)
{
    if (at + count > literal.size()) return std::nullopt;
    char32_t value = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const char c = literal[at + k];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0) return std::nullopt; // the log writes lower-case digits only
        value = value * 16 + static_cast<char32_t>(digit);
    }
    return value;
}

// Reads one quoted item at literal[pos], advancing pos past its closing quote.
std::string decodeItem(std::string_view literal, std::size_t& pos)
{
    // The opening quote is remembered, since the same character has to close the item; the other
    // kind of quote is plain content.
    fuzz::require(pos < literal.size() && (literal[pos] == '\'' || literal[pos] == '"'), "an item without a quote");
    const char quote = literal[pos++];
    std::string item;
    for (;;) {
        fuzz::require(pos < literal.size(), "an item without its closing quote");
        const char c = literal[pos++];
        if (c == quote) break;
        if (c != '\\') {
            item += c;
            continue;
        }
        fuzz::require(pos < literal.size(), "a backslash at the end");
        const char kind = literal[pos++];
        // Accepts an escaped quote only when it is the enclosing one. A \' between double quotes
        // falls through to the last branch and fails as an unknown escape.
        if (kind == '\\' || kind == quote) {
            item += kind;
        } else if (kind == 't') {
            item += '\t';
        } else if (kind == 'n') {
            item += '\n';
        } else if (kind == 'r') {
            item += '\r';
        } else {
            const std::size_t digits = kind == 'x' ? 2 : kind == 'u' ? 4 : kind == 'U' ? 8 : 0;
            fuzz::require(digits != 0, "an unknown escape");
            const auto value = hexDigits(literal, pos, digits);
            fuzz::require(value.has_value(), "an escape without its hexadecimal digits");
            pos += digits;
            const char32_t c32 = *value;
            fuzz::require(kind == 'x' || c32 >= (kind == 'u' ? 0x100U : 0x10000U), "an escape longer than needed");
            if (c32 >= 0xDC80 && c32 <= 0xDCFF) {
                item += static_cast<char>(c32 - 0xDC00); // a byte that is not UTF-8
            } else {
                fuzz::require(c32 <= 0x10FFFF && (c32 < 0xD800 || c32 > 0xDFFF), "an escape of no character");
                // Escapes are for characters that do not print, so an escaped letter or blank
                // fails here even though it would decode to the right item.
                fuzz::require(!text_util::isPrintable(c32) && c32 != ' ', "a printing character escaped");
                utf8_util::append(item, c32);
            }
        }
    }
    return item;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    std::vector<std::string> items;
    // Stops at 16 items, so part of a long input may stay unused. Empty input gives an empty list,
    // which is tested too.
    while (provider.remaining_bytes() > 0 && items.size() < 16)
        items.push_back(provider.ConsumeRandomLengthString());

    const std::string literal = text_util::listLiteral(items);
    // Must come before the loop below: on invalid bytes utf8Length gives 0, and the loop would
    // never advance.
    fuzz::require(fuzz::validUtf8(literal), "the literal is not valid UTF-8");
    for (std::size_t i = 0; i < literal.size();) {
        const std::size_t length = fuzz::utf8Length(literal, i);
        const char32_t c = fuzz::codePoint(literal, i, length);
        fuzz::require(c == ' ' || text_util::isPrintable(c), "the literal holds a character that does not print");
        i += length;
    }

    std::size_t pos = 0;
    // The check also moves pos past the bracket; the empty test comes first so that nothing is
    // read from an empty literal.
    fuzz::require(!literal.empty() && literal[pos++] == '[', "the literal does not begin with [");
    std::vector<std::string> decoded;
    // A ] inside an item does not end the loop, because decodeItem consumes everything up to the
    // closing quote.
    while (pos < literal.size() && literal[pos] != ']') {
        if (!decoded.empty()) {
            // A blank or comma too few makes the comparison unequal, even at the end of the
            // literal. A separator with no item after it fails in decodeItem, which then finds no
            // quote.
            fuzz::require(literal.compare(pos, 2, ", ") == 0, "items not separated by a comma and a blank");
            pos += 2;
        }
        const char quote = literal[pos];
        decoded.push_back(decodeItem(literal, pos));
        const std::string& item = decoded.back();
        // Double quotes are due only when the item holds an apostrophe and no double quote: it's
        // is written "it's", while an item with both kinds stays in single quotes with its
        // apostrophe escaped.
        const bool double_quoted = item.find('\'') != std::string::npos && item.find('"') == std::string::npos;
        fuzz::require(quote == (double_quoted ? '"' : '\''), "the item is not between the quotes the rule chooses");
    }
    // The position is compared first, so literal[pos] is read only when it is the last character;
    // text after the bracket fails as well.
    fuzz::require(pos + 1 == literal.size() && literal[pos] == ']', "the literal does not end with ]");
    // Compares bytes, so items that are not valid UTF-8 have to survive the round trip too.
    fuzz::require(decoded == items, "the literal does not decode to its items");
    return 0;
}
