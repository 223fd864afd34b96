// regex_util.h: the catalogue's regular expressions (Perl syntax, case-insensitive, UTF-8) compiled and matched.
#pragma once

#include "platform_error.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace regex_util {

// A pattern that does not compile, or a match that the engine had to give up (match or depth limit, bad UTF-8).
// The message names the pattern and the reason.
struct RegexError : platform::Error
{
    using platform::Error::Error;
};

// One match: the whole match and every group as byte ranges of the subject.
struct Match
{
    static constexpr std::size_t UNSET = static_cast<std::size_t>(-1);
    std::size_t begin = 0;
    std::size_t end = 0;
    std::vector<std::pair<std::size_t, std::size_t>> groups; // index 0 is the whole match

    // The text of group i; "" when the group did not take part or the pattern has no such group.
    std::string_view group(std::string_view subject, std::size_t i) const;
};

// Whether the caller guarantees that the subject is valid UTF-8 (texts read by getStringFromFile are), so that
// the engine may skip its own check.
enum class Subject { Unchecked, ValidUtf8 };

// A compiled pattern: always case-insensitive, UTF-8 with Unicode properties, line feed as the only line end
// (so the dot stops at "\n" and "$" matches only at the end or before a final "\n"), JIT-compiled where the
// platform allows. Move-only; matching is safe from several threads at once.
class Regex
{
  public:
    // Throws RegexError: "invalid regular expression '<pattern>' at offset <n>: <reason>".
    explicit Regex(std::string pattern);
    ~Regex();
    Regex(Regex&& other) noexcept;
    Regex& operator=(Regex&& other) noexcept;
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    const std::string& pattern() const { return source; }
    std::size_t captureCount() const;

    // The first match at or after offset (anchored there when `anchored`); nullopt when there is none.
    std::optional<Match> firstMatch(std::string_view subject, std::size_t offset = 0, bool anchored = false,
                                    Subject check = Subject::Unchecked) const;
    // Every non-overlapping match, left to right. After an empty match the search is retried at the same place
    // for a non-empty match, and otherwise goes on one whole character further.
    std::vector<Match> findAll(std::string_view subject, Subject check = Subject::Unchecked) const;
    std::size_t count(std::string_view subject, Subject check = Subject::Unchecked) const;

    // What a search in a piece of a longer text found.
    enum class Found { Match, None, NeedsMore };
    // The leftmost match that starts at or after offset and no later than last_start, in a subject of valid UTF-8
    // (offset and last_start at character boundaries). With `piece`, the subject is cut out of a longer text that goes
    // on after it: a search that would look past the subject's end gives NeedsMore rather than a result that the
    // rest of the text could change.
    Found searchStartingBy(std::string_view subject, std::size_t offset, std::size_t last_start, bool piece,
                           Match& match) const;

  private:
    struct Code;
    std::string source;
    std::unique_ptr<Code> code;
};

// Patterns compiled once each, when first asked for, for the length of one run (an export, an import, a check). A
// pattern that does not compile throws its RegexError again each time it is asked for, without compiling it again.
class PatternCache
{
  public:
    const Regex& get(const std::string& pattern);

  private:
    std::unordered_map<std::string, std::variant<Regex, std::string>> compiled;
};

// The most backtracking steps one match may take before it fails with a RegexError (PCRE2's own default).
inline constexpr std::uint32_t MATCH_LIMIT = 10'000'000;

} // namespace regex_util
