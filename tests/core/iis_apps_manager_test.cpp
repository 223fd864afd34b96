// Tests of the IIS set-up: the script text and its literals, the elevated command, the run through a stand-in
// powershell.exe, and the IIS application names of configurations.xml.
#include "app_folder_fixture.h"
#include "fake_powershell_fixture.h"
#include "json_text.h"

#include "iis_apps_manager.h"
#include "installer_utils.h"
#include "line_ends.h"
#include "platform.h"
#include "platform_files.h"
#include "platform_process.h"
#include "process_util.h"
#include "utf8_util.h"

#include <map>
#include <random>
#include <stdexcept>

namespace iam = iis_apps_manager;

namespace {

// The order counts: physical_path is first, then the three application names, the site and the
// pool. The grammar tests pair their value lists with these names by index.
const std::vector<std::string> VARIABLES = {"physical_path", "TRV_App",   "TRV_Api",
                                            "TRV_Report",    "site_name", "app_pool_name"};

// The characters that PowerShell takes for a single quote, in UTF-8.
bool quoteAt(const std::string& text, std::size_t i, std::size_t* length)
{
    // Reads text[i] without a check, so the caller must pass an index inside the text. *length is
    // set only when a quote is found.
    if (text[i] == '\'') {
        *length = 1;
        return true;
    }
    // U+2018 to U+201B are the bytes E2 80 98 to E2 80 9B. The size check covers a text cut off
    // after two bytes, and the casts are needed because a plain char may be signed, in which case
    // 0x98 would compare as a negative number.
    if (text.compare(i, 2, "\xE2\x80") == 0 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 2]) >= 0x98 &&
        static_cast<unsigned char>(text[i + 2]) <= 0x9B) {
        *length = 3;
        return true;
    }
    return false;
}

// Reads a single-quoted literal starting at `open` the way PowerShell's tokenizer does (two quote characters in a
// row stand for the second, a lone one ends it). Returns the value and sets *end to the index after the literal.
std::string readLiteral(const std::string& text, std::size_t open, std::size_t* end)
{
    std::size_t length = 0;
    // The literal must begin exactly at `open`; the opening quote may be any of the five quote
    // characters.
    if (open >= text.size() || !quoteAt(text, open, &length))
        throw std::runtime_error("no literal at " + std::to_string(open));
    std::string value;
    std::size_t i = open + length;
    while (i < text.size()) {
        // Copying byte by byte keeps longer UTF-8 characters whole: neither ' nor E2 occurs as a
        // continuation byte, so a quote cannot be seen in the middle of another character.
        if (!quoteAt(text, i, &length)) {
            value += text[i++];
            continue;
        }
        // A second length is needed because the two quotes of a pair may differ in size. In ''
        // followed by a typographic quote and a last ', the first quote opens, the next two give
        // the typographic one as the value, and the last one closes.
        std::size_t next_length = 0;
        if (i + length < text.size() && quoteAt(text, i + length, &next_length)) {
            value += text.substr(i + length, next_length);
            i += length + next_length;
            continue;
        }
        *end = i + length;
        // Reached at a quote with no other quote after it. The end index lies just behind it, so
        // the caller can cut out the literal with its quotes.
        return value;
    }
    throw std::runtime_error("unterminated literal");
}

// The values of the six variables, and the script with each of their literals replaced by <literal>.
struct SplitScript
{
    std::map<std::string, std::string> values;
    // Two scripts with equal skeletons differ in nothing but their six literals.
    std::string skeleton;
};

// Takes the script by value because it is edited while it is searched. Each literal is replaced as
// soon as it is read, so a hostile text already handled cannot be taken for the assignment of a
// later variable.
SplitScript splitLiterals(std::string script)
{
    SplitScript split;
    for (const std::string& variable : VARIABLES) {
        // The line feed in front ties the search to an assignment at the start of a line and skips
        // uses such as the comparison with $site_name. It also means that the script text is
        // expected with a line feed before each assignment.
        const std::string assignment = "\n$" + variable + " = ";
        const std::size_t at = script.find(assignment);
        if (at == std::string::npos) throw std::runtime_error("no assignment of $" + variable);
        std::size_t end = 0;
        const std::size_t open = at + assignment.size();
        split.values[variable] = readLiteral(script, open, &end);
        // This changes the length of the script, which is why each round searches from the
        // beginning and keeps no position from the one before.
        script.replace(open, end - open, "<literal>");
    }
    split.skeleton = script;
    return split;
}

// The expected form of physical_path: the script carries Windows separators, while the other five
// values stay as they are.
std::string withBackslashes(std::string text)
{
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
    return text;
}

struct Hostile
{
    // Also used as the suffix of the test name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    std::string value;
    // Without this, a failing test would print the raw value, with its line feeds and quotes,
    // instead of a readable name.
    friend void PrintTo(const Hostile& h, std::ostream* os) { *os << h.name; }
};

// Used for script values, for folder names and for the grammar check. In "breakout" an undoubled
// quote would end the literal after "a" and leave Stop-Computer as a command; doubled, it stays
// text. The non-ASCII row has Ñ and Ò, whose second bytes 91 and 92 are curly quotes in
// Windows-1252. Its string is split before "and" because the hex escape would otherwise take in
// the "a".
const std::vector<Hostile> HOSTILE = {
    {"ascii_quote", "O'Brien's site"},
    {"typographic_quotes", "\xE2\x80\x98left\xE2\x80\x99 right \xE2\x80\x9Alow\xE2\x80\x9B reversed"},
    {"quote_last", "ends with '"},
    {"only_quotes", "''\xE2\x80\x99'"},
    {"quote_then_typographic", "'\xE2\x80\x99"},
    {"breakout", "a'; Stop-Computer; '"},
    {"typographic_breakout", "a\xE2\x80\x99; Stop-Computer; \xE2\x80\x98"},
    {"subexpression", "$(Remove-Item C:\\ -Recurse)"},
    {"variables", "$env:USERNAME $site_name ${x}"},
    {"backticks", "tick`n `' `\" end`"},
    {"semicolon_pipe_ampersand", "; | & > < % @ 2>&1"},
    {"line_feeds", "first\nsecond\r\nthird\n"},
    {"double_quotes", "say \"hi\" and \"\""},
    {"non_ascii", "Z\xC3\xBCrich \xC3\x91"
                  "and\xC3\xBA \xC3\x92 \xD0\x94\xD0\x9E\xD0\x9C \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
    {"here_string", "@'\n'@\n@\"\n\"@"},
    {"comment_marks", "# not <# a #> comment"},
    {"brackets", "[x] {y} (z) *?"},
    {"slashes_and_trailing_backslash", "C:/inetpub/Tarvik 2025.1/\\"},
    {"empty", ""},
    {"blanks", "  \t "},
};

class HostileScriptValues : public ::testing::TestWithParam<Hostile>
{
};

// Each of the six values, the same hostile text everywhere, stays one literal: read as PowerShell reads it, every
// variable has exactly its value, and the rest of the script is the same as with harmless values.
TEST_P(HostileScriptValues, StayOneLiteralEach)
{
    const std::string& value = GetParam().value;
    // The reference script. Its values hold no quotes, line ends or other special characters, so
    // its skeleton shows the fixed part of the text.
    const SplitScript harmless =
        splitLiterals(iam::createScriptText({"App", "Api", "Report"}, "C:\\T", "Site", "Pool"));
    const SplitScript hostile = splitLiterals(iam::createScriptText({value, value, value}, value, value, value));
    for (const std::string& variable : VARIABLES)
        EXPECT_EQ(hostile.values.at(variable), variable == "physical_path" ? withBackslashes(value) : value)
            << variable;
    // Equal values alone would not be enough: text that escaped from a literal would show up here
    // as a difference in the rest of the script.
    EXPECT_EQ(hostile.skeleton, harmless.skeleton);
}

INSTANTIATE_TEST_SUITE_P(Values, HostileScriptValues, ::testing::ValuesIn(HOSTILE),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(IisScript, ValuesGoToTheirVariablesAndOnlyTheFirstThreeNamesCount)
{
    const std::string script = iam::createScriptText({"WebApp", "WebApi", "Reports", "Fourth", "Fifth"},
                                                     "D:/sites/Tarvik/", "My Site", "Pool");
    const SplitScript split = splitLiterals(script);
    // The trailing slash of the path is converted as well, not dropped. The three names are
    // assigned by position: web application, API, reports.
    EXPECT_EQ(split.values, (std::map<std::string, std::string>{{"physical_path", "D:\\sites\\Tarvik\\"},
                                                                {"TRV_App", "WebApp"},
                                                                {"TRV_Api", "WebApi"},
                                                                {"TRV_Report", "Reports"},
                                                                {"site_name", "My Site"},
                                                                {"app_pool_name", "Pool"}}));
    EXPECT_EQ(script.find("Fourth"), std::string::npos);
    EXPECT_EQ(script.find("Fifth"), std::string::npos);
    // The path must not appear a second time in its original form, outside the variable that was
    // checked above.
    EXPECT_EQ(script.find("D:/"), std::string::npos);
}

// What the script does is shown by running it in PowerShell 7 against the stand-in IIS (iis_powershell_test.cpp,
// IisInPowerShell); here only what a run cannot show.
TEST(IisScript, LoadsTheModuleFirstAndComparesTheSiteWhole)
{
    const std::string script = iam::createScriptText({"A", "B", "C"}, "C:\\T", "Site", "Pool");
    // Both sides are positions: the first one of the import and the first character that is not
    // white space. They are equal only if nothing, not even a comment, stands before the import.
    EXPECT_EQ(script.find("Import-Module WebAdministration"), script.find_first_not_of(" \t\r\n"))
        << "the module is loaded before any of its cmdlets";
    // -eq compares the complete name, so a site called "Site 2" does not pass for "Site".
    EXPECT_NE(script.find("if ($site.Name -eq $site_name)"), std::string::npos);
    // A part of a site's name, or a name with pattern characters, must not pass the check.
    EXPECT_EQ(script.find("-match"), std::string::npos);
    EXPECT_EQ(script.find("-like"), std::string::npos);
}

TEST(IisScript, FewerThanThreeNamesAreRefused)
{
    // Zero, one and two names. The exception must be std::invalid_argument and state what is
    // needed; another exception type would fail the test.
    for (const auto& names : std::vector<std::vector<std::string>>{{}, {"A"}, {"A", "B"}}) {
        try {
            iam::createScriptText(names, "C:\\T", "Site", "Pool");
            ADD_FAILURE() << names.size() << " names accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("three IIS application names"), std::string::npos) << e.what();
        }
    }
}

// ---- the elevated command ---------------------------------------------------------------------------------------

std::string fromBase64(const std::string& text)
{
    // The position of a character in this string is its six-bit value.
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    std::uint32_t group = 0;
    int bits = 0;
    for (const char c : text) {
        // Padding ends the data. The bits left over at that point are filler and are dropped.
        if (c == '=') break;
        const std::size_t digit = digits.find(c);
        if (digit == std::string::npos) throw std::runtime_error(std::string("not Base64: ") + c);
        // Six bits are added for each character and a byte is taken as soon as eight are waiting.
        // For "ZA" the group is 25 * 64 + 0 = 1600 with 12 bits; shifting right by 4 gives 100,
        // the letter d, and 4 bits stay for the next round.
        group = (group << 6) | static_cast<std::uint32_t>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // The group is never cleared, so bits already used remain above the wanted ones; the
            // mask removes them.
            bytes += static_cast<char>((group >> bits) & 0xFF);
        }
    }
    return bytes;
}

// UTF-16LE bytes to UTF-8.
std::string fromUtf16le(const std::string& bytes)
{
    std::string out;
    // Two bytes make one unit, low byte first. The condition i + 1 < size ignores a single byte at
    // the end.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t cp = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        // A first surrogate is joined with the unit after it only if that unit is present in full.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low =
                static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
            // For U+1F600 the units are D83D and DE00: 10000 + (3D << 10) + 200, in hexadecimal,
            // gives 1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            // Skips the second unit; the loop itself moves past only one.
            i += 2;
        }
        utf8_util::append(out, cp);
    }
    return out;
}

// -Wait and -PassThru together make the exit code of the elevated process available to the Exit
// line that follows. The encoded command sits inside a double-quoted string, which works because
// Base64 has only letters, digits, +, / and =, so nothing in it ends the string or is expanded.
const std::string OUTER_START = "$process = Start-Process -ErrorAction Stop -Verb RunAs -PassThru -Wait powershell.exe "
                                "-Args \"-ExecutionPolicy Bypass -noprofile "
                                "-EncodedCommand ";
const std::string OUTER_END = "\"\nExit $process.ExitCode";

// The elevated command as the elevated powershell.exe receives it.
std::string decodedElevatedCommand(const std::string& outer)
{
    // The size check comes before the comparison at the end, so that start and end cannot overlap
    // and neither subtraction can wrap around.
    if (outer.rfind(OUTER_START, 0) != 0 || outer.size() < OUTER_START.size() + OUTER_END.size() ||
        outer.compare(outer.size() - OUTER_END.size(), OUTER_END.size(), OUTER_END) != 0)
        throw std::runtime_error("unexpected outer command: " + outer);
    return fromUtf16le(
        fromBase64(outer.substr(OUTER_START.size(), outer.size() - OUTER_START.size() - OUTER_END.size())));
}

TEST(IisElevatedCommand, EncodedAsBase64OfUtf16le)
{
    // Three letters become the six bytes 64 00 69 00 72 00, which fill eight Base64 characters
    // without padding. There is no byte-order mark in front.
    EXPECT_EQ(iam::encodeCommand("dir"), "ZABpAHIA");
    EXPECT_EQ(iam::encodeCommand("\xC3\xA9"), "6QA=");             // é
    EXPECT_EQ(iam::encodeCommand("\xF0\x9F\x98\x80"), "PdgA3g=="); // a character beyond U+FFFF: a surrogate pair
    EXPECT_EQ(iam::encodeCommand(""), "");
}

TEST(IisElevatedCommand, RunsTheScriptInTheFolderAndPassesItsExitCodeOn)
{
    // $LASTEXITCODE starts at 1, so a script that never sets it does not look like a success.
    // Set-Location comes before the script because both file paths are relative, and -ErrorAction
    // Stop keeps the script from being started in a wrong folder. 2>&1 sends errors into the same
    // output file as normal output.
    EXPECT_EQ(
        iam::elevatedCommand("C:\\Program Files\\Tarvik Installer"),
        "$LASTEXITCODE = 1; Set-Location -LiteralPath 'C:\\Program Files\\Tarvik Installer' -ErrorAction Stop; & { & "
        "powershell_scripts/IIS_Apps_create.ps1 } 2>&1 | Out-File -Encoding UTF8 -FilePath "
        "powershell_scripts/redirect_output.txt; exit $LASTEXITCODE");
}

class HostileFolders : public ::testing::TestWithParam<Hostile>
{
};

// Whatever the application folder is called, the outer command is the fixed text around Base64, and the elevated
// command it carries holds the folder as one literal.
TEST_P(HostileFolders, ReachTheElevatedCommandAsOneLiteral)
{
    const std::string& folder = GetParam().value;
    const std::string outer = iam::outerCommand(folder);
    // Decoding first checks that the fixed text around the Base64 is unchanged, and throws if it
    // is not.
    const std::string elevated = decodedElevatedCommand(outer);
    EXPECT_EQ(elevated, iam::elevatedCommand(folder));
    const std::string prefix = "$LASTEXITCODE = 1; Set-Location -LiteralPath ";
    // An assertion that ends the test: the literal is read at the length of this prefix, so
    // reading on would make no sense if the prefix differed.
    ASSERT_EQ(elevated.rfind(prefix, 0), 0U) << elevated;
    std::size_t end = 0;
    // Unlike the physical path in the script, the folder is not converted; its slashes come back
    // as they were given.
    EXPECT_EQ(readLiteral(elevated, prefix.size(), &end), folder);
    std::size_t harmless_end = 0;
    const std::string harmless = iam::elevatedCommand("C:\\T");
    // Only the end position matters here. What follows the literal must be the same for both
    // folders.
    readLiteral(harmless, prefix.size(), &harmless_end);
    EXPECT_EQ(elevated.substr(end), harmless.substr(harmless_end));
}

INSTANTIATE_TEST_SUITE_P(Folders, HostileFolders, ::testing::ValuesIn(HOSTILE),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- the PowerShell grammar ------------------------------------------------------------------------------------

// Runs the PowerShell grammar checker that tests/setup/ps_check.sh installs into the build folder; skips the test
// when node or the checker is missing.
class PowerShellGrammar : public AppFolderTest
{
  protected:
    void SetUp() override
    {
        // The base set-up runs first, also when the test is then skipped.
        AppFolderTest::SetUp();
        // The colon is the separator of PATH on Unix-like systems. sh is needed as well as node
        // because check() starts the checker through it.
        if (!FakePowerShell::shellAvailable() ||
            !process_util::findOnPath("node", platform::environmentVariable("PATH"), ':'))
            GTEST_SKIP() << "node (Debian: nodejs) or sh is not installed; the grammar check needs both";
        // The checker script and the grammar package are tested separately, since a script without
        // its package could not parse anything. GTEST_SKIP in SetUp keeps the test body from
        // running.
        if (!std::filesystem::exists(checker) ||
            !std::filesystem::exists(checker.parent_path() / "node_modules" / "tree-sitter-powershell"))
            GTEST_SKIP() << "the PowerShell grammar checker is not installed; run tests/setup/ps_check.sh "
                         << TARVIK_BINARY_DIR << " (scripts/test does)";
    }

    // The checker's exit status and report for the cases (a JSON list of case objects, see check.mjs).
    std::pair<int, std::string> check(const std::string& cases) const
    {
        // The caller supplies only the case objects, separated by commas; the object and the list
        // around them are added here.
        writeFile("cases.json", "{\"cases\": [\n" + cases + "\n]}\n");
        // The checker's path is passed as $0 and not pasted into the command, so blanks in it need
        // no quoting. exec replaces the shell with node, and both output streams go to
        // checker.txt, which becomes the report.
        const int status = platform::runProcess(
            "sh", {"-c", "exec node \"$0\" cases.json > checker.txt 2>&1", platform::utf8Path(checker)});
        return {status, readFile("checker.txt")};
    }

    const std::filesystem::path checker = std::filesystem::path(TARVIK_BINARY_DIR) / "ps_check" / "check.mjs";
};

// The generated texts parse under a real PowerShell grammar (tree-sitter-powershell, through the checker that
// tests/setup/ps_check.sh installs into the build folder) with every value as one single-quoted literal, and hostile
// values change nothing but their own literal.
TEST_F(PowerShellGrammar, ScriptsAndCommandsParseWithEveryValueOneLiteral)
{
    std::string cases;
    // `checks` is ready-made JSON that starts with a comma, or "" for a case that only has to
    // parse and match its group. Texts with the same group must have the same syntax tree.
    const auto add = [&cases](const std::string& name, const std::string& text, const std::string& group,
                              const std::string& checks) {
        cases += std::string(cases.empty() ? "" : ",\n") + "{\"name\": " + jsonQuote(name) +
                 ", \"group\": " + jsonQuote(group) + ", \"text\": " + jsonQuote(text) + checks + "}";
    };
    // The values must be in the order of VARIABLES, with the path first and already with
    // backslashes.
    const auto variables = [](const std::vector<std::string>& values) {
        std::string json = ", \"variables\": {";
        for (std::size_t i = 0; i < VARIABLES.size(); ++i)
            json += (i ? ", " : "") + jsonQuote(VARIABLES[i]) + ": " + jsonQuote(values[i]);
        return json + "}";
    };
    // Asks the checker to confirm that the argument of Set-Location is exactly this path.
    const auto folderArgument = [](const std::string& path) {
        return ", \"arguments\": [{\"command\": \"Set-Location\", \"parameter\": \"-LiteralPath\", \"value\": " +
               jsonQuote(path) + "}]";
    };

    // The harmless texts go in first, so each group's shape is set by a text without special
    // characters and the hostile ones are compared with it.
    add("harmless script", iam::createScriptText({"App", "Api", "Report"}, "C:/T", "Site", "Pool"), "script",
        variables({"C:\\T", "App", "Api", "Report", "Site", "Pool"}));
    add("harmless outer command", iam::outerCommand("C:\\T"), "outer", "");
    add("harmless elevated command", iam::elevatedCommand("C:\\T"), "elevated", folderArgument("C:\\T"));
    for (const Hostile& hostile : HOSTILE) {
        const std::string& v = hostile.value;
        add(std::string("script ") + hostile.name, iam::createScriptText({v, v, v}, v, v, v), "script",
            variables({withBackslashes(v), v, v, v, v, v}));
        const std::string outer = iam::outerCommand(v);
        add(std::string("outer command ") + hostile.name, outer, "outer", "");
        // The text checked is the one decoded from the outer command, so an error in the encoding
        // would show up here too.
        add(std::string("elevated command ") + hostile.name, decodedElevatedCommand(outer), "elevated",
            folderArgument(v));
    }
    const auto [status, report] = check(cases);
    EXPECT_EQ(status, 0) << report;
    // With the 20 hostile values this is 3 + 3 * 20 = 63 texts. Checking the number as well as the
    // status keeps a run that skipped cases from passing.
    EXPECT_NE(report.find("checked " + std::to_string(3 + 3 * HOSTILE.size()) + " texts, 0 failed"), std::string::npos)
        << report;
}

// Not only the values someone thought of: random strings of the characters that mean something to PowerShell (every
// kind of quote, expansion, escape, comment and line end) each read back from the script as exactly themselves, and
// the script's syntax tree is the same for all of them. (No NUL: the grammar takes it for the end of the text.)
TEST_F(PowerShellGrammar, RandomValuesReadBackAsThemselves)
{
    // Pairs such as '' and $( are pieces of their own, so sequences with a special meaning turn up
    // more often than from single characters alone.
    static const std::vector<std::string> PIECES = {
        "'",  "\u2018", "\u2019", "\u201a", "\u201b",     "''",     "\"",   "\u201c", "\u201d", "$",    "$(",
        "${", "@(",     "@'",     "'@",     "`",          "`'",     "\\",   "/",      "(",      ")",    "{",
        "}",  ";",      "#",      "<#",     "#>",         "|",      "&",    "\n",     "\r",     "\r\n", "\t",
        " ",  "a",      "Z",      "\u00e9", "\U0001f600", "\u2028", "\x01", "\x1b",   "\x7f"};
    // A fixed seed, so a failure can be repeated. The C++ standard fixes the numbers this
    // generator yields, and taking the remainder avoids the distribution classes, whose results
    // may differ between libraries.
    std::mt19937 random(20261214);
    const auto value = [&random] {
        std::string text;
        // The length is drawn once, before the loop: 0 to 9 pieces, so empty values occur too.
        for (std::size_t n = random() % 10; n > 0; --n)
            text += PIECES[random() % PIECES.size()];
        return text;
    };
    constexpr int count = 200;
    std::string cases;
    for (int i = 0; i < count; ++i) {
        std::vector<std::string> values;
        for (std::size_t k = 0; k < VARIABLES.size(); ++k)
            values.push_back(value());
        // The values are numbered as in VARIABLES, but the function takes the names first and the
        // path second, hence the mixed indexes.
        const std::string script =
            iam::createScriptText({values[1], values[2], values[3]}, values[0], values[4], values[5]);
        // Done after the script was made: the function gets the original path, and just the
        // expected value is converted.
        values[0] = withBackslashes(values[0]);
        std::string json = ", \"variables\": {";
        for (std::size_t k = 0; k < VARIABLES.size(); ++k)
            json += (k ? ", " : "") + jsonQuote(VARIABLES[k]) + ": " + jsonQuote(values[k]);
        // The two closing braces end the variables object and then the case. The 200 cases share
        // one group, which is what demands the same syntax tree from each.
        cases += std::string(cases.empty() ? "" : ",\n") + "{\"name\": \"random " + std::to_string(i) +
                 "\", \"group\": \"script\", \"text\": " + jsonQuote(script) + json + "}}";
    }
    const auto [status, report] = check(cases);
    EXPECT_EQ(status, 0) << report;
    EXPECT_NE(report.find("checked " + std::to_string(count) + " texts, 0 failed"), std::string::npos) << report;
}

// The checker itself must catch what it is there for.
TEST_F(PowerShellGrammar, CheckerRejectsABrokenLiteral)
{
    // Each faulty case breaks a different rule: a curly quote that ends the literal early, text
    // that does not parse, a value that is not one literal, and a different shape within a group.
    // "shape 1" is correct and sets the shape for "shape 2", so four of the five fail.
    const auto [status, report] = check(
        "{\"name\": \"lone typographic quote\", \"text\": \"$site_name = 'a\xE2\x80\x99; calc'\\n\","
        " \"variables\": {\"site_name\": \"a\xE2\x80\x99; calc\"}},"
        "{\"name\": \"unbalanced\", \"text\": \"if ($a) { Write-Output ('x' \\n\"},"
        "{\"name\": \"concatenated\", \"text\": \"$site_name = 'a' + $b\\n\", \"variables\": {\"site_name\": \"a\"}},"
        "{\"name\": \"shape 1\", \"group\": \"g\", \"text\": \"$x = 'a'\\n\"},"
        "{\"name\": \"shape 2\", \"group\": \"g\", \"text\": \"$x = 'a'; calc\\n\"}");
    EXPECT_EQ(status, 1) << report;
    for (const char* name : {"lone typographic quote", "unbalanced", "concatenated", "shape 2"})
        EXPECT_NE(report.find(std::string("FAIL ") + name + ":"), std::string::npos) << name << "\n" << report;
    EXPECT_NE(report.find("checked 5 texts, 4 failed"), std::string::npos) << report;
}

// ---- the run --------------------------------------------------------------------------------------------------

class IisRun : public WithFakePowerShell<AppFolderTest>
{
  protected:
    void SetUp() override
    {
        // A skip in the base set-up returns only from that function, not from this one. The null
        // check on `fake` stops here in that case.
        WithFakePowerShell::SetUp();
        if (!fake) return;
        std::filesystem::create_directory("powershell_scripts");
    }

    // The exit code comes first in the pair, then the script's output. The arguments are the same
    // ones that the test of the written script uses to build its expected text.
    std::pair<int, std::string> run()
    {
        return iam::CreateIIsApps(appFolder(), {"TarvikApp", "TarvikWebAPI", "TarvikReportTemplates"},
                                  "C:/inetpub/Tarvik", "Default Web Site", "Tarvik");
    }
};

struct RunCase
{
    const char* name;
    // Decides whether the run is expected to log a "not found" warning for the output file.
    bool output_file_before;            // the output file exists (empty) before the run
    std::optional<std::string> written; // what the stand-in writes to the output file (nullopt: nothing)
    int exit_code;
    std::string expected_output;
    friend void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }
};

class IisRunOutcome : public IisRun, public ::testing::WithParamInterface<RunCase>
{
};

TEST_P(IisRunOutcome, ReturnsExitCodeAndOutputEmptiesTheFileAndLogs)
{
    const RunCase& c = GetParam();
    if (c.output_file_before) writeFile("powershell_scripts/redirect_output.txt", "");
    fake->behave(c.exit_code, c.written);

    EXPECT_EQ(run(), std::make_pair(c.exit_code, c.expected_output));

    EXPECT_TRUE(std::filesystem::exists("powershell_scripts/redirect_output.txt"));
    // The output is emptied once it has been read, so a later run that writes nothing cannot
    // return the text of this one. The file exists afterwards even if it did not before.
    EXPECT_EQ(readFile("powershell_scripts/redirect_output.txt"), "");
    std::vector<std::string> expected_log;
    if (!c.output_file_before)
        expected_log.push_back("WARNING: Filepath: \"powershell_scripts/redirect_output.txt\" not found");
    expected_log.push_back("IIS App creator exit code: " + std::to_string(c.exit_code));
    expected_log.push_back("IIS App creator script output: " + c.expected_output);
    // The whole log is compared, so the order is fixed too: the warning if there is one, then the
    // exit code, then the output with its line ends already converted.
    EXPECT_EQ(logEntries(), expected_log);
}

// Out-File -Encoding UTF8 writes a byte-order mark and CR LF line ends; the mark is dropped, the line ends become "\n".
INSTANTIATE_TEST_SUITE_P(Outcomes, IisRunOutcome,
                         ::testing::Values(RunCase{"success", true, "\xEF\xBB\xBFIIS App TarvikApp created.\r\n\r\n", 0,
                                                   "IIS App TarvikApp created.\n\n"},
                                           RunCase{"errors_counted", true,
                                                   "Move-Item : failed\r\nIIS App TarvikApp created.\r\n", 2,
                                                   "Move-Item : failed\nIIS App TarvikApp created.\n"},
                                           RunCase{"refused", true, std::nullopt, 1, ""},
                                           RunCase{"first_run_refused", false, std::nullopt, 1, ""}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(IisRun, StartsPowerShellWithTheOuterCommandAndWritesTheScript)
{
    run();
    const std::string app_folder = platform::utf8Path(std::filesystem::current_path());
    // The outer command is a single argument, with its blanks, quotes and line feed, and is not
    // split into words. It is built from the full path of the current folder, since the elevated
    // process needs a folder it can change to.
    EXPECT_EQ(fake->arguments(), (std::vector<std::string>{"-ExecutionPolicy", "Bypass", "-noprofile", "-c",
                                                           iam::outerCommand(app_folder)}));
    EXPECT_EQ(decodedElevatedCommand(iam::outerCommand(app_folder)), iam::elevatedCommand(app_folder));
    // A byte-order mark, so that Windows PowerShell reads the script as UTF-8 and not in the system's code page.
    EXPECT_EQ(readFile("powershell_scripts/IIS_Apps_create.ps1"),
              "\xEF\xBB\xBF" +
                  line_ends::toLineEnds(iam::createScriptText({"TarvikApp", "TarvikWebAPI", "TarvikReportTemplates"},
                                                              "C:/inetpub/Tarvik", "Default Web Site", "Tarvik")));
}

TEST_F(IisRun, FewerThanThreeNamesWriteAndStartNothing)
{
    // The names are checked before the first side effect: no script, no started process and not
    // even a log file.
    EXPECT_THROW(iam::CreateIIsApps(appFolder(), {"TarvikApp", "TarvikWebAPI"}, "C:/T", "Site", "Pool"),
                 std::invalid_argument);
    EXPECT_FALSE(fake->wasStarted());
    EXPECT_FALSE(std::filesystem::exists("powershell_scripts/IIS_Apps_create.ps1"));
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
}

TEST_F(IisRun, MissingPowerShellIsAClearError)
{
    // From here on powershell.exe cannot be started, which must surface as a ProcessError and not
    // as an exit code.
    fake->hide();
    try {
        run();
        ADD_FAILURE() << "no error";
    } catch (const platform::ProcessError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("powershell.exe could not be started: ", 0), 0U) << e.what();
    }
    // The log tells why no exit code follows.
    EXPECT_NE(readFile("log.txt").find("] IIS App creator: powershell.exe could not be started: "), std::string::npos)
        << readFile("log.txt");
    // An exit code in the log would suggest that the script had run.
    EXPECT_EQ(readFile("log.txt").find("exit code"), std::string::npos);
}

TEST_F(IisRun, UnwritableScriptIsRaisedBeforeAnythingStarts)
{
    // The elevated command runs whatever stands at this path, so a failed write must stop the run;
    // otherwise an earlier script with other values could be executed.
    std::filesystem::create_directory("powershell_scripts/IIS_Apps_create.ps1"); // a folder cannot be written
    EXPECT_THROW(run(), platform::FileError);
    EXPECT_FALSE(fake->wasStarted());
}

// ---- IIS application names ---------------------------------------------------------------------------------------

class IisAppNames : public AppFolderTest
{
};

TEST_F(IisAppNames, ShippedConfigurationNamesTheThreeApplications)
{
    // Reads the configuration file from the resources folder, so renaming an application there
    // requires a change here.
    std::filesystem::copy_file(std::filesystem::path(TARVIK_RESOURCES_DIR) / "configurations.xml",
                               "configurations.xml");
    EXPECT_EQ(iam::readIISAppNames(appFolder()), (std::vector<std::pair<std::string, std::string>>{
                                                     {"IIS App Name Web App", "TarvikApp"},
                                                     {"IIS App Name WebAPI", "TarvikWebAPI"},
                                                     {"IIS App Name Report Templates", "TarvikReportTemplates"}}));
}

TEST_F(IisAppNames, FirstParagraphAtItsPathTextsUnchanged)
{
    // Three decoys surround the real paragraph: one of the same name directly below the root, a
    // parameter with that name, and a second paragraph later in the same priority. Only the first
    // paragraph inside a priority of parameters counts.
    writeFile("configurations.xml", R"(<configurations>
	<p name="IIS-Applications"><parameter name="decoy">not at the path</parameter></p>
	<parameters>
		<priority name="Required">
			<p name="URLs"><parameter name="IIS-Applications">a parameter, not a paragraph</parameter></p>
		</priority>
		<priority name="Apps">
			<p name="IIS-Applications">
				<parameter name="Web App">  Tarvik App  </parameter>
				<parameter name="Web API"/>
				<other>line
two</other>
			</p>
			<p name="IIS-Applications"><parameter name="later">ignored</parameter></p>
		</priority>
	</parameters>
</configurations>
)");
    // Each child gives one pair, whatever its tag. Blanks and the line feed are kept, an empty
    // element gives "", and a child without a name attribute gets "" as its name.
    EXPECT_EQ(iam::readIISAppNames(appFolder()),
              (std::vector<std::pair<std::string, std::string>>{
                  {"Web App", "  Tarvik App  "}, {"Web API", ""}, {"", "line\ntwo"}}));
}

TEST_F(IisAppNames, MissingParagraphOrFileIsAnError)
{
    // The file is valid XML with a priority and a paragraph, just not the wanted one. The message
    // has to name the missing paragraph, since the same exception type also reports a missing
    // file.
    writeFile("configurations.xml", "<configurations><parameters><priority name=\"x\"><p name=\"URLs\"/></priority>"
                                    "</parameters></configurations>");
    try {
        iam::readIISAppNames(appFolder());
        ADD_FAILURE() << "no error";
    } catch (const platform::FileError& e) {
        EXPECT_NE(std::string(e.what()).find("\"IIS-Applications\""), std::string::npos) << e.what();
    }
    std::filesystem::remove("configurations.xml");
    EXPECT_THROW(iam::readIISAppNames(appFolder()), platform::FileError);
}

} // namespace
