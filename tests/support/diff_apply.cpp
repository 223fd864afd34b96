// diff_apply.cpp: applies a unified diff back to the text it was made from, for checking what a diff says.
#include "diff_apply.h"

#include <gtest/gtest.h>

#include <vector>

Applied applyDiff(const std::string& before, const std::string& diff)
{
    Applied result;
    const std::vector<std::string> source = linesOf(before);
    std::vector<std::string> diff_lines = linesOf(diff);
    std::size_t next = 0; // the next line of source not yet copied
    std::vector<std::string> out;
    for (std::size_t i = 2; i < diff_lines.size(); ++i) {
        std::string line = diff_lines[i];
        if (line.rfind("@@ -", 0) == 0) {
            std::size_t start = std::stoul(line.substr(4));
            const std::size_t comma = line.find(',');
            const std::size_t blank = line.find(' ', 4);
            const bool empty = comma != std::string::npos && comma < blank && line.substr(comma + 1, 2) == "0 ";
            const std::size_t begin = empty ? start : start - 1;
            EXPECT_GE(begin, next);
            while (next < begin)
                out.push_back(source.at(next++));
            continue;
        }
        // A following "\ No newline at end of file" takes the line end off this line.
        if (i + 1 < diff_lines.size() && diff_lines[i + 1] == "\\ No newline at end of file\n") {
            line.pop_back();
            ++i;
        }
        const char mark = line[0];
        const std::string content = line.substr(1);
        if (mark == ' ' || mark == '-') {
            EXPECT_LT(next, source.size());
            if (next < source.size()) {
                EXPECT_EQ(source[next], content);
            }
            ++next;
        }
        if (mark == ' ' || mark == '+') out.push_back(content);
        if (mark != ' ') ++result.edits;
    }
    while (next < source.size())
        out.push_back(source[next++]);
    for (const std::string& line : out)
        result.text += line;
    return result;
}
