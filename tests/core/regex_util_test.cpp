// Tests of the regular-expression wrapper and its cache of compiled patterns.
#include "core_seams.h"
#include "regex_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using regex_util::Regex;
using regex_util::RegexError;

// One row of the FindAll suite: describe() flattens what findAll returns into strings, and the
// test compares them with matches, so the order, the number and the group texts of the matches all
// count.
struct FindCase
{
    // Becomes the last part of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* name;
    std::string pattern;
    std::string subject;
    std::vector<std::string> matches; // each match as "whole|g1|g2|g3" (groups the pattern lacks read "")
};

// Cuts each match out of the subject by its byte offsets, end exclusive, and appends three groups
// whatever the pattern has. "(a)|(b)(c)?" on "ab" gives "a|a||" and then "b||b|", where group 1
// took no part and reads as empty.
std::vector<std::string> describe(const Regex& regex, const std::string& subject)
{
    std::vector<std::string> out;
    for (const auto& match : regex.findAll(subject)) {
        std::string text(std::string_view(subject).substr(match.begin, match.end - match.begin));
        for (std::size_t group = 1; group <= 3; ++group)
            text += "|" + std::string(match.group(subject, group));
        out.push_back(text);
    }
    return out;
}

class FindAll : public ::testing::TestWithParam<FindCase>
{
};

TEST_P(FindAll, MatchesLeftToRight)
{
    const Regex regex(GetParam().pattern);
    EXPECT_EQ(describe(regex, GetParam().subject), GetParam().matches);
    // The three ways of searching must agree: count gives the length of findAll's list, and
    // firstMatch is empty exactly when that list is.
    EXPECT_EQ(regex.count(GetParam().subject), GetParam().matches.size());
    const auto first = regex.firstMatch(GetParam().subject);
    EXPECT_EQ(first.has_value(), !GetParam().matches.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindAll,
    ::testing::Values(FindCase{"three_groups",
                               R"((key=")([^"]*)("))",
                               R"(key="a" KEY="b")",
                               {R"(key="a"|key="|a|")", R"(KEY="b"|KEY="|b|")"}},
                      FindCase{"caseless_non_ascii", "(ÄRGER)", "ärger Ärger", {"ärger|ärger||", "Ärger|Ärger||"}},
                      FindCase{"group_not_taking_part", "(a)|(b)(c)?", "ab", {"a|a||", "b||b|"}},
                      FindCase{"empty_matches_around_a_non_empty_one", "a*", "baa", {"|||", "aa|||", "|||"}},
                      FindCase{"empty_match_steps_whole_characters", "x*", "é€", {"|||", "|||", "|||"}},
                      FindCase{"non_empty_retry_at_the_same_place", "a??|b", "b", {"|||", "b|||", "|||"}},
                      FindCase{"dot_stops_at_line_feed", "(v=)(.*)()", "v=1\nv=2", {"v=1|v=|1|", "v=2|v=|2|"}},
                      FindCase{"carriage_return_is_no_line_end", "(v=)(.*)()", "v=1\r2", {"v=1\r2|v=|1\r2|"}},
                      FindCase{"dollar_before_final_line_feed", "(x)()($)", "ax\n", {"x|x||"}},
                      FindCase{"anchors_only_at_text_ends", "^(a)", "a\na", {"a|a||"}},
                      FindCase{"unicode_classes", R"((\w+))", "Zürich ЖЖ", {"Zürich|Zürich||", "ЖЖ|ЖЖ||"}},
                      FindCase{"no_match", "(q)", "abc", {}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Regex, InvalidPatternNamesPatternOffsetAndReason)
{
    try {
        Regex regex("(abc");
        FAIL() << "an unbalanced group must not compile";
    } catch (const RegexError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("'(abc'"), std::string::npos) << message;
        // The group is found to be unclosed only at the end of the four-byte pattern, hence offset
        // 4.
        EXPECT_NE(message.find("offset 4"), std::string::npos) << message;
        EXPECT_NE(message.find("missing closing parenthesis"), std::string::npos) << message;
    }
    EXPECT_THROW(Regex("a{2,1}"), RegexError);
    EXPECT_THROW(Regex("\\"), RegexError);
}

TEST(Regex, GivingUpIsAnErrorNotANoMatch)
{
    const Regex catastrophic("(a+)+$");
    // The final "!" makes every match fail, but only after trying the exponentially many ways to
    // split 40 letters between the two nested repetitions, which exceeds the lowered limit.
    const std::string subject = std::string(40, 'a') + "!";
    core_seams::setMatchLimit(10'000);
    EXPECT_THROW(catastrophic.findAll(subject), RegexError);
    EXPECT_THROW(catastrophic.count(subject, regex_util::Subject::ValidUtf8), RegexError);
    // The limit outlives this test's objects, so it has to go back before other patterns run; 0
    // selects the normal one.
    core_seams::setMatchLimit(0);
    EXPECT_EQ(catastrophic.count("aaa"), 1U) << "the normal limit is restored";

    try {
        // The byte FF never occurs in UTF-8.
        Regex("(a)").findAll("a\xFF");
        FAIL() << "a subject that is not UTF-8 must be refused";
    } catch (const RegexError& error) {
        EXPECT_NE(std::string(error.what()).find("UTF-8"), std::string::npos) << error.what();
    }
}

TEST(Regex, LongSubjectAndNestedRepetitionNeedNoSpecialCare)
{
    // Lazy and nested repetitions over a long text exhaust the JIT's small default stack.
    const std::string subject = "<v>" + std::string(300'000, 'x') + "</v>";
    EXPECT_EQ(Regex("(<v>)((?:x|y)*?)(</v>)").count(subject), 1U);
    EXPECT_EQ(Regex("(<v>)(.*)(</v>)").count(subject), 1U);
}

TEST(PatternCache, CompilesEachPatternOnceAndKeepsItsError)
{
    regex_util::PatternCache patterns;
    const Regex& first = patterns.get("(a)(b)(c)");
    // Compares addresses, so an equal but separately compiled pattern would fail here.
    EXPECT_EQ(&patterns.get("(a)(b)(c)"), &first) << "the same compiled pattern, not a second one";
    EXPECT_EQ(first.captureCount(), 3U);
    // The second round asks for a pattern already known to be bad and must get the same reason
    // again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            (void)patterns.get("(a");
            ADD_FAILURE() << "a pattern that does not compile throws, also when asked for again";
        } catch (const RegexError& error) {
            EXPECT_NE(std::string(error.what()).find("missing closing parenthesis"), std::string::npos);
        }
    }
}

} // namespace
