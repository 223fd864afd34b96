// Tests of the quoted literals and lists that warnings and messages show.
#include "text_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how text is written as a quoted literal and how lists of such literals are put together.
// Each case pairs a raw text with the literal expected for it, and one parameterised test compares
// them; a separate test covers the brackets and separators of lists and plain joins.
struct QuoteCase
{
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* name;
    std::string text;
    std::string quoted;
};

class QuoteLiteral : public ::testing::TestWithParam<QuoteCase>
{
};

TEST_P(QuoteLiteral, WritesTheItemAsItWouldRead)
{
    EXPECT_EQ(text_util::quoteLiteral(GetParam().text), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuoteLiteral,
    ::testing::Values(QuoteCase{"plain", "abc", "'abc'"}, QuoteCase{"empty", "", "''"},
                      QuoteCase{"single_quote_takes_double_quotes", "it's", "\"it's\""},
                      QuoteCase{"both_quotes_escape_the_single", "it's \"x\"", R"('it\'s "x"')"},
                      QuoteCase{"double_quote_alone", "\"", "'\"'"},
                      QuoteCase{"single_quote_and_backslash", "a'\\", R"("a'\\")"},
                      QuoteCase{"backslashes_doubled", R"(C:\1\2)", R"('C:\\1\\2')"},
                      QuoteCase{"tab_line_feed_carriage_return", "\t\n\r", R"('\t\n\r')"},
                      QuoteCase{"ascii_controls", std::string("\x00\x1b\x7f", 3), R"('\x00\x1b\x7f')"},
                      QuoteCase{"latin1_controls_and_spaces", "\u0080\u00a0\u00ad", R"('\x80\xa0\xad')"},
                      QuoteCase{"printing_letters_stay", "Zürich Ж €", "'Zürich Ж €'"},
                      QuoteCase{"format_and_separators", "\u200b\u2028\u2029\u3000", R"('\u200b\u2028\u2029\u3000')"},
                      QuoteCase{"private_use_and_unassigned", "\ue000\u0378\U0010ffff", R"('\ue000\u0378\U0010ffff')"},
                      QuoteCase{"astral_letter_stays", "\U0001d400", "'\U0001d400'"},
                      QuoteCase{"stray_byte", "a\xff", R"('a\udcff')"},
                      // Found by fuzzing: a stray byte read like the character of the same number.
                      QuoteCase{"stray_bytes_apart_from_characters", "\x80\xff\u0080\u00ff", R"('\udc80\udcff\x80ÿ')"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ListLiteral, BracketsAndSeparators)
{
    EXPECT_EQ(text_util::listLiteral({}), "[]");
    EXPECT_EQ(text_util::listLiteral({"a"}), "['a']");
    EXPECT_EQ(text_util::listLiteral({"/a b/web.config", "it's", R"(\x)"}), R"(['/a b/web.config', "it's", '\\x'])");
    EXPECT_EQ(text_util::join({}), "");
    EXPECT_EQ(text_util::join({"a"}), "a");
    // An empty item keeps its place between two separators, so the number of items can still be
    // read from the result.
    EXPECT_EQ(text_util::join({"a", "", "c"}), "a, , c");
    EXPECT_EQ(text_util::join({"a", "b"}, "\n"), "a\nb");
}

} // namespace
