// file_pass_test.cpp: the file pass against the plain scan, and the literals it reads from patterns.
#include "file_pass_property.h"
#include "literal_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using file_pass_property::Pair;

// One text and the pairs run over it. The name becomes part of the test's name, so it may hold
// letters, digits and underscores but no spaces or dashes.
struct Case
{
    const char* name;
    std::string text;
    // The order counts: a pair may match text that the value of an earlier pair brought in.
    std::vector<Pair> pairs;
};

// The first Url stands inside an XML comment and still matches, since a pattern knows nothing of
// XML. The ADD element brings other letter case, a run of spaces and a line break between
// attributes. The last key is split into two literals because \xAA directly followed by e would be
// read as one longer hexadecimal escape.
const std::string WEB_CONFIG = "<configuration>\n"
                               "  <!-- <add key=\"Url\" value=\"commented\" /> -->\n"
                               "  <add key=\"Url\" value=\"http://a\" />\n"
                               "  <ADD   KEY=\"url\"\n      value=\"second\" />\n"
                               "  <add key=\"Mail\" value=\"m@a\" /><add key=\"Mail2\" value=\"n\" />\n"
                               "  <add key=\"\xE2\x84\xAA"
                               "ey\" value=\"kelvin\" />\n"
                               "</configuration>\n";

// Group one is the text before the value, group two the value itself, group three the closing
// quote.
const std::string URL = R"((<add\s+key="Url"\s+value=")([^"]*)("))";

class PassAgrees : public testing::TestWithParam<Case>
{
};

TEST_P(PassAgrees, WithThePlainScan)
{
    // An empty string stands for agreement; otherwise the returned text shows up in the failure
    // message.
    EXPECT_EQ(file_pass_property::firstDifference(GetParam().text, GetParam().pairs), "");
}

// Several rows make one pair depend on another. In value_makes_a_later_match the first value
// leaves name="y" v="0" inside the first element, so the second pair's first match is that 0 and
// no longer the 2 further down. In later_match_spans_a_replacement the match "set c=3;" takes its
// semicolon from the old text behind the inserted value.
INSTANTIATE_TEST_SUITE_P(
    Patterns, PassAgrees,
    testing::Values(
        Case{"case_insensitive_several_matches", WEB_CONFIG, {{URL, "v"}, {URL, "w"}}},
        Case{"literal_after_unbounded_class", WEB_CONFIG, {{R"((key="Mail[^"]*" value=")([^"]*)("))", "x"}}},
        Case{"kelvin_sign_matches_k", WEB_CONFIG, {{R"((<add key="key" value=")([^"]*)("))", "k"}}},
        Case{"long_s_matches_s",
             "<add key=\"\xC5\xBF"
             "et\" value=\"1\"/>",
             {{R"((key="set" value=")(\d)("))", "2"}}},
        Case{"no_literal", WEB_CONFIG, {{R"((value=)(")(.))", "v"}, {"()(a|b)()", "c"}}},
        Case{"insertion_before_everything", "key=key=x", {{"()()()", "v"}, {"(.*key=key=)()()", "w"}}},
        Case{"insertion_after_everything", "key=key=", {{"()($)()", "x"}, {"()(key=key=)(\\S)", "w"}}},
        Case{"anchors", "abc=1\nabc=2\n", {{"^(abc=)(.)()", "9"}, {"(abc=)(.)()$", "8"}, {"(abc=)(.)()\\n", "7"}}},
        Case{"multi_line_pattern",
             "key\nvalue=1\nkey\nvalue=2\n",
             {{"(key\\nvalue=)(\\d)()", "5"}, {"(e=)(5)(\\n)", "6"}}},
        Case{"overlapping_literals", "aaaaaaaa=1 aaaa=2", {{"(aaa+=)(\\d)()", "3"}, {"(aaaa=)(\\d)()", "4"}}},
        Case{"value_makes_a_later_match",
             "<a name=\"x\" v=\"1\"/>\n<a name=\"y\" v=\"2\"/>",
             {{R"((name="x" v=")([^"]*)("))", "1\" name=\"y\" v=\"0"}, {R"((name="y" v=")([^"]*)("))", "z"}}},
        Case{"value_reaches_into_a_later_match",
             "<a name=\"x\" v=\"1\" name=\"y\" v=\"2\"/>",
             {{R"((name="x" v=")([^"]*)("))", "open"},
              {R"((name="y" v=")([^"]*)("))", "z"},
              {R"((v=")([^"]*)(" name="y"))", "q"}}},
        Case{"later_match_spans_a_replacement",
             "set a=1; set b=2;",
             {{"(a=)(\\d)(;)", "1; set c=3"}, {"(set c=)(\\d)(;)", "4"}, {"(set b=)(\\d)(;)", "5"}}},
        Case{"carriage_return_in_value",
             "k=1\nk=2\nj=3\n",
             {{"(k=)(\\d)()", "x\r"}, {"(x\\nk=)(\\d)()", "y"}, {"(j=)(\\d)(\\n)", "\r\n"}, {"(y\\nj=)(.*)()", "z"}}},
        Case{"word_boundaries", "keyname=1 name=2", {{"(\\bname=)(\\d)()", "3"}, {"(name=)(\\d)(\\b)", "4"}}},
        Case{"quantified_groups_and_classes",
             "id-12-x id-345-y",
             {{"(id-)(\\d{2,3})(-[xy])", "9"}, {"((?:id-)+)([0-9]+)(-y)", "8"}, {"([a-z]{2}-)(\\d+)(-x)", "7"}}},
        Case{"empty_matches_and_unicode", "\xC3\xA9t\xC3\xA9 abc", {{"()(x*)()", "-"}, {"(\xC3\xA9t)(.)( abc)", "E"}}},
        Case{"same_pattern_twice_and_adjacent_matches",
             "<v=\"1\"><v=\"2\"><v=\"3\">",
             {{R"((<v=")([^"]*)("))", "a"}, {R"((<v=")([^"]*)("))", "b"}, {R"((<v=")(\d)("))", "c"}}}),
    [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

struct LiteralCase
{
    const char* name;
    const char* pattern;
    const char* literal; // "" for none
};

class RequiredLiteral : public testing::TestWithParam<LiteralCase>
{
};

TEST_P(RequiredLiteral, IsReadCautiously)
{
    const auto literal = literal_scan::requiredLiteral(GetParam().pattern);
    // No literal and an empty literal look the same here; both compare equal to "".
    EXPECT_EQ(literal ? literal->text : std::string(), GetParam().literal);
}

// Literals come back in lower case and break at k and s, because the Kelvin sign and the long s
// match those letters when case is ignored. So key="Url" leaves ey="url", 8 characters, which
// beats the 7 of value=" behind it. A look-ahead gives up the whole pattern, although the abcd
// after it must occur.
INSTANTIATE_TEST_SUITE_P(
    Patterns, RequiredLiteral,
    testing::Values(LiteralCase{"catalogue_form", R"((<add\s+key="Url"\s+value=")([^"]*)("))", "ey=\"url\""},
                    LiteralCase{"top_level_alternatives", "(abc)|(def)", ""},
                    LiteralCase{"optional_group", "(abcdef)?(x)", ""}, LiteralCase{"look_ahead", "(?=abc)(abcd)", ""},
                    LiteralCase{"back_reference", R"((abc)\1)", ""},
                    LiteralCase{"k_and_s_break_literals", "(maskedvalue=)(.*)", "edvalue="},
                    LiteralCase{"escaped_punctuation", R"((a\.b\.c=)(\d+))", "a.b.c="},
                    LiteralCase{"unbounded_before_everything", R"([\s\S]*(abcd))", ""}),
    [](const testing::TestParamInfo<LiteralCase>& row) { return std::string(row.param.name); });

TEST(LiteralSet, FindsOverlappingOccurrencesInEitherCase)
{
    // The result holds one list of start offsets per literal, in the order the literals are given
    // here.
    const literal_scan::LiteralSet set({"aba", "ba", "xyz"});
    const auto found = set.occurrences("ABABA xyZ");
    // The hits at 0 and 2 share the A at offset 2, so the search has to go on inside a hit.
    EXPECT_EQ(found[0], (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(found[1], (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(found[2], (std::vector<std::size_t>{6}));
}

} // namespace
