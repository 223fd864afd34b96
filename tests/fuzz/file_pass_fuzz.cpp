// file_pass_fuzz.cpp: the file pass (each pattern tried only where its literal occurs, replacements kept apart until
// the text is built) against the plain scan of the whole text as the pairs before left it: the same matches, the
// same decisions and the same final text, for patterns with and without literals, case-insensitive ones, anchors,
// word boundaries, several lines, overlapping matches and values that make or break later matches.
//
// Input: a byte n (1 + n % 4 pairs); for each pair a byte k and k % 10 bytes that build its pattern from the pieces
// below (each byte chooses a piece and the group it goes into, or makes group 1 or 3 optional), then a byte choosing
// its value; then the file's text, each byte choosing one of the text's pieces.
#include "core_seams.h"
#include "file_pass_property.h"
#include "fuzz_support.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::array<const char*, 32> PATTERN_PIECES = {
    "key=",   "ab",       "a",          "\"",     ".",       ".*",      ".*?",       R"([^"]*)",
    R"(\d+)", R"(\s*)",   R"(\w+)",     "[a-c]+", "(?:a|b)", "(?:ab)?", "x{0,3}",    "\xC3\xA9",
    R"(\n)",  "$",        "^",          R"(\b)",  "KEY",     "ey=\"",   R"([^\n]+)", R"(\S)",
    "s",      "(?:key)+", "\xC3\xA9t=", ".+",     "b*",      "|",       "=1",        R"(\s+key)"};

constexpr std::array<const char*, 16> TEXT_PIECES = {
    "key=", "\"", "a", "b", "\n", "\xC3\xA9", "K", "\xE2\x84\xAA", "\xC5\xBF", " ", "=", "x", "1", "ey=\"", "abc", "S"};

constexpr std::array<const char*, 8> VALUES = {"", "v", "key=1", "\r", "\r\n", "\"", "ab", "\xC3\xA9t=x"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    // As in import_insertion: nested quantifiers give up sooner, in milliseconds rather than seconds.
    core_seams::setMatchLimit(100'000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::size_t at = 0;
    const auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    if (size == 0) return 0;
    const std::size_t pair_count = 1 + next() % 4;
    std::vector<file_pass_property::Pair> pairs;
    for (std::size_t p = 0; p < pair_count; ++p) {
        const std::size_t pieces = next() % 10;
        std::array<std::string, 3> groups;
        std::array<bool, 3> optional{};
        for (std::size_t i = 0; i < pieces; ++i) {
            const std::uint8_t byte = next();
            const unsigned choice = byte >> 5;
            if (choice >= 6) {
                optional[choice == 6 ? 0 : 2] = true;
                continue;
            }
            groups[choice % 3] += PATTERN_PIECES[byte % PATTERN_PIECES.size()];
        }
        std::string pattern;
        for (std::size_t g = 0; g < 3; ++g)
            pattern += "(" + groups[g] + ")" + (optional[g] ? "?" : "");
        pairs.push_back({pattern, VALUES[next() % VALUES.size()]});
    }
    std::string text;
    while (at < size)
        text += TEXT_PIECES[next() % TEXT_PIECES.size()];
    const std::string difference = file_pass_property::firstDifference(text, pairs);
    fuzz::require(difference.empty(), difference);
    return 0;
}
