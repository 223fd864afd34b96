// file_pass.cpp: a file's patterns tried only where their literals occur, and its replacements kept apart from the
// text until it is built.
//
// A pattern with a required literal (literal_scan) can only match where the literal occurs; the part of a match
// before the literal is bounded in length, or made only of certain bytes, so each occurrence gives the few places
// where a match can start, and one search from there with an offset limit finds the match or shows there is none.
// The replacements stay apart as holes in the text: a pattern is matched on the unchanged stretch between them, as a
// piece that reports when it would need to look beyond its end; only then, or where a replacement holds the literal,
// is the text rebuilt with the replacements and searched anew.
#include "detail/file_pass.h"

#include "line_ends.h"
#include "utf8_util.h"

#include <algorithm>
#include <iterator>

namespace file_pass {
namespace {

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool containsIgnoringCase(std::string_view text, std::string_view literal)
{
    if (literal.size() > text.size()) return false;
    for (std::size_t at = 0; at + literal.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < literal.size() && lowerAscii(text[at + i]) == literal[i])
            ++i;
        if (i == literal.size()) return true;
    }
    return false;
}

std::size_t characterStart(std::string_view text, std::size_t at)
{
    while (at > 0 && utf8_util::isContinuation(text[at]))
        --at;
    return at;
}

void shift(regex_util::Match& match, std::size_t by)
{
    match.begin += by;
    match.end += by;
    for (auto& [begin, end] : match.groups) {
        if (begin == regex_util::Match::UNSET) continue;
        begin += by;
        end += by;
    }
}

} // namespace

FilePass::FilePass(std::string file_text, const std::vector<const regex_util::Regex*>& patterns)
    : text(std::move(file_text))
{
    for (const regex_util::Regex* regex : patterns) {
        if (!regex || filters.contains(regex)) continue;
        std::optional<literal_scan::RequiredLiteral> literal = literal_scan::requiredLiteral(regex->pattern());
        if (!literal) continue;
        const auto known = std::find(literals.begin(), literals.end(), literal->text);
        const auto id = static_cast<std::size_t>(known - literals.begin());
        if (known == literals.end()) literals.push_back(literal->text);
        filters.emplace(regex, Prefilter{std::move(*literal), id});
    }
}

std::vector<regex_util::Match> FilePass::matches(const regex_util::Regex& regex, bool whole)
{
    if (line_ends_pending || (whole && !holes.empty())) rebase();
    const auto filter = filters.find(&regex);
    const bool prefiltered =
        filter != filters.end() && (holes.empty() || (!filter->second.literal.needs_whole_text &&
                                                      !literalInReplacements(filter->second.literal.text)));
    if (!prefiltered) {
        if (!holes.empty()) rebase();
        return regex.findAll(text, regex_util::Subject::ValidUtf8);
    }
    if (found_stale) findLiterals();
    if (auto result = scan(regex, filter->second)) return std::move(*result);
    // A match may reach into a replacement: search the text as the replacements left it.
    rebase();
    findLiterals();
    return scan(regex, filter->second).value();
}

void FilePass::replace(const regex_util::Match& match, std::string_view value)
{
    std::string with;
    with.append(match.group(text, 1)).append(value).append(match.group(text, 3));
    line_ends_pending = line_ends_pending || with.find('\r') != std::string::npos;
    const auto at = std::upper_bound(holes.begin(), holes.end(), match.begin,
                                     [](std::size_t begin, const Hole& hole) { return begin < hole.begin; });
    holes.insert(at, Hole{match.begin, match.end, std::move(with)});
    replaced = true;
}

std::size_t FilePass::currentPosition(std::size_t base_position) const
{
    std::size_t position = base_position;
    for (const Hole& hole : holes) {
        if (hole.end > base_position) break;
        position = position - (hole.end - hole.begin) + hole.with.size();
    }
    return position;
}

std::string FilePass::take()
{
    if (!holes.empty()) return build();
    return std::move(text);
}

std::string FilePass::build() const
{
    std::size_t size = text.size();
    for (const Hole& hole : holes)
        size = size - (hole.end - hole.begin) + hole.with.size();
    std::string built;
    built.reserve(size);
    std::size_t from = 0;
    for (const Hole& hole : holes) {
        built.append(text, from, hole.begin - from).append(hole.with);
        from = hole.end;
    }
    built.append(std::string_view(text).substr(from));
    return built;
}

// The text as the replacements left it, and as it reads back from the file: its line ends normalised.
void FilePass::rebase()
{
    if (!holes.empty()) text = build();
    if (line_ends_pending && text.find('\r') != std::string::npos) text = line_ends::normaliseLineEnds(text);
    holes.clear();
    line_ends_pending = false;
    found_stale = true;
}

void FilePass::findLiterals()
{
    found = literal_scan::LiteralSet(literals).occurrences(text);
    found_stale = false;
}

// Whether the literal may occur in the current text where a replacement put new text, or across its edges.
bool FilePass::literalInReplacements(const std::string& literal) const
{
    const std::size_t context = literal.size() - 1;
    for (std::size_t i = 0; i < holes.size(); ++i) {
        const std::size_t left_end = i == 0 ? 0 : holes[i - 1].end;
        const std::size_t right_end = i + 1 == holes.size() ? text.size() : holes[i + 1].begin;
        const Hole& hole = holes[i];
        // Too close to the next replacement to tell from the unchanged text alone.
        if ((hole.begin - left_end < context && i > 0) || (right_end - hole.end < context && i + 1 < holes.size()))
            return true;
        const std::size_t left = std::min(context, hole.begin - left_end);
        const std::size_t right = std::min(context, right_end - hole.end);
        std::string around = text.substr(hole.begin - left, left);
        around.append(hole.with).append(text, hole.end, right);
        if (containsIgnoringCase(around, literal)) return true;
    }
    return false;
}

// The earliest place where a match that holds the literal's occurrence at `at` (or a later one) can start, given that
// none starts before `from`, within the unchanged stretch that begins at stretch_begin; nullopt when it may start
// before the stretch, in or before a replacement.
std::optional<std::size_t> FilePass::earliestStart(const literal_scan::RequiredLiteral& literal, std::size_t at,
                                                   std::size_t from, std::size_t stretch_begin,
                                                   bool replaced_before) const
{
    std::size_t low = from;
    if (literal.before_max != literal_scan::UNBOUNDED && at > literal.before_max)
        low = std::max(low, at - literal.before_max);
    std::size_t start = at;
    const std::size_t floor = std::max(low, stretch_begin);
    while (start > floor && literal.before_bytes.test(static_cast<unsigned char>(text[start - 1])))
        --start;
    if (start == stretch_begin && replaced_before) return std::nullopt;
    while (start < at && utf8_util::isContinuation(text[start]))
        ++start;
    return start;
}

std::optional<std::vector<regex_util::Match>> FilePass::scan(const regex_util::Regex& regex,
                                                             const Prefilter& filter) const
{
    const std::size_t length = filter.literal.text.size();
    std::vector<regex_util::Match> result;
    std::size_t from = 0; // every match that starts before `from` is in result
    for (const std::size_t at : found[filter.id]) {
        if (at < from) continue;
        const auto next = std::upper_bound(holes.begin(), holes.end(), at,
                                           [](std::size_t position, const Hole& hole) { return position < hole.end; });
        if (next != holes.end() && next->begin < at + length) continue; // replaced: no longer in the text
        const std::size_t stretch_begin = next == holes.begin() ? 0 : std::prev(next)->end;
        const std::size_t stretch_end = next == holes.end() ? text.size() : next->begin;
        const std::optional<std::size_t> start =
            earliestStart(filter.literal, at, from, stretch_begin, next != holes.begin());
        if (!start) return std::nullopt;
        // The unchanged stretch, from the character before it (so that no anchor takes its start for the text's).
        const std::size_t piece_begin = stretch_begin == 0 ? 0 : characterStart(text, stretch_begin - 1);
        const std::string_view piece(text.data() + piece_begin, stretch_end - piece_begin);
        regex_util::Match match;
        // A replacement after the stretch (even an insertion at its very end) continues it in the current text.
        const auto found_here =
            regex.searchStartingBy(piece, *start - piece_begin, at - piece_begin, next != holes.end(), match);
        if (found_here == regex_util::Regex::Found::NeedsMore) return std::nullopt;
        if (found_here == regex_util::Regex::Found::None) {
            from = at + 1;
            continue;
        }
        shift(match, piece_begin);
        from = match.end;
        result.push_back(std::move(match));
    }
    return result;
}

} // namespace file_pass
