// literal_scan.h: the text that every match of a catalogue pattern must contain, and finding many such texts in a
// file in one pass, so that a file's patterns are tried only where they can match.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace literal_scan {

inline constexpr std::size_t UNBOUNDED = static_cast<std::size_t>(-1);

// A text that every match of a pattern (matched case-insensitively, as the catalogue's always are) contains, and
// what a match can hold before it.
struct RequiredLiteral
{
    std::string text;              // ASCII; letters in lower case, matched in either case
    std::size_t before_max = 0;    // the most bytes a match can hold before the literal, or UNBOUNDED
    std::bitset<256> before_bytes; // every byte that the part of a match before the literal can hold
    bool needs_whole_text = false; // the pattern looks at the end of the text or at word boundaries
};

// The literal of the pattern that narrows its matches best; nullopt when the pattern has none this reading can be
// sure of (alternatives at the top, look-arounds, back references, options and verbs are not read).
std::optional<RequiredLiteral> requiredLiteral(std::string_view pattern);

// Where each of several literals (ASCII, lower case) occurs in a text, found in one pass (Aho-Corasick, ASCII letters
// in either case).
class LiteralSet
{
  public:
    explicit LiteralSet(const std::vector<std::string>& literals);

    // For each literal, the start of every occurrence in text (overlapping ones too), in ascending order.
    std::vector<std::vector<std::size_t>> occurrences(std::string_view text) const;

  private:
    void addLiteral(const std::string& literal, std::size_t id, std::vector<std::uint32_t>& fail_link);
    void link(std::vector<std::uint32_t>& fail_link);

    std::vector<std::size_t> lengths;
    std::uint8_t classes[256]{}; // byte -> its class (0: in no literal)
    std::size_t class_count = 1;
    std::vector<std::uint32_t> next;                // state * class_count + class -> state
    std::vector<std::vector<std::uint32_t>> ending; // state -> the literals that end there
};

} // namespace literal_scan
