// Tests of export: values read out of an installation's files into configurations.xml, warnings and summary.
#include "core_seams.h"
#include "transfer_fixture.h"

#include "configuration_parameter_manager.h"
#include "configuration_transfer.h"
#include "installer_utils.h"
#include "line_ends.h"
#include "platform_files.h"
#include "regex_util.h"

namespace cpm = configuration_parameter_manager;

namespace {

// Three groups: the text before the value, the value itself, and the text after it. Export stores
// group 2, and the multiple-match warning prints the three as one tuple. The pattern is matched
// without regard to case, so it also finds <ADD KEY="url" VALUE="...">.
const std::string URL_PATTERN = R"((<add key="Url" value=")([^"]*)("))";
// The blanks allowed around the colon and the caseless match let this find "MAIL" : "..." in the
// JSON file below.
const std::string MAIL_PATTERN = R"(("mail"\s*:\s*")([^"]*)("))";

// The url goes in unescaped between the quotes that URL_PATTERN looks for, so blanks, tabs and
// control characters reach the export exactly as given. A double quote in it would end the matched
// value early.
std::string webConfig(const std::string& url)
{
    return "<configuration>\n  <appSettings>\n    <add key=\"Url\" value=\"" + url +
           "\"/>\n  </appSettings>\n"
           "</configuration>\n";
}

class ExportTest : public TransferTest
{
};

TEST_F(ExportTest, StoresValuesAfterBannerAndVersionWarnings)
{
    // The first braces hold export root, import root, export version and import version. The last
    // one is empty here, which causes the one warning expected before the banner. Url is looked up
    // in two files, so their values are compared with each other.
    setUpTransfer({"inst", "other", "V1", ""}, {{"Url", "old"}, {"Mail", ""}},
                  {{"V1",
                    {{"Url", {{"/web.config", URL_PATTERN}, {"/app/settings.json", R"(("url": ")([^"]*)("))"}}},
                     {"Mail", {{"/app/settings.json", MAIL_PATTERN}}}}}});
    writeFile("inst/web.config", webConfig("\thttps://tarvik.example "));
    // CR LF line ends, leading blanks, an upper-case key and non-ASCII text in one file. Mail also
    // holds < > and ', so the value must survive being written into XML and read back.
    writeFile("inst/app/settings.json",
              "{\r\n  \"url\": \"  https://tarvik.example\",\r\n  \"MAIL\" : \"Zoë <it's@x>\"\r\n}");

    // The missing import version is logged, yet the summary still says 0: what is logged before
    // the banner is not part of the count.
    EXPECT_EQ(configuration_transfer::exportConfigurations(appFolder()), "Export completed with 0 Warnings.");

    const auto log = splitAtBanner("Exporting configuration parameters...");
    EXPECT_EQ(log.before,
              std::vector<std::string>{"WARNING: No value found for import TRV version in configurations.xml ."});
    EXPECT_EQ(log.after, std::vector<std::string>{}) << "equal after trimming every kind of white space";
    // Trimming for comparison and trimming for storage differ. Both files agree once the tab and
    // the blanks are removed, but the stored text loses only its trailing blank and keeps its
    // leading tab.
    EXPECT_EQ(storedValue("Url"), "\thttps://tarvik.example") << "the first value, only blanks trimmed";
    EXPECT_EQ(storedValue("Mail"), "Zoë <it's@x>");
    EXPECT_TRUE(readFile("configurations.xml").starts_with(line_ends::toLineEnds("<configurations>\n\t<folderpaths>")))
        << "re-indented";
}

TEST_F(ExportTest, MultipleMatchesWarnWithEveryTripleAndExportTheFirst)
{
    // One file is listed and each file contributes at most its first match, so two matches in it
    // give the multiple-match warning and no "Different Values" warning on top.
    setUpTransfer({"inst", "", "V1", "V1"}, {{"Url", "old"}}, {{"V1", {{"Url", {{"/web.config", URL_PATTERN}}}}}});
    writeFile("inst/web.config", webConfig("a") + "<ADD KEY=\"url\" VALUE=\"it's C:\\x\t\"/>");

    EXPECT_EQ(configuration_transfer::exportConfigurations(appFolder()), "Export completed with 1 Warnings.");
    // Values are printed as Python would print a list of tuples: single quotes by default, double
    // quotes around a text that holds a single quote, a doubled backslash, and \t for a tab. These
    // are raw strings, so the backslashes seen here are the ones in the log.
    EXPECT_EQ(
        splitAtBanner("Exporting configuration parameters...").after,
        std::vector<std::string>{
            R"(WARNING: Multiple matches found for parameter Url in inst/web.config. [('<add key="Url" value="', )"
            R"('a', '"'), ('<ADD KEY="url" VALUE="', "it's C:\\x\t", '"')] First match will be used for export.)"});
    EXPECT_EQ(storedValue("Url"), "a");
}

struct ValuesCase
{
    const char* name;
    std::string first;
    std::string second;
    // The text expected in configurations.xml: the first file's value after trimming blanks only,
    // whether or not the second file agrees.
    std::string stored;
    std::string warning; // "" when the values agree
};

// The fixture's base is not a parameterized test class, so the parameter comes in through
// WithParamInterface.
class DifferentValues : public ExportTest, public ::testing::WithParamInterface<ValuesCase>
{
};

TEST_P(DifferentValues, AreComparedTrimmedAndCaseSensitive)
{
    // The order of the two files matters: a.config is listed first, so its value is the one stored
    // and the first one in the warning.
    setUpTransfer({"inst", "", "V1", "V1"}, {{"Url", "old"}},
                  {{"V1", {{"Url", {{"/a.config", URL_PATTERN}, {"/b.config", URL_PATTERN}}}}}});
    writeFile("inst/a.config", webConfig(GetParam().first));
    writeFile("inst/b.config", webConfig(GetParam().second));

    // An empty expected warning stands for agreement, and both the count in the summary and the
    // expected log follow from it.
    const bool differ = !GetParam().warning.empty();
    EXPECT_EQ(configuration_transfer::exportConfigurations(appFolder()),
              differ ? "Export completed with 1 Warnings." : "Export completed with 0 Warnings.");
    EXPECT_EQ(splitAtBanner("Exporting configuration parameters...").after,
              differ ? std::vector<std::string>{GetParam().warning} : std::vector<std::string>{});
    EXPECT_EQ(storedValue("Url"), GetParam().stored);
}

// The first two rows agree after trimming, even across a line feed and U+3000, and "x\n" is stored
// with its line feed. In the last row an empty match still counts as a found value: it is first,
// so "" is stored. That row also shows ü printed as it is and the invisible U+200B printed as an
// escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, DifferentValues,
    ::testing::Values(
        ValuesCase{"tab_and_blanks", "\tC:\\Tarvik ", "C:\\Tarvik", "\tC:\\Tarvik", ""},
        ValuesCase{"line_feed_and_unicode_space", "x\n", "\u3000x", "x\n", ""},
        ValuesCase{"case_differs", "Abc", "abc", "Abc",
                   "WARNING: Different Values for parameter Url have been found: ['Abc', 'abc'] First value of list "
                   "will be used."},
        ValuesCase{"quote_and_backslash", "it's", "C:\\1\\2", "it's",
                   R"(WARNING: Different Values for parameter Url have been found: ["it's", 'C:\\1\\2'] First value )"
                   "of list will be used."},
        ValuesCase{"empty_and_non_ascii", "", "Zürich\u200b", "",
                   R"(WARNING: Different Values for parameter Url have been found: ['', 'Zürich\u200b'] First value )"
                   "of list will be used."}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ExportTest, NothingFoundWarnsPerFileAndKeepsTheStoredText)
{
    // A real line feed inside the pattern. The log must show it as the two characters \n, so that
    // the warning stays on one line.
    const std::string two_line_pattern = "(key)\n(x)(y)";
    setUpTransfer({"inst", "", "V1", "V1"}, {{"Url", "old value"}},
                  {{"V1", {{"Url", {{"/missing.config", URL_PATTERN}, {"/web.config", two_line_pattern}}}}}});
    writeFile("inst/web.config", "key=1\n");

    // Four entries are logged but three are counted: one "No matches" for each of the two files
    // and one for the parameter as a whole. The "Filepath not found" entry is not counted.
    EXPECT_EQ(configuration_transfer::exportConfigurations(appFolder()), "Export completed with 3 Warnings.");
    EXPECT_EQ(splitAtBanner("Exporting configuration parameters...").after,
              (std::vector<std::string>{
                  "WARNING: Filepath: \"inst/missing.config\" not found",
                  "WARNING: No matches found while looking for parameter Url in inst/missing.config using the Regex "
                  "pattern " +
                      URL_PATTERN,
                  R"(WARNING: No matches found while looking for parameter Url in inst/web.config using the Regex )"
                  R"(pattern (key)\n(x)(y))",
                  "WARNING: No matches found while looking for parameter Url in the files: ['/missing.config', "
                  "'/web.config'] No value will be inserted."}));
    // With no value from either file the old text stays; it is not replaced by an empty one.
    EXPECT_EQ(storedValue("Url"), "old value");
}

struct UnreadableCase
{
    const char* name;
    const char* file; // bytes of inst/databases.xml; nullptr: no such file, "<folder>": a folder stands there
};

// The three cases must be indistinguishable in the result: no file, a folder in its place, and
// bytes that are not UTF-8 lead to the same warnings and the same stored value.
class UnreadableFile : public ExportTest, public ::testing::WithParamInterface<UnreadableCase>
{
};

// A whole-file pattern matches any text, also the "" that an unreadable file reads as: that "" must never replace
// the stored value.
TEST_P(UnreadableFile, HasNoMatchAndKeepsTheStoredValue)
{
    // Groups 1 and 3 are empty and group 2 takes the whole text. [\s\S] is used because a dot does
    // not match line ends by default. On "" the pattern still matches, with an empty group 2.
    const std::string whole_file = R"(^()([\s\S]*)()$)";
    setUpTransfer({"inst", "", "V1", "V1"}, {{"Databases", "<databases>stored</databases>"}},
                  {{"V1", {{"Databases", {{"/databases.xml", whole_file}}}}}});
    // nullptr becomes "" here, but the branches below test the pointer again, so for the "missing"
    // case nothing is created.
    const std::string file = GetParam().file ? GetParam().file : "";
    if (file == "<folder>")
        std::filesystem::create_directories("inst/databases.xml");
    else if (GetParam().file)
        writeFile("inst/databases.xml", file);

    // Two of the three log entries count: the one for the file and the one for the parameter.
    // "Filepath not found" is left out of the count.
    EXPECT_EQ(configuration_transfer::exportConfigurations(appFolder()), "Export completed with 2 Warnings.");
    EXPECT_EQ(splitAtBanner("Exporting configuration parameters...").after,
              (std::vector<std::string>{
                  "WARNING: Filepath: \"inst/databases.xml\" not found",
                  "WARNING: No matches found while looking for parameter Databases in inst/databases.xml using the "
                  "Regex pattern " +
                      whole_file,
                  "WARNING: No matches found while looking for parameter Databases in the files: ['/databases.xml'] "
                  "No value will be inserted."}));
    EXPECT_EQ(storedValue("Databases"), "<databases>stored</databases>");
}

// In "not_utf8" the byte E9 opens a three-byte UTF-8 sequence, but "<" follows it, so the text
// cannot be decoded.
INSTANTIATE_TEST_SUITE_P(Cases, UnreadableFile,
                         ::testing::Values(UnreadableCase{"missing", nullptr}, UnreadableCase{"folder", "<folder>"},
                                           UnreadableCase{"not_utf8", "<databases>caf\xE9</databases>"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ExportTest, AnEmptyFileIsReadAndMatchedButAnUnreadableOneStillCompilesItsPattern)
{
    setUpTransfer({"inst", "", "V1", "V1"}, {{"Databases", "stored"}},
                  {{"V1", {{"Databases", {{"/databases.xml", R"(^()([\s\S]*)()$)"}}}}}});
    // The counterpart of the unreadable file: this one exists and is read, so its "" is a real
    // value and replaces "stored" without a warning.
    writeFile("inst/databases.xml", "");
    EXPECT_EQ(configuration_transfer::exportConfigurations(appFolder()), "Export completed with 0 Warnings.");
    EXPECT_EQ(storedValue("Databases"), "");

    // The pattern lacks a closing parenthesis and its file does not exist. The error must still
    // come, so a broken pattern is not hidden behind a "not found" warning.
    setUpTransfer({"inst", "", "V1", "V1"}, {{"Databases", "stored"}},
                  {{"V1", {{"Databases", {{"/missing.xml", "(a)(b"}}}}}});
    EXPECT_THROW(configuration_transfer::exportConfigurations(appFolder()), regex_util::RegexError);
}

TEST_F(ExportTest, ValuesThatCannotBeStoredAreWarnedAbout)
{
    // Both values are found in the file but neither can be stored: Url gets a control character
    // that XML 1.0 does not allow, and the element for Gone is taken out below.
    setUpTransfer({"inst", "", "V1", "V1"}, {{"Url", "old"}, {"Gone", "kept"}},
                  {{"V1",
                    {{"Url", {{"/web.config", URL_PATTERN}}},
                     {"Gone", {{"/web.config", R"((<add key="Gone" value=")([^"]*)("))"}}}}}});
    writeFile("inst/web.config", webConfig("bell\x07") + "<add key=\"Gone\" value=\"g\"/>");
    // The element of "Gone" disappears after start-up (the catalogue was read before).
    std::string configuration = readFile("configurations.xml");
    // 39 is the length of the whole element: 23 characters for the start tag, 4 for "kept" and 12
    // for the end tag. Were the text not found, replace would throw, so the test cannot go on with
    // an unchanged file.
    configuration.replace(configuration.find("<parameter name=\"Gone\">kept</parameter>"), 39, "");
    writeFile("configurations.xml", configuration);

    EXPECT_EQ(configuration_transfer::exportConfigurations(appFolder()), "Export completed with 2 Warnings.");
    // A value that cannot be stored is reported like one that was not found, but without a warning
    // for the single file, since the pattern did match there.
    EXPECT_EQ(splitAtBanner("Exporting configuration parameters...").after,
              (std::vector<std::string>{"WARNING: No matches found while looking for parameter Url in the files: "
                                        "['/web.config'] No value will be inserted.",
                                        "WARNING: No matches found while looking for parameter Gone in the files: "
                                        "['/web.config'] No value will be inserted."}));
    EXPECT_EQ(storedValue("Url"), "old");
    // "<missing>" shows that export does not create the element again.
    EXPECT_EQ(storedValue("Gone"), "<missing>");
}

TEST_F(ExportTest, AbsentParametersAreListedNotCounted)
{
    // V1 knows only Url, so Mail and Port are absent from the chosen version. V2 is in the
    // catalogue but not selected and has no influence.
    setUpTransfer({"inst", "", "V1", "V1"}, {{"Url", "u"}, {"Mail", "m"}, {"Port", "p"}},
                  {{"V1", {{"Url", {{"/web.config", URL_PATTERN}}}}}, {"V2", {}}});
    writeFile("inst/web.config", webConfig("new"));

    // The absent parameters leave the count at 0 although each is logged as a warning; the summary
    // lists them by name instead.
    EXPECT_EQ(configuration_transfer::exportConfigurations(appFolder()),
              "Export completed with 0 Warnings.\n\nThe following parameters do not exist in the Version V1\n"
              "and have to be configured manually in the configurations.xml file:\n\nMail, Port");
    EXPECT_EQ(splitAtBanner("Exporting configuration parameters...").after,
              (std::vector<std::string>{"WARNING: The parameter Mail does not exist in the Version V1. No value will "
                                        "be written into configurations.xml",
                                        "WARNING: The parameter Port does not exist in the Version V1. No value will "
                                        "be written into configurations.xml"}));
    EXPECT_EQ(storedValue("Url"), "new");
    EXPECT_EQ(storedValue("Mail"), "m");
}

TEST_F(ExportTest, UnknownOrMissingVersionMakesEveryParameterAbsent)
{
    // The export version is empty and the import version is set, so just the export one is
    // reported before the banner. The empty version then appears as nothing in the messages, which
    // leaves the blank after "Version".
    setUpTransfer({"inst", "", "", "V1"}, {{"Url", "u"}, {"Mail", "m"}},
                  {{"V1", {{"Url", {{"/web.config", URL_PATTERN}}}}}});
    EXPECT_EQ(configuration_transfer::exportConfigurations(appFolder()),
              "Export completed with 0 Warnings.\n\nThe following parameters do not exist in the Version \n"
              "and have to be configured manually in the configurations.xml file:\n\nUrl, Mail");
    const auto log = splitAtBanner("Exporting configuration parameters...");
    EXPECT_EQ(log.before,
              std::vector<std::string>{"WARNING: No value found for export TRV version in configurations.xml ."});
    EXPECT_EQ(log.after.front(), "WARNING: The parameter Url does not exist in the Version . No value will be written "
                                 "into configurations.xml");

    // A version that is set but not in the catalogue has the same effect as an empty one, except
    // that the messages now name it.
    cpm::writeTRVVersions(appFolder(), std::string("2099.9"), std::nullopt);
    EXPECT_EQ(configuration_transfer::exportConfigurations(appFolder()),
              "Export completed with 0 Warnings.\n\nThe following parameters do not exist in the Version 2099.9\n"
              "and have to be configured manually in the configurations.xml file:\n\nUrl, Mail");
}

TEST_F(ExportTest, EmptyRootReadsTheRelativePathAlone)
{
    // Root and file path are simply joined, which is why the other tests start their paths with a
    // slash. With an empty root the path has none and is taken relative to the current folder.
    setUpTransfer({"", "", "V1", "V1"}, {{"Url", "u"}}, {{"V1", {{"Url", {{"product/web.config", URL_PATTERN}}}}}});
    writeFile("product/web.config", webConfig("here"));
    EXPECT_EQ(configuration_transfer::exportConfigurations(appFolder()), "Export completed with 0 Warnings.");
    EXPECT_EQ(storedValue("Url"), "here");
}

TEST_F(ExportTest, BrokenConfigurationRaisesBeforeTheBannerAndStaysAsItWas)
{
    setUpTransfer({"inst", "", "V1", "V1"}, {{"Url", "u"}}, {{"V1", {{"Url", {{"/web.config", URL_PATTERN}}}}}});
    // Not well-formed: folderpaths is still open when configurations is closed.
    const std::string malformed = "<configurations><folderpaths></configurations>";
    writeFile("configurations.xml", malformed);
    EXPECT_THROW(configuration_transfer::exportConfigurations(appFolder()), platform::FileError);
    EXPECT_EQ(readFile("configurations.xml"), malformed);
    // This document is well-formed, but its folder path comes from an entity declared in the
    // DOCTYPE. It has to be refused too, and not read with the reference expanded or dropped.
    const std::string entity = "<!DOCTYPE c [<!ENTITY x \"u\">]>\n<configurations><folderpaths><folderpath name=\""
                               "folderpath for export\">&x;</folderpath></folderpaths></configurations>";
    writeFile("configurations.xml", entity);
    EXPECT_THROW(configuration_transfer::exportConfigurations(appFolder()), platform::FileError);
    EXPECT_EQ(readFile("configurations.xml"), entity);
    std::filesystem::remove("configurations.xml");
    EXPECT_THROW(configuration_transfer::exportConfigurations(appFolder()), platform::FileError);
    // Checked once after three failed exports, so none of them may have created the log.
    EXPECT_FALSE(std::filesystem::exists("log.txt")) << "nothing is logged before the document is read";
}

TEST_F(ExportTest, PatternFailuresRaiseNamingTheParameterAndLeaveTheConfigurationAsItWas)
{
    // Url comes first and would be found with the value "new"; then Bad fails to compile. The
    // comparison with the earlier file text shows that a value already found is not written when a
    // later parameter fails.
    setUpTransfer({"inst", "", "V1", "V1"}, {{"Url", "u"}, {"Bad", "b"}},
                  {{"V1", {{"Url", {{"/web.config", URL_PATTERN}}}, {"Bad", {{"/web.config", "(a)(b"}}}}}});
    writeFile("inst/web.config", webConfig("new"));
    const std::string before = readFile("configurations.xml");
    try {
        configuration_transfer::exportConfigurations(appFolder());
        FAIL() << "an invalid pattern must raise";
    } catch (const regex_util::RegexError& error) {
        const std::string message = error.what();
        // A broken pattern is reported against app_data.xml, with parameter, version and relative
        // file. A failure during matching, further down, is reported against the file that was
        // being searched.
        EXPECT_NE(message.find("app_data.xml: parameter \"Bad\", version \"V1\", file \"/web.config\""),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find("'(a)(b'"), std::string::npos) << message;
    }
    EXPECT_EQ(readFile("configurations.xml"), before);

    // A match that has to be given up is raised as well, never taken for "no match".
    setUpTransfer({"inst", "", "V1", "V1"}, {{"Url", "u"}}, {{"V1", {{"Url", {{"/long.txt", "(a+)+()()$"}}}}}});
    // The "!" keeps $ from matching after the run of a's. A backtracking matcher then tries the
    // ways to divide 64 letters among the repeats of (a+)+, and there are 2^63 of them, so the
    // lowered limit is reached quickly.
    writeFile("inst/long.txt", std::string(64, 'a') + "!");
    core_seams::setMatchLimit(100'000);
    try {
        configuration_transfer::exportConfigurations(appFolder());
        // ADD_FAILURE and not FAIL: FAIL would return from the test here and skip the call below
        // that resets the match limit.
        ADD_FAILURE() << "the match limit must raise";
    } catch (const regex_util::RegexError& error) {
        EXPECT_NE(std::string(error.what()).find("inst/long.txt: parameter \"Url\""), std::string::npos)
            << error.what();
    }
    core_seams::setMatchLimit(0);
}

} // namespace
