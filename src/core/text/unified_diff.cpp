// unified_diff.cpp: a shortest line diff (Myers' algorithm, linear space) written in the unified format.
#include "unified_diff.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace unified_diff {
namespace {

using Index = std::ptrdiff_t;

// The lines of a text, each with its "\n", so that a last line without one differs from the same line with one.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, stop - start));
        start = stop;
    }
    return lines;
}

// Numbers lines, equal lines alike, each new line the next number. An open-addressing table of the numbers with
// their hashes, sized once for all the lines: a dry run numbers the hundreds of thousands of lines of a large file
// twice, and a table of nodes spent most of that time allocating and chasing them.
class LineNumbers
{
  public:
    explicit LineNumbers(std::size_t lines)
    {
        std::size_t size = 16;
        while (size < 2 * lines)
            size *= 2;
        m_slots.assign(size, Slot{});
        m_lines.reserve(lines);
    }

    std::vector<std::uint32_t> of(const std::vector<std::string_view>& lines)
    {
        std::vector<std::uint32_t> result;
        result.reserve(lines.size());
        for (const std::string_view line : lines)
            result.push_back(number(line));
        return result;
    }

  private:
    struct Slot
    {
        std::uint32_t number_after = 0; // the line's number + 1; 0 for a free slot
        std::uint32_t hash = 0;
    };

    std::uint32_t number(std::string_view line)
    {
        const std::size_t full = std::hash<std::string_view>{}(line);
        const auto hash = static_cast<std::uint32_t>(full);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = full & mask;; i = (i + 1) & mask) {
            Slot& slot = m_slots[i];
            if (slot.number_after == 0) {
                m_lines.push_back(line);
                slot = {static_cast<std::uint32_t>(m_lines.size()), hash};
                return slot.number_after - 1;
            }
            if (slot.hash == hash && m_lines[slot.number_after - 1] == line) return slot.number_after - 1;
        }
    }

    std::vector<Slot> m_slots;
    std::vector<std::string_view> m_lines; // by number
};

// Marks which lines of a are removed and which lines of b are added; the unmarked lines of both, taken in order,
// are the longest common subsequence. Lines are compared as numbers (equal lines share one number).
class LineDiff
{
  public:
    LineDiff(std::vector<std::uint32_t> before, std::vector<std::uint32_t> after)
        : a(std::move(before)), b(std::move(after)), removed(a.size(), false), added(b.size(), false)
    {
        compare(0, static_cast<Index>(a.size()), 0, static_cast<Index>(b.size()));
    }

    const std::vector<bool>& removedLines() const { return removed; }
    const std::vector<bool>& addedLines() const { return added; }

  private:
    void markAll(Index a0, Index a1, Index b0, Index b1)
    {
        for (Index i = a0; i < a1; ++i)
            removed[static_cast<std::size_t>(i)] = true;
        for (Index j = b0; j < b1; ++j)
            added[static_cast<std::size_t>(j)] = true;
    }

    bool same(Index i, Index j) const { return a[static_cast<std::size_t>(i)] == b[static_cast<std::size_t>(j)]; }

    void compare(Index a0, Index a1, Index b0, Index b1)
    {
        while (a0 < a1 && b0 < b1 && same(a0, b0))
            ++a0, ++b0;
        while (a0 < a1 && b0 < b1 && same(a1 - 1, b1 - 1))
            --a1, --b1;
        if (a0 == a1 || b0 == b1) {
            markAll(a0, a1, b0, b1);
            return;
        }
        const auto [x, y] = middle(a0, a1, b0, b1);
        // A split that does not divide the problem would never end; it cannot happen after the trimming above, but
        // a correct (if longer) diff is the safe answer.
        if ((x == a0 && y == b0) || (x == a1 && y == b1)) {
            markAll(a0, a1, b0, b1);
            return;
        }
        compare(a0, x, b0, y);
        compare(x, a1, y, b1);
    }

    // A point on a shortest edit path from (a0, b0) to (a1, b1), found where the furthest-reaching paths from both
    // ends meet. Needs O(n + m) memory. Returns (a1, b1) when the sequences have nothing in common.
    std::pair<Index, Index> middle(Index a0, Index a1, Index b0, Index b1) const
    {
        MiddleSearch search(*this, a0, a1, b0, b1);
        for (Index d = 0; d < search.max_d; ++d) {
            if (const auto met = search.forwardStep(d)) return *met;
            if (const auto met = search.reverseStep(d)) return *met;
        }
        return {a1, b1};
    }

    // The two searches of middle(): they share their arrays and bounds, and each ends on the other's state.
    struct MiddleSearch
    {
        MiddleSearch(const LineDiff& lines, Index a_begin, Index a_end, Index b_begin, Index b_end)
            : diff(lines), a0(a_begin), a1(a_end), b0(b_begin), b1(b_end), n(a1 - a0), m(b1 - b0),
              max_d((n + m + 1) / 2), offset(max_d), length(2 * max_d + 2), delta(n - m), front((delta % 2) != 0),
              forward(static_cast<std::size_t>(length), -1), reverse(static_cast<std::size_t>(length), -1)
        {
            at(forward, offset + 1) = 0;
            at(reverse, offset + 1) = 0;
        }

        static Index& at(std::vector<Index>& v, Index i) { return v[static_cast<std::size_t>(i)]; }

        // How far the path on diagonal k reaches, from the better of its two neighbours.
        static Index reach(std::vector<Index>& v, Index k, Index d, Index k_offset)
        {
            return (k == -d || (k != d && at(v, k_offset - 1) < at(v, k_offset + 1))) ? at(v, k_offset + 1)
                                                                                      : at(v, k_offset - 1) + 1;
        }

        std::optional<std::pair<Index, Index>> forwardStep(Index d)
        {
            for (Index k1 = -d + k1_start; k1 <= d - k1_end; k1 += 2) {
                const Index k1_offset = offset + k1;
                Index x1 = reach(forward, k1, d, k1_offset);
                Index y1 = x1 - k1;
                while (x1 < n && y1 < m && diff.same(a0 + x1, b0 + y1))
                    ++x1, ++y1;
                at(forward, k1_offset) = x1;
                if (x1 > n) {
                    k1_end += 2;
                } else if (y1 > m) {
                    k1_start += 2;
                } else if (front) {
                    // The forward pass detects the overlap when delta is odd.
                    const Index k2_offset = offset + delta - k1;
                    if (k2_offset >= 0 && k2_offset < length && at(reverse, k2_offset) != -1 &&
                        x1 >= n - at(reverse, k2_offset))
                        return std::pair{a0 + x1, b0 + y1};
                }
            }
            return std::nullopt;
        }

        // The reverse pass walks the mirrored grid: x2 counts lines from the end.
        std::optional<std::pair<Index, Index>> reverseStep(Index d)
        {
            for (Index k2 = -d + k2_start; k2 <= d - k2_end; k2 += 2) {
                const Index k2_offset = offset + k2;
                Index x2 = reach(reverse, k2, d, k2_offset);
                Index y2 = x2 - k2;
                while (x2 < n && y2 < m && diff.same(a1 - 1 - x2, b1 - 1 - y2))
                    ++x2, ++y2;
                at(reverse, k2_offset) = x2;
                if (x2 > n) {
                    k2_end += 2;
                } else if (y2 > m) {
                    k2_start += 2;
                } else if (!front) {
                    const Index k1_offset = offset + delta - k2;
                    if (k1_offset >= 0 && k1_offset < length && at(forward, k1_offset) != -1) {
                        const Index x1 = at(forward, k1_offset);
                        const Index y1 = offset + x1 - k1_offset;
                        if (x1 >= n - x2) return std::pair{a0 + x1, b0 + y1};
                    }
                }
            }
            return std::nullopt;
        }

        const LineDiff& diff;
        Index a0, a1, b0, b1;
        Index n, m;
        Index max_d;
        Index offset;
        Index length; // diagonals -max_d - 1 .. max_d + 1
        Index delta;
        bool front;
        std::vector<Index> forward;
        std::vector<Index> reverse;
        // Diagonals whose paths left the grid are not walked again.
        Index k1_start = 0;
        Index k1_end = 0;
        Index k2_start = 0;
        Index k2_end = 0;
    };

    std::vector<std::uint32_t> a;
    std::vector<std::uint32_t> b;
    std::vector<bool> removed;
    std::vector<bool> added;
};

// One run of removed and added lines: [a_begin, a_end) of before replaced by [b_begin, b_end) of after.
struct Change
{
    std::size_t a_begin, a_end, b_begin, b_end;
};

std::vector<Change> changes(const std::vector<bool>& removed, const std::vector<bool>& added)
{
    std::vector<Change> result;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < removed.size() || j < added.size()) {
        if (i < removed.size() && j < added.size() && !removed[i] && !added[j]) {
            ++i, ++j;
            continue;
        }
        Change change{i, i, j, j};
        while (i < removed.size() && removed[i])
            ++i;
        while (j < added.size() && added[j])
            ++j;
        change.a_end = i;
        change.b_end = j;
        result.push_back(change);
    }
    return result;
}

// "l,s" of a hunk header: an empty range names the line before it, a range of one line leaves out its length.
std::string range(std::size_t begin, std::size_t count)
{
    if (count == 0) return std::to_string(begin) + ",0";
    if (count == 1) return std::to_string(begin + 1);
    return std::to_string(begin + 1) + "," + std::to_string(count);
}

// Writes one line of a side whose text begins at `side`.
void appendLine(std::string& out, char mark, std::string_view line, const char* side, const LineShown& shown)
{
    out += mark;
    const bool ended = !line.empty() && line.back() == '\n';
    if (shown)
        out += shown(line.substr(0, line.size() - (ended ? 1 : 0)), static_cast<std::size_t>(line.data() - side));
    else
        out.append(line.substr(0, line.size() - (ended ? 1 : 0)));
    out += ended ? "\n" : "\n\\ No newline at end of file\n";
}

} // namespace

std::string unifiedDiff(std::string_view before, std::string_view after, std::string_view before_name,
                        std::string_view after_name, std::size_t context)
{
    return unifiedDiff(before, after, before_name, after_name, context, nullptr, nullptr);
}

std::string unifiedDiff(std::string_view before, std::string_view after, std::string_view before_name,
                        std::string_view after_name, std::size_t context, const LineShown& shown_before,
                        const LineShown& shown_after)
{
    if (before == after) return {};
    const std::vector<std::string_view> a_lines = splitLines(before);
    const std::vector<std::string_view> b_lines = splitLines(after);

    LineNumbers numbers(a_lines.size() + b_lines.size());
    std::vector<std::uint32_t> a = numbers.of(a_lines);
    std::vector<std::uint32_t> b = numbers.of(b_lines);
    const LineDiff diff(std::move(a), std::move(b));
    const std::vector<Change> all = changes(diff.removedLines(), diff.addedLines());

    std::string out;
    out += "--- ";
    out += before_name;
    out += "\n+++ ";
    out += after_name;
    out += "\n";
    for (std::size_t first = 0; first < all.size();) {
        // Changes whose context would touch or overlap share one hunk.
        std::size_t last = first;
        while (last + 1 < all.size() && all[last + 1].a_begin - all[last].a_end <= 2 * context)
            ++last;
        const std::size_t a_begin = all[first].a_begin - std::min(context, all[first].a_begin);
        const std::size_t b_begin = all[first].b_begin - (all[first].a_begin - a_begin);
        const std::size_t a_end = std::min(a_lines.size(), all[last].a_end + context);
        const std::size_t b_end = all[last].b_end + (a_end - all[last].a_end);
        out += "@@ -" + range(a_begin, a_end - a_begin) + " +" + range(b_begin, b_end - b_begin) + " @@\n";
        std::size_t i = a_begin;
        for (std::size_t c = first; c <= last; ++c) {
            for (; i < all[c].a_begin; ++i)
                appendLine(out, ' ', a_lines[i], before.data(), shown_before);
            for (i = all[c].a_begin; i < all[c].a_end; ++i)
                appendLine(out, '-', a_lines[i], before.data(), shown_before);
            for (std::size_t j = all[c].b_begin; j < all[c].b_end; ++j)
                appendLine(out, '+', b_lines[j], after.data(), shown_after);
        }
        for (; i < a_end; ++i)
            appendLine(out, ' ', a_lines[i], before.data(), shown_before);
        first = last + 1;
    }
    return out;
}

} // namespace unified_diff
