// unified_diff.h: a line diff of two texts in the unified format, for previewing what an import would change.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace unified_diff {

// The unified diff of before and after (texts with "\n" line ends): the headers "--- before_name" and
// "+++ after_name", then one "@@ -l,s +l,s @@" hunk per group of changed lines with `context` unchanged lines around
// it. A last line without a line end is followed by "\ No newline at end of file". "" when the texts are equal.
// The changed lines are a shortest edit script (Myers' algorithm in linear space).
std::string unifiedDiff(std::string_view before, std::string_view after, std::string_view before_name,
                        std::string_view after_name, std::size_t context = 3);

} // namespace unified_diff
