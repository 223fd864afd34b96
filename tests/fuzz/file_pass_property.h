// file_pass_property.h: the property that the file pass keeps, shared by its fuzz target and its unit table: a run of
// pairs (pattern, value) on a file, through the pass, gives every pair exactly the matches, the decision whether the
// value changes the file and the final text that matching each pair on the whole text as the pairs before left it
// gives (each first match replaced by group 1, the value and group 3, the line ends normalised before the next pair).
#pragma once

#include "detail/file_pass.h"
#include "detail/transfer_insertion.h"
#include "line_ends.h"
#include "regex_util.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace file_pass_property {

struct Pair
{
    std::string pattern;
    std::string value;
};

// "" when the pass and the plain way agree, else what differs first. Pairs whose pattern does not compile are left
// out; once the matcher gives up on a pair (its step limit) nothing more is compared.
inline std::string firstDifference(const std::string& text, const std::vector<Pair>& pairs)
{
    std::vector<std::unique_ptr<regex_util::Regex>> compiled;
    std::vector<const std::string*> values;
    for (const Pair& pair : pairs) {
        try {
            compiled.push_back(std::make_unique<regex_util::Regex>(pair.pattern));
            values.push_back(&pair.value);
        } catch (const regex_util::RegexError&) {
        }
    }
    std::vector<const regex_util::Regex*> patterns;
    for (const auto& regex : compiled)
        patterns.push_back(regex.get());
    file_pass::FilePass pass(text, patterns);
    std::string plain = text; // the file as it reads back
    std::string after = text; // the file as the last pair left it
    for (std::size_t i = 0; i < compiled.size(); ++i) {
        const regex_util::Regex& regex = *compiled[i];
        const std::string& value = *values[i];
        const std::string name = "pair " + std::to_string(i) + " '" + regex.pattern() + "': ";
        std::vector<regex_util::Match> fast;
        std::vector<regex_util::Match> slow;
        try {
            slow = regex.findAll(plain, regex_util::Subject::ValidUtf8);
            fast = pass.matches(regex, value.find('\r') != std::string::npos);
        } catch (const regex_util::RegexError&) {
            return "";
        }
        if (fast.size() != slow.size())
            return name + std::to_string(fast.size()) + " matches instead of " + std::to_string(slow.size());
        const std::string& base = pass.base();
        for (std::size_t m = 0; m < fast.size(); ++m) {
            const regex_util::Match& a = fast[m];
            const regex_util::Match& b = slow[m];
            if (pass.currentPosition(a.begin) != b.begin || a.end - a.begin != b.end - b.begin ||
                a.groups.size() != b.groups.size())
                return name + "match " + std::to_string(m) + " at " + std::to_string(pass.currentPosition(a.begin)) +
                       " instead of " + std::to_string(b.begin);
            for (std::size_t g = 0; g < a.groups.size(); ++g) {
                const bool a_set = a.groups[g].first != regex_util::Match::UNSET;
                const bool b_set = b.groups[g].first != regex_util::Match::UNSET;
                if (a_set != b_set || (a_set && (a.groups[g].first - a.begin != b.groups[g].first - b.begin ||
                                                 a.group(base, g) != b.group(plain, g))))
                    return name + "match " + std::to_string(m) + " group " + std::to_string(g) + " differs";
            }
        }
        if (fast.empty()) {
            after = plain;
            continue;
        }
        const bool changes = transfer_insertion::insertionChanges(base, fast.front(), value);
        if (changes != transfer_insertion::insertionChanges(plain, slow.front(), value))
            return name + "the change is decided differently";
        if (changes) {
            pass.replace(fast.front(), value);
            transfer_insertion::insertValue(plain, slow.front(), value, after);
            plain = line_ends::normaliseLineEnds(after);
        } else {
            after = plain;
        }
    }
    if (pass.take() != after) return "the texts built differ";
    return "";
}

} // namespace file_pass_property
