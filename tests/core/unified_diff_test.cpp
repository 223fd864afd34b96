// Tests of the unified diff that the import preview prints: the exact format, shortest edits, large files.
#include "diff_apply.h"
#include "unified_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One row of the format table. The lambda at the end of the instantiation turns name into the
// test's suffix, so it has to be unique within the table and made of letters, digits and
// underscores only, as GoogleTest requires.
struct DiffCase
{
    const char* name;
    std::string before;
    std::string after;
    std::string hunks; // the expected diff after its two header lines
};

// Both ends are included and every line ends in a line feed: numbers(1, 3) is "1\n2\n3\n". When
// from is greater than to, the text is empty.
std::string numbers(int from, int to)
{
    std::string text;
    for (int i = from; i <= to; ++i)
        text += std::to_string(i) + "\n";
    return text;
}

// text with its whole line `line` replaced by `by`.
std::string replaced(const std::string& text, const std::string& line, const std::string& by)
{
    // The added line feed lets the first line be found by the same search as the others. It is cut
    // off again on return.
    std::string framed = "\n" + text;
    // Line feeds on both sides make this a whole-line match, so "1" does not hit "10". The line
    // must be present and end in a line feed, since the result is not tested for npos. The
    // replacement may hold several lines, as "9\n9.5" does in insertion_only.
    const std::size_t at = framed.find("\n" + line + "\n");
    framed.replace(at + 1, line.size(), by);
    return framed.substr(1);
}

class UnifiedDiffFormat : public ::testing::TestWithParam<DiffCase>
{
};

TEST_P(UnifiedDiffFormat, MatchesTheUnifiedForm)
{
    const DiffCase& c = GetParam();
    const std::string diff = unified_diff::unifiedDiff(c.before, c.after, "C:/old/web.config", "C:/new/web.config");
    EXPECT_EQ(diff, "--- C:/old/web.config\n+++ C:/new/web.config\n" + c.hunks);
}

// The expected texts are what GNU diff -U3 prints for the same files (without its time stamps).
INSTANTIATE_TEST_SUITE_P(
    Cases, UnifiedDiffFormat,
    ::testing::Values(
        DiffCase{"one_line_in_the_middle", numbers(1, 10), replaced(numbers(1, 10), "5", "five"),
                 "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"},
        DiffCase{"first_line", numbers(1, 10), replaced(numbers(1, 10), "1", "one"),
                 "@@ -1,4 +1,4 @@\n-1\n+one\n 2\n 3\n 4\n"},
        DiffCase{"gap_of_six_shares_a_hunk", numbers(1, 20),
                 replaced(replaced(numbers(1, 20), "5", "five"), "12", "twelve"),
                 "@@ -2,14 +2,14 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n 9\n 10\n 11\n-12\n+twelve\n 13\n 14\n 15\n"},
        DiffCase{"gap_of_seven_splits", numbers(1, 20),
                 replaced(replaced(numbers(1, 20), "5", "five"), "13", "thirteen"),
                 "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"
                 "@@ -10,7 +10,7 @@\n 10\n 11\n 12\n-13\n+thirteen\n 14\n 15\n 16\n"},
        DiffCase{"insertion_only", numbers(1, 10), replaced(numbers(1, 10), "9", "9\n9.5"),
                 "@@ -7,4 +7,5 @@\n 7\n 8\n 9\n+9.5\n 10\n"},
        DiffCase{"into_an_empty_file", "", "x\ny\n", "@@ -0,0 +1,2 @@\n+x\n+y\n"},
        DiffCase{"to_an_empty_file", "x\ny\n", "", "@@ -1,2 +0,0 @@\n-x\n-y\n"},
        DiffCase{"no_line_end_at_the_end", "a\nb", "a\nc",
                 "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n\\ No newline at end of file\n"},
        DiffCase{"line_end_added_at_the_end", "a", "a\n", "@@ -1 +1 @@\n-a\n\\ No newline at end of file\n+a\n"},
        DiffCase{"value_in_a_one_line_file", "<databases />", "<databases>\n\t<database alias=\"Ä\" />\n</databases>",
                 "@@ -1 +1,3 @@\n-<databases />\n\\ No newline at end of file\n+<databases>\n"
                 "+\t<database alias=\"Ä\" />\n+</databases>\n\\ No newline at end of file\n"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(UnifiedDiff, EqualTextsGiveNothing)
{
    // Equal texts give no header lines either, whether they are empty or not.
    EXPECT_EQ(unified_diff::unifiedDiff("", "", "a", "b"), "");
    EXPECT_EQ(unified_diff::unifiedDiff(numbers(1, 100), numbers(1, 100), "a", "b"), "");
}

// ---- shortest edits ---------------------------------------------------------------------------------------

std::size_t lcsLength(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    // table[i][j] is the length of the longest common subsequence of the first i lines of a and
    // the first j of b. Row and column 0 stand for an empty prefix and stay 0.
    std::vector<std::vector<std::size_t>> table(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j)
            table[i][j] = a[i - 1] == b[j - 1] ? table[i - 1][j - 1] + 1 : std::max(table[i - 1][j], table[i][j - 1]);
    return table[a.size()][b.size()];
}

TEST(UnifiedDiff, RandomTextsGiveAShortestDiffThatApplies)
{
    // A fixed seed makes a failing round repeatable. The standard fixes this engine's output, and
    // taking remainders avoids the distributions, whose results vary between libraries.
    std::mt19937 random(20250101);
    for (int round = 0; round < 400; ++round) {
        // Few distinct lines, so that there are many common subsequences to choose from.
        auto text = [&random] {
            std::string t;
            // Gives 0 to 29 lines, so empty texts occur too.
            const int lines = static_cast<int>(random() % 30);
            for (int i = 0; i < lines; ++i)
                t += std::string(1, static_cast<char>('a' + random() % 4)) + "\n";
            // About a quarter of the non-empty texts lose their last line feed, which brings in
            // the "No newline at end of file" marker.
            if (!t.empty() && random() % 4 == 0) t.pop_back();
            return t;
        };
        const std::string before = text();
        const std::string after = text();
        const std::string diff = unified_diff::unifiedDiff(before, after, "a", "b");
        SCOPED_TRACE("before:\n" + before + "\nafter:\n" + after + "\ndiff:\n" + diff);
        if (before == after) {
            EXPECT_EQ(diff, "");
            continue;
        }
        const Applied applied = applyDiff(before, diff);
        EXPECT_EQ(applied.text, after);
        const auto a = linesOf(before), b = linesOf(after);
        // A shortest diff deletes the lines of a outside the common subsequence and inserts those
        // of b outside it. With a, b, c against a, c, d the subsequence has 2 lines, which gives 3
        // + 3 - 4 = 2 edits.
        EXPECT_EQ(applied.edits, a.size() + b.size() - 2 * lcsLength(a, b));
    }
}

TEST(UnifiedDiff, LargeFilesOfAQuarterMegabyte)
{
    // About 5,000 lines of 50 bytes, as in a large installation's configuration file.
    std::string before, scattered, rewritten;
    for (int i = 0; i < 5000; ++i) {
        std::ostringstream line;
        line << "    <add key=\"Setting" << i << "\" value=\"value number " << i << "\" />\n";
        before += line.str();
        scattered += i % 50 == 0 ? "    <add key=\"Changed" + std::to_string(i) + "\" />\n" : line.str();
        rewritten += "<other line " + std::to_string(i) + " />\n";
    }
    const Applied few = applyDiff(before, unified_diff::unifiedDiff(before, scattered, "a", "b"));
    EXPECT_EQ(few.text, scattered);
    // Each of the 100 changed lines is one deletion and one insertion. The count is known from how
    // the text is built, so no table of 5001 by 5001 cells is needed.
    EXPECT_EQ(few.edits, 200U);
    const Applied all = applyDiff(before, unified_diff::unifiedDiff(before, rewritten, "a", "b"));
    EXPECT_EQ(all.text, rewritten);
    // The texts share no line, so 5000 deletions and 5000 insertions are the fewest possible.
    EXPECT_EQ(all.edits, 10000U);
}

} // namespace
