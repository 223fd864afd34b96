// transfer_insertion.cpp: putting a value in at the place of a match.
#include "detail/transfer_insertion.h"

#include "line_ends.h"

namespace transfer_insertion {

void insertValue(std::string_view text, const regex_util::Match& first, std::string_view value, std::string& out)
{
    out.clear();
    out.append(text.substr(0, first.begin))
        .append(first.group(text, 1))
        .append(value)
        .append(first.group(text, 3))
        .append(text.substr(first.end));
}

bool insertionChanges(std::string_view text, const regex_util::Match& first, std::string_view value)
{
    if (value.find('\r') != std::string_view::npos) {
        // A carriage return reads back as (part of) a line end: compare the file as it would read back.
        std::string replaced;
        insertValue(text, first, value, replaced);
        return line_ends::normaliseLineEnds(replaced) != text;
    }
    const std::string_view before = first.group(text, 1);
    const std::string_view after = first.group(text, 3);
    const std::string_view match = text.substr(first.begin, first.end - first.begin);
    return match.size() != before.size() + value.size() + after.size() || match.substr(0, before.size()) != before ||
           match.substr(before.size(), value.size()) != value || match.substr(before.size() + value.size()) != after;
}

} // namespace transfer_insertion
