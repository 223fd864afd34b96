// unified_diff_fuzz.cpp: the unified diff of the import's dry run. Applying the printed diff to the old text gives
// the new text, every hunk header counts its lines, the context is as wide as asked, and the edit is a shortest
// one (checked against the longest common subsequence where the texts are small enough).
//
// Input: one byte of options (bits 0-2 the context, bit 3 whether the texts are drawn from a small alphabet of
// lines, so that lines repeat and the diff has to choose), then the old text, a zero byte and the new text.
#include "fuzz_support.h"
#include "test_files.h"

#include "unified_diff.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Each byte one line of eight ("a\n" to "h\n"); a byte with its top bit set leaves the line end out, so a last line
// may lack it.
std::string fromAlphabet(std::string_view bytes)
{
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text += static_cast<char>('a' + (byte & 7));
        if (!(byte & 0x80)) text += '\n';
    }
    return text;
}

std::size_t number(const std::string& s, std::size_t& pos)
{
    const std::size_t start = pos;
    std::size_t value = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < 9)
        value = value * 10 + static_cast<std::size_t>(s[pos++] - '0');
    fuzz::require(pos > start, "a hunk header without a line number");
    return value;
}

// "l,s" or "l" (one line): the index of the first line of the range (an empty range names the line before it).
std::pair<std::size_t, std::size_t> range(const std::string& header, std::size_t& pos)
{
    const std::size_t line = number(header, pos);
    std::size_t count = 1;
    if (pos < header.size() && header[pos] == ',') {
        ++pos;
        count = number(header, pos);
        fuzz::require(count != 1, "a range of one line written with its length");
    }
    if (count == 0) return {line, 0};
    fuzz::require(line >= 1, "a line number 0 for a range that is not empty");
    return {line - 1, count};
}

std::size_t longestCommonSubsequence(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    std::vector<std::size_t> previous(b.size() + 1, 0);
    std::vector<std::size_t> current(b.size() + 1, 0);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j)
            current[j] = a[i - 1] == b[j - 1] ? previous[j - 1] + 1 : std::max(previous[j], current[j - 1]);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t context = data[0] & 7;
    const bool alphabet = (data[0] & 8) != 0;
    const std::size_t zero = input.find('\0');
    std::string before = input.substr(0, zero);
    std::string after = zero == std::string::npos ? std::string() : input.substr(zero + 1);
    if (alphabet) {
        before = fromAlphabet(before);
        after = fromAlphabet(after);
    }

    const std::string diff = unified_diff::unifiedDiff(before, after, "old", "new", context);
    if (before == after) {
        fuzz::require(diff.empty(), "equal texts give a diff");
        return 0;
    }
    const std::vector<std::string> source = linesOf(before);
    const std::vector<std::string> target = linesOf(after);
    const std::vector<std::string> lines = linesOf(diff);
    fuzz::require(lines.size() >= 3 && lines[0] == "--- old\n" && lines[1] == "+++ new\n", "no headers");

    std::vector<std::string> out;
    std::size_t next = 0; // the next line of the old text not yet copied
    std::size_t edits = 0;
    bool first_hunk = true;
    for (std::size_t i = 2; i < lines.size();) {
        const std::string& header = lines[i++];
        fuzz::require(header.rfind("@@ -", 0) == 0, "a hunk does not begin with its header");
        std::size_t pos = 4;
        const auto [old_begin, old_count] = range(header, pos);
        fuzz::require(header.compare(pos, 2, " +") == 0, "a hunk header without its new range");
        pos += 2;
        const auto [new_begin, new_count] = range(header, pos);
        fuzz::require(header.substr(pos) == " @@\n", "a hunk header with more after its ranges");
        // Changes closer than twice the context share a hunk, so separate hunks never touch.
        fuzz::require(first_hunk ? old_begin >= next : old_begin > next, "hunks out of order, touching or overlapping");
        first_hunk = false;
        fuzz::require(old_begin <= source.size(), "a hunk past the end of the old text");
        while (next < old_begin)
            out.push_back(source[next++]);
        fuzz::require(new_begin == out.size(), "the new range does not start where the new text stands");

        std::size_t old_seen = 0;
        std::size_t new_seen = 0;
        std::size_t leading = 0;
        std::size_t unchanged_run = 0;
        bool changed = false;
        while (i < lines.size() && lines[i].rfind("@@ ", 0) != 0) {
            std::string line = lines[i++];
            fuzz::require(line.size() >= 2 && line.back() == '\n', "a diff line without its line end");
            if (i < lines.size() && lines[i] == "\\ No newline at end of file\n") {
                line.pop_back();
                ++i;
            }
            const char mark = line[0];
            const std::string content = line.substr(1);
            fuzz::require(mark == ' ' || mark == '-' || mark == '+', "a diff line with an unknown mark");
            if (mark == ' ') {
                ++unchanged_run;
                if (!changed) ++leading;
            } else {
                fuzz::require(!changed || unchanged_run <= 2 * context,
                              "unchanged lines within a hunk exceed twice the context");
                unchanged_run = 0;
                changed = true;
                ++edits;
            }
            if (mark != '+') {
                fuzz::require(next < source.size() && source[next] == content,
                              "a context or removed line is not the old text's");
                ++next;
                ++old_seen;
            }
            if (mark != '-') {
                out.push_back(content);
                ++new_seen;
            }
        }
        fuzz::require(changed, "a hunk without a change");
        fuzz::require(old_seen == old_count && new_seen == new_count, "a hunk header miscounts its lines");
        fuzz::require(leading <= context && (old_begin == 0 || leading == context),
                      "a hunk's leading context is not as wide as asked");
        fuzz::require(unchanged_run == std::min(context, source.size() - (next - unchanged_run)),
                      "a hunk's trailing context is not as wide as asked");
    }
    while (next < source.size())
        out.push_back(source[next++]);
    fuzz::require(out == target, "applying the diff to the old text does not give the new text");

    if (source.size() * target.size() <= 40'000) {
        const std::size_t common = longestCommonSubsequence(source, target);
        fuzz::require(edits == source.size() + target.size() - 2 * common, "the diff is not a shortest edit");
    }
    return 0;
}
