// unified_diff.h: a line diff of two texts in the unified format, for previewing what an import would change.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace unified_diff {

// The unified diff of before and after (texts with "\n" line ends): the headers "--- before_name" and
// "+++ after_name", then one "@@ -l,s +l,s @@" hunk per group of changed lines with `context` unchanged lines around
// it. A last line without a line end is followed by "\ No newline at end of file". "" when the texts are equal.
// The changed lines are a shortest edit script (Myers' algorithm in linear space).
std::string unifiedDiff(std::string_view before, std::string_view after, std::string_view before_name,
                        std::string_view after_name, std::size_t context = 3);

// How a line of one side is shown: given its text without the line feed and its offset in that side's text, the text
// to show (the line itself by default).
using LineShown = std::function<std::string(std::string_view line, std::size_t offset)>;

// The same diff, computed on the texts as they are, with every line shown through shown_before or shown_after (the
// context lines through shown_before): lines that differ only where they are shown alike still appear as changed.
std::string unifiedDiff(std::string_view before, std::string_view after, std::string_view before_name,
                        std::string_view after_name, std::size_t context, const LineShown& shown_before,
                        const LineShown& shown_after);

} // namespace unified_diff
