// Tests of the masking of secrets in the texts that the program logs, prints and shows.
#include "format_check.h"
#include "secret_masking.h"
#include "secret_masking_property.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>

namespace {

using secret_masking::maskSecrets;

// Runs texts through the masking functions and compares what comes out with the exact text that
// may be shown. The table rows pin down where a secret value starts and ends in connection
// strings, JSON, XML attributes and log literals. The later tests cover the name rule, lists of
// items and spans given by position. The span finder is then compared with a reference on fixed
// and on random texts, and parser messages are searched for pieces of the broken document. The
// tests share no state, so their order does not matter.
struct MaskCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold just
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    const char* text;
    const char* shown;
    // GoogleTest finds this overload through the argument's type and prints the row's name in
    // place of the struct's raw content.
    friend void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }
};

class MaskSecrets : public ::testing::TestWithParam<MaskCase>
{
};

TEST_P(MaskSecrets, HidesEachSecretValueAndNothingElse)
{
    EXPECT_EQ(maskSecrets(GetParam().text), GetParam().shown);
    // Text that is already masked may be masked again on its way out. The mask has eight stars
    // whatever the length of the value, so pwd=******** is matched once more and gives the same
    // text.
    EXPECT_EQ(maskSecrets(GetParam().shown), GetParam().shown) << "masking twice changes nothing";
}

// An unquoted value ends at a semicolon, a quote of either kind, <, or a line end. A blank or a
// closing bracket does not end it, so "password=a) b" is hidden to its last character. A quoted
// value keeps its quotes, and a doubled quote inside belongs to it: "a;b""c" is one value. The key
// must stand directly before the equals sign, apart from blanks, so Password_Hint=y stays. Empty
// values stay empty, and so does the JSON number in "Token": 5.
INSTANTIATE_TEST_SUITE_P(
    Rules, MaskSecrets,
    ::testing::Values(
        MaskCase{"connection_string", "Server=db;User Id=sa;Password=Pl4nted!;Encrypt=True",
                 "Server=db;User Id=sa;Password=********;Encrypt=True"},
        MaskCase{"at_the_start_and_end", "pwd=abc", "pwd=********"},
        MaskCase{"any_case_and_blanks", "x; PassWord \t=  s3cret ;y", "x; PassWord \t=  ********;y"},
        MaskCase{"every_key",
                 "password=a;pwd=b;user password=c;accountkey=d;sharedaccesskey=e;sharedaccesssignature=f;"
                 "clientsecret=g;client secret=h;apikey=i;api key=j;token=k",
                 "password=********;pwd=********;user password=********;accountkey=********;"
                 "sharedaccesskey=********;sharedaccesssignature=********;clientsecret=********;"
                 "client secret=********;apikey=********;api key=********;token=********"},
        MaskCase{"storage_account", "DefaultEndpointsProtocol=https;AccountName=x;AccountKey=abc+/==;EndpointSuffix=y",
                 "DefaultEndpointsProtocol=https;AccountName=x;AccountKey=********;EndpointSuffix=y"},
        MaskCase{"value_ends", "token=a\"b token=c'd token=e<f token=g\nh token=i\rj",
                 "token=********\"b token=********'d token=********<f token=********\nh token=********\rj"},
        MaskCase{"double_quoted_with_doubled_quote", "Password=\"a;b\"\"c\";Server=x",
                 "Password=\"********\";Server=x"},
        MaskCase{"single_quoted", "Pwd='it''s;here' rest", "Pwd='********' rest"},
        MaskCase{"quote_without_end_stops_at_the_line_end", "Password=\"abc;def\nnext", "Password=\"********\nnext"},
        MaskCase{"empty_values_stay", "Password=;Pwd=\"\";token=", "Password=;Pwd=\"\";token="},
        MaskCase{"key_inside_a_word_is_no_key", "Password_Hint=y;tokens=z;pwd2=w;TokenLifetime=60",
                 "Password_Hint=y;tokens=z;pwd2=w;TokenLifetime=60"},
        MaskCase{"camel_and_pascal_parts", "MyPassword=x;jwtSigningKey=y;SMTP_PWD=z;sharedaccesskey=w",
                 "MyPassword=********;jwtSigningKey=********;SMTP_PWD=********;sharedaccesskey=********"},
        MaskCase{"key_after_other_characters", "(password=x;) [token=y<] 'apikey=z'",
                 "(password=********;) [token=********<] 'apikey=********'"},
        MaskCase{"value_runs_to_its_end_character", "password=a) b", "password=********"},
        MaskCase{"no_equals_sign", "Password: x; token is y", "Password: x; token is y"},
        MaskCase{"json_members", R"({"SmtpPassword" : "a\"b", "Host": "h", "ApiKey":"k", "Token": 5, "Pwd": ""})",
                 R"({"SmtpPassword" : "********", "Host": "h", "ApiKey":"********", "Token": 5, "Pwd": ""})"},
        MaskCase{"app_settings_pair_either_order",
                 R"(<add key="SmtpPassword" value="Pw1" /> <add value='Pw2' key='JWT Signing Key'/>)",
                 R"(<add key="SmtpPassword" value="********" /> <add value='********' key='JWT Signing Key'/>)"},
        MaskCase{"app_settings_pair_over_lines", "<add key=\"SmtpPassword\"\n     value=\"Pw1\" />",
                 "<add key=\"SmtpPassword\"\n     value=\"********\" />"},
        MaskCase{"connection_strings_element",
                 R"(<add name="StorageAccountKey" connectionString="abc" /><add name="Host" value="h" />)",
                 R"(<add name="StorageAccountKey" connectionString="********" /><add name="Host" value="h" />)"},
        MaskCase{"attribute_named_so", R"(<smtp userName="u" password="p" />)",
                 R"(<smtp userName="u" password="********" />)"},
        MaskCase{"in_a_log_literal", "['Server=db;Password=abc', \"Pwd=it's\"]",
                 "['Server=db;Password=********', \"Pwd=********'s\"]"},
        MaskCase{"in_xml", "<add connectionString=\"Data Source=x;Password=p@ss\" />",
                 "<add connectionString=\"Data Source=x;Password=********\" />"},
        MaskCase{"non_ascii_value", "Password=Zürich€;x", "Password=********;x"}),
    [](const auto& row) { return std::string(row.param.name); });

// Blanks, case and underscores make no difference to a key name: JWT Signing Key and JWTSigningKey
// both count. The position does: Bearer Token is sensitive but Token URL is not, and smtp_pwd is
// but Pwd Hint is not. Secret also counts at the front, as in Secret Question. Longer words such
// as Keyword, Tokens and Passport do not match.
TEST(SensitiveName, NamesThatMarkASecret)
{
    for (const char* name :
         {"Database Password", "SMTP passwd", "Client Secret", "Maps API Key", "ApiKey", "Signing Private Key",
          "PASSWORD", "JWT Signing Key", "JWTSigningKey", "Storage Access Key", "AccountKey", "Data Encryption Key",
          "Shared Key", "Bearer Token", "Service Credentials", "smtp_pwd", "Secret Question", "OAuthClientSecret"})
        EXPECT_TRUE(secret_masking::isSensitiveName(name)) << name;
    for (const char* name : {"Token Lifetime (Minutes)", "Private Folder", "Api Base URL", "Pwd Hint", "Keys",
                             "Token URL", "Password_Policy", "Tokens", "Keyword", "Passport", "Signing Algorithm"})
        EXPECT_FALSE(secret_masking::isSensitiveName(name)) << name;
}

TEST(MaskedListLiteral, EachItemIsMaskedBeforeItIsQuoted)
{
    // Masking the literal afterwards would take the escaped quote for the end of the value: a\'b"c.
    EXPECT_EQ(secret_masking::maskedListLiteral({"Password=a'b\"c", "plain"}),
              R"(['Password=********\'b"c', 'plain'])");
    // With true, an item is hidden even though no key marks it as secret. The empty item stays '',
    // so a reader can still see that nothing was given.
    EXPECT_EQ(secret_masking::maskedListLiteral({"tarvik-test", "", "x"}, true), "['********', '', '********']");
    EXPECT_EQ(secret_masking::shownValue("Password=x", false), "Password=********");
}

// A span is a start and an end offset, the end not included: tarvik-test has 11 characters and
// starts at 2, which gives {2, 13}. Spans go by position and not by content, so the same word
// after b= stays readable, while pwd=x is hidden by the ordinary key rule.
TEST(MaskSpans, TheGivenSpansAndTheOtherSecrets)
{
    EXPECT_EQ(secret_masking::maskSpans("a=tarvik-test; pwd=x; b=tarvik-test", {{2, 13}}),
              "a=********; pwd=********; b=tarvik-test");
}

// The finder against the one it replaced (secret_masking_reference.h): the texts of the table above and of the
// tests of what is shown, then texts built at random from the pieces of the forms and the names.
TEST(SecretSpans, TheSameAsTheReferenceOnEveryText)
{
    // These include forms that break off or mislead: a value whose quote never closes, a > inside
    // an attribute, an element with several value attributes, and non-ASCII bytes right beside a
    // key. An empty result from firstDifference means that both finders agree.
    for (const char* text :
         {"", "=", "<", "\"", "<add key=\"SmtpPassword\"\n value=\"Pw1\" />", "<add value='a' key='Token' name='x'>",
          "<add key=\"Token\" value=\"a>b\" connectionString='c<d' />", "<!-- Zürich: a comment line 1 -->",
          "<add key=\"Setting1\" value=\"Zürich\" />\r\n", "{\"SmtpPassword\" : \"a\\\"b\", \"ApiKey\":\"k\"}",
          "Server=db;User Id=sa;Password=\"a;b\"\"c\";Encrypt=True", "x; PassWord \t=  s3cret ;y",
          "<a key=\"pwd\" value=\"", "<a key=\"pwd\" value=\"\" Value='v' VALUE=\"w\"/>", "\xC9password=x",
          "p\xC3\xBCwd=x;pwd\xC9=y"}) {
        EXPECT_EQ(secret_masking_property::firstDifference(text), "") << text;
    }
    // The seed is fixed and the standard defines the generator's sequence, so a failing round
    // comes back on the next run.
    std::mt19937 random(37);
    std::vector<unsigned char> bytes;
    for (int round = 0; round < 20'000; ++round) {
        // Lengths run from 0 to 39. At 0 the vector's data pointer may be null, so textOf must not
        // read through it.
        bytes.resize(random() % 40);
        for (unsigned char& byte : bytes)
            byte = static_cast<unsigned char>(random());
        const std::string text = secret_masking_property::textOf(bytes.data(), bytes.size());
        const std::string difference = secret_masking_property::firstDifference(text);
        // Stops at the first text that differs, since one fault in the finder could otherwise
        // report thousands of rounds.
        ASSERT_EQ(difference, "") << text;
    }
}

// A password such as Pw"Leak<Me123 breaks the file it is put into: the parser's reason names the line, the column and
// the kind of error, never the text it read.
TEST(ParserReason, QuotesNothingOfTheDocument)
{
    using format_check::Format;
    // The marker Me123 stands where a parser is tempted to quote its input: as a tag name, an
    // unmatched end tag, an entity, a repeated attribute, a bare JSON word and an unfinished
    // string.
    const std::vector<std::pair<Format, std::string>> broken{
        {Format::Xml, "<c>\n<add key=\"SmtpPassword\" value=\"Pw\"Leak<Me123\" />\n</c>"},
        {Format::Xml, "<c>\n<Me123 a=\"1\">\n</c>"},
        {Format::Xml, "<c>\n<add value=\"x\"/></Me123>"},
        {Format::Xml, "<c>&Me123;</c>"},
        {Format::Xml, "<c a='Me123' a='Me123'/>"},
        {Format::Json, "{\n  \"SmtpPassword\": \"Pw\"Leak<Me123\"\n}"},
        {Format::Json, "{\"a\": Me123}"},
        {Format::Json, "{\"a\": \"Me123"},
    };
    for (const auto& [format, text] : broken) {
        const auto reason = format_check::parseProblem(format, text);
        // Must be an ASSERT: a text that parsed without a problem would leave the optional empty,
        // and the lines below dereference it.
        ASSERT_TRUE(reason.has_value()) << text;
        EXPECT_EQ(reason->find("Me123"), std::string::npos) << *reason;
        EXPECT_EQ(reason->find("Leak"), std::string::npos) << *reason;
        // Without this check a blank or general message would pass too; the user still needs the
        // place of the error.
        EXPECT_NE(reason->find("line "), std::string::npos) << *reason;
    }
}

} // namespace
