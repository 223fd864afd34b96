// file_pass.h: one product file matched for all its patterns in one pass, and changed by them in order. Every pattern
// sees the file as the changes before it left it, with exactly the matches that a scan of that whole text would
// give; the new text is built once, when asked for.
#pragma once

#include "literal_scan.h"
#include "regex_util.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace file_pass {

class FilePass
{
  public:
    // text: the file as read (valid UTF-8, "\n" line ends); patterns: those that will be asked for on it, so that
    // one search finds where each of them can match. Others may be asked for too; they are scanned whole.
    FilePass(std::string text, const std::vector<const regex_util::Regex*>& patterns);

    // Every non-overlapping match of regex, left to right, in the text as the changes so far left it, as
    // regex_util::Regex::findAll gives them for that whole text. Positions and groups refer to base(), which this
    // call may rebuild; with `whole`, base() is the whole current text afterwards (for a value that holds a carriage
    // return, whose effect on the line ends reaches the text around it). Throws regex_util::RegexError when the
    // matcher gives up.
    std::vector<regex_util::Match> matches(const regex_util::Regex& regex, bool whole = false);

    // The text the positions of the last matches() refer to. Outside the places replaced since, it is the current text.
    const std::string& base() const { return text; }

    // Where a position of base() stands in the current text (outside the places replaced since).
    std::size_t currentPosition(std::size_t base_position) const;

    // Replaces a match of the last matches() call, as a whole, by its group 1, the value as it is and its group 3.
    // A carriage return in the new text turns into a line end when the file is next read (before the next matches()).
    void replace(const regex_util::Match& match, std::string_view value);

    // Whether any replace() was made.
    bool changed() const { return replaced; }

    // The current text, built once from the text and the replacements; the pass is spent afterwards.
    std::string take();

  private:
    struct Hole
    {
        std::size_t begin; // in `text`
        std::size_t end;
        std::string with;
    };
    struct Prefilter
    {
        literal_scan::RequiredLiteral literal;
        std::size_t id; // into `found`
    };

    std::string build() const;
    void rebase();
    void findLiterals();
    bool literalInReplacements(const std::string& literal) const;
    std::optional<std::size_t> earliestStart(const literal_scan::RequiredLiteral& literal, std::size_t at,
                                             std::size_t from, std::size_t stretch_begin, bool replaced_before) const;
    std::optional<std::vector<regex_util::Match>> scan(const regex_util::Regex& regex, const Prefilter& filter) const;

    std::string text;
    std::vector<Hole> holes; // sorted, apart, each inside what text held outside the others
    bool replaced = false;
    bool line_ends_pending = false; // a replacement holds a carriage return
    std::unordered_map<const regex_util::Regex*, Prefilter> filters;
    std::vector<std::string> literals;
    std::vector<std::vector<std::size_t>> found; // by literal id: where it occurs in `text`
    bool found_stale = true;
};

} // namespace file_pass
