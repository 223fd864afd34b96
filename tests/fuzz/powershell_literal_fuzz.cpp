// powershell_literal_fuzz.cpp: the PowerShell literal of the IIS script. For any bytes the literal is one
// single-quoted token: read the way PowerShell's tokenizer reads it, it ends exactly at its last character and its
// value is the input.
#include "fuzz_support.h"

#include "iis_apps_manager.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// The length of the quote character at s[i] (0 when there is none): PowerShell takes the ASCII apostrophe and
// U+2018 to U+201B alike for a single quote.
std::size_t quoteAt(std::string_view s, std::size_t i)
{
    if (i >= s.size()) return 0;
    if (s[i] == '\'') return 1;
    if (i + 2 < s.size() && s[i] == '\xE2' && s[i + 1] == '\x80' && static_cast<unsigned char>(s[i + 2]) >= 0x98 &&
        static_cast<unsigned char>(s[i + 2]) <= 0x9B)
        return 3;
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string value(reinterpret_cast<const char*>(data), size);
    const std::string literal = iis_apps_manager::powershellLiteral(value);

    // A quote opens the token; two quote characters in a row stand for the second, a lone one ends the token.
    std::size_t pos = quoteAt(literal, 0);
    fuzz::require(pos > 0, "the literal does not begin with a quote");
    std::string read;
    for (;;) {
        fuzz::require(pos < literal.size(), "the literal never ends");
        const std::size_t quote = quoteAt(literal, pos);
        if (quote == 0) {
            read += literal[pos++];
            continue;
        }
        const std::size_t second = quoteAt(literal, pos + quote);
        if (second == 0) {
            pos += quote;
            break;
        }
        read.append(literal, pos + quote, second);
        pos += quote + second;
    }
    fuzz::require(pos == literal.size(), "PowerShell ends the literal before its last character");
    fuzz::require(read == value, "the literal's value is not the input");
    return 0;
}
