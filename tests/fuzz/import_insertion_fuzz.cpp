// import_insertion_fuzz.cpp: import's insertion of a value into a file's text. For a pattern of three groups, the
// result is the text with its first match replaced by group 1, the value taken literally and group 3, every other
// byte unchanged, and the insertion counts as a change exactly when the file would read back differently; the
// matches lie in order, apart and on character boundaries.
//
// Input: a byte k, then k % 12 bytes that build the pattern from the pieces below (each byte chooses a piece and the
// group it goes into, or makes group 1 or 3 optional), then the value up to a zero byte, then the file's text (made
// valid UTF-8 with line feeds only, as files read).
#include "core_seams.h"
#include "fuzz_support.h"

#include "detail/transfer_insertion.h"
#include "line_ends.h"
#include "platform.h"
#include "regex_util.h"
#include "utf8_util.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::array<const char*, 32> PIECES = {
    "a",      "b",        "=",        "\"",     ".",       ".*",      ".*?",       R"([^"]*)",
    R"(\d+)", R"(\s*)",   R"(\w+)",   "[a-c]+", "(?:a|b)", "(?:ab)?", "x{0,3}",    "\xC3\xA9",
    R"(\n)",  "$",        "^",        R"(\b)",  "(?=a)",   "(?!b)",   R"([^\n]+)", R"(\S)",
    "A",      R"(\p{L})", "\xC3\x84", ".+",     "b*",      "|",       R"(\\)",     R"(\x{e9})"};

bool isBoundary(const std::string& text, std::size_t at)
{
    return at == text.size() || !utf8_util::isContinuation(text[at]);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    // Nested quantifiers such as ([^"]*[^"]*[^"]*) backtrack for as long as the match limit lets them, which under
    // the sanitizers takes seconds per input; a lower limit gives the same "matcher gave up" in milliseconds.
    core_seams::setMatchLimit(100'000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::size_t grammar = data[0] % 12;
    if (size < 1 + grammar) return 0;
    std::array<std::string, 3> groups;
    std::array<bool, 3> optional{};
    for (std::size_t i = 0; i < grammar; ++i) {
        const std::uint8_t byte = data[1 + i];
        const unsigned choice = byte >> 5;
        if (choice >= 6) {
            optional[choice == 6 ? 0 : 2] = true;
            continue;
        }
        groups[choice % 3] += PIECES[byte % PIECES.size()];
    }
    std::string pattern;
    for (std::size_t g = 0; g < 3; ++g)
        pattern += "(" + groups[g] + ")" + (optional[g] ? "?" : "");

    const std::string rest(reinterpret_cast<const char*>(data) + 1 + grammar, size - 1 - grammar);
    const std::size_t zero = rest.find('\0');
    const std::string value = rest.substr(0, zero);
    const std::string text =
        zero == std::string::npos ? std::string() : fuzz::normalisedLineEnds(fuzz::asUtf8(rest.substr(zero + 1)));

    std::optional<regex_util::Regex> regex;
    try {
        regex.emplace(pattern);
    } catch (const regex_util::RegexError&) {
        return 0; // a combination of pieces that does not compile
    }
    std::vector<regex_util::Match> matches;
    try {
        // As import matches a file's text: valid UTF-8, so the engine does not check it again.
        matches = regex->findAll(text, regex_util::Subject::ValidUtf8);
        fuzz::require(regex->count(text, regex_util::Subject::ValidUtf8) == matches.size(),
                      "count() and findAll() disagree");
    } catch (const regex_util::RegexError&) {
        return 0; // the matcher gave up (its step limit), which import reports as a failure
    }

    std::size_t previous_end = 0;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        const regex_util::Match& m = matches[i];
        fuzz::require(m.begin <= m.end && m.end <= text.size(), "a match outside the text");
        fuzz::require(i == 0 || m.begin >= previous_end, "matches overlap or are out of order");
        // Only an empty match is followed by another at its place, and then by a longer one.
        fuzz::require(i == 0 || m.begin > matches[i - 1].begin || (matches[i - 1].end == m.begin && m.end > m.begin),
                      "two matches at one place other than an empty one and a longer one");
        fuzz::require(isBoundary(text, m.begin) && isBoundary(text, m.end), "a match splits a character");
        fuzz::require(m.groups.size() == 4, "a match without its three groups");
        for (const auto& [begin, end] : m.groups) {
            if (begin == regex_util::Match::UNSET) continue;
            fuzz::require(begin <= end && end <= text.size(), "a group outside the text");
        }
        previous_end = m.end;
    }

    if (matches.empty()) return 0;
    const regex_util::Match& first = matches.front();
    std::string out = "left over";
    transfer_insertion::insertValue(text, first, value, out);
    const auto alone = regex->firstMatch(text, 0, false, regex_util::Subject::ValidUtf8);
    fuzz::require(alone && alone->begin == first.begin && alone->end == first.end,
                  "the first of all matches is not the first match");
    const std::string expected = text.substr(0, first.begin) + std::string(first.group(text, 1)) + value +
                                 std::string(first.group(text, 3)) + text.substr(first.end);
    fuzz::require(out == expected, "the result is not group 1, the value and group 3 in place of the first match");
    fuzz::require(transfer_insertion::insertionChanges(text, first, value) !=
                      (line_ends::normaliseLineEnds(out) == text),
                  "insertionChanges disagrees with the text as it would read back");
    if (!optional[0] && !optional[2]) {
        // Three groups side by side make up the whole match: only group 2's text is replaced.
        const auto& g = first.groups;
        fuzz::require(g[1].first == first.begin && g[1].second == g[2].first && g[2].second == g[3].first &&
                          g[3].second == first.end,
                      "three groups side by side do not make up the match");
        fuzz::require(out == text.substr(0, g[2].first) + value + text.substr(g[2].second),
                      "more than group 2's text was replaced");
    }
    return 0;
}
