// Tests of the read-only checks: an installation against configurations.xml (and its agreement with import's
// preview), the catalogue's form and its pairs in an installation, and the derivation of a new version's entries.
#include "core_seams.h"
#include "transfer_fixture.h"

#include "catalogue_check.h"
#include "catalogue_derive.h"
#include "configuration_parameter_manager.h"
#include "configuration_transfer.h"
#include "installation_check.h"
#include "installer_utils.h"
#include "platform_files.h"
#include "regex_util.h"

#include <set>

namespace cpm = configuration_parameter_manager;

namespace {

using catalogue_check::Severity;
using installation_check::PlaceStatus;

// Set at program start, before a fixture's SetUp() changes the current directory.
const std::filesystem::path DEMO = demoFolder();

// Builds the three groups that a catalogue pattern needs: the text before the value, the value,
// and the closing quote. With the key A, the text <add key="A" value="a" gives a as group 2. The
// key goes into the expression unescaped, so it must hold no characters that are special in a
// regular expression.
std::string keyPattern(const std::string& key)
{
    return "(<add key=\"" + key + "\" value=\")([^\"]*)(\")";
}

} // namespace

namespace installation_check {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of PlaceRow. Without it a failed comparison of rows would print raw bytes instead of fields.
void PrintTo(const PlaceRow& row, std::ostream* out)
{
    *out << "{" << row.parameter << ", " << row.filepath << ", " << statusName(row.status) << ", " << row.matches
         << (row.first_same ? ", first same" : "") << ", '" << row.configured << "', '" << row.installed << "', '"
         << row.detail << "'}";
}
} // namespace installation_check

namespace catalogue_check {
// Stands in the namespace of CatalogueFinding for the same lookup. The fields are printed in the
// order in which the expected lists below write them.
void PrintTo(const CatalogueFinding& f, std::ostream* out)
{
    *out << "{" << (f.severity == Severity::Note ? "note" : "problem") << ", " << f.version << ", " << f.parameter
         << ", " << f.file << ", " << f.text << "}";
}
} // namespace catalogue_check

namespace {

using Finding = catalogue_check::CatalogueFinding;
using installation_check::PlaceRow;

// Fixture for the read-only checks. A test takes snapshot() after its last write and again after
// the check, and equal maps show that no file was added, removed or changed. snapshot() reads the
// current directory, which SetUp() has made the test's own folder. setUpDemo() loads the
// application last, once both XML files are in place.
class CheckTest : public TransferTest
{
  protected:
    // Every file below the application folder, byte for byte.
    static std::map<std::string, std::string> snapshot() { return ::snapshot("."); }

    // The shipped catalogue and configurations.xml, and a copy of a demo installation as "inst".
    void setUpDemo(const std::string& demo)
    {
        std::filesystem::copy_file(std::filesystem::path(TARVIK_RESOURCES_DIR) / "app_data.xml", "app_data.xml");
        std::filesystem::copy_file(std::filesystem::path(TARVIK_RESOURCES_DIR) / "configurations.xml",
                                   "configurations.xml");
        // The tests work on a copy, so they may export from it and edit it without touching the
        // shared demo.
        std::filesystem::copy(DEMO / demo, "inst", std::filesystem::copy_options::recursive);
        loadApp();
    }
};

// Builds one parameter for each outcome and compares complete rows, so that status, match count,
// values and detail are checked together.
TEST_F(CheckTest, EachPlaceGetsTheStatusOfWhatAnImportWouldDoThere)
{
    // The D line holds two matches with different values, the E line has a blank before its end,
    // the v element spans a line feed, and the key C is left out on purpose for NoMatch.
    const std::string web = "<x>\n"
                            "<add key=\"A\" value=\"a\"/>\n"
                            "<add key=\"B\" value=\"old\"/>\n"
                            "<add key=\"D\" value=\"d\"/><add key=\"D\" value=\"other\"/>\n"
                            "<add key=\"E\" value=\"e\" />\n"
                            "<v>x\ny</v>\n"
                            "</x>\n";
    // The settings' second and fourth values, inst and V1, are the root and version that
    // checkInstallation() uses when it is given neither. Same is configured with blanks around its
    // value, yet its row below shows plain a. The pattern of Dropped contains a parenthesis
    // followed by a quote, which would end an ordinary raw string, hence the x delimiter.
    setUpTransfer({"", "inst", "", "V1"},
                  {{"Same", "  a "},
                   {"Differs", "new"},
                   {"NoMatch", "c"},
                   {"Twice", "d"},
                   {"Missing", "m"},
                   {"Latin1", "l"},
                   {"BadPattern", "b"},
                   {"Dropped", "e"},
                   {"CarriageReturn", "x\r\ny"},
                   {"Absent", "z"}},
                  {{"V1",
                    {{"Same", {{"/web.config", keyPattern("A")}}},
                     {"Differs", {{"/web.config", keyPattern("B")}}},
                     {"NoMatch", {{"/web.config", keyPattern("C")}}},
                     {"Twice", {{"/web.config", keyPattern("D")}}},
                     {"Missing", {{"/missing.config", keyPattern("A")}}},
                     {"Latin1", {{"/latin1.txt", keyPattern("A")}}},
                     {"BadPattern", {{"/web.config", "(<add"}}},
                     {"Dropped", {{"/web.config", R"x((key="E" value=")([^"]*)" ?(/>))x"}}},
                     {"CarriageReturn", {{"/web.config", "(<v>)([^<]*)(</v>)"}}}}}});
    writeFile("inst/web.config", web);
    // Byte E9 opens a multi-byte UTF-8 sequence that never continues. Two ASCII bytes stand before
    // it, so the reported offset, counted from 0, is 2.
    writeFile("inst/latin1.txt", "ab\xE9");
    // Taken after the last write, so that any difference at the end comes from the check.
    const auto before = snapshot();

    const installation_check::InstallationCheck result = installation_check::checkInstallation(appFolder());
    EXPECT_EQ(result.root, "inst");
    EXPECT_EQ(result.version, "V1");
    // parameter, file, status, matches, whether the first match is the same, configured, installed, detail
    const std::vector<PlaceRow> expected{
        {"Same", "/web.config", PlaceStatus::Same, 1, true, "a", "a", ""},
        {"Differs", "/web.config", PlaceStatus::Differs, 1, false, "new", "old", ""},
        {"NoMatch", "/web.config", PlaceStatus::NoMatch, 0, false, "c", "", ""},
        {"Twice", "/web.config", PlaceStatus::MultipleMatches, 2, true, "d", "d", ""},
        {"Missing", "/missing.config", PlaceStatus::Unreadable, 0, false, "m", "", "missing"},
        {"Latin1", "/latin1.txt", PlaceStatus::Unreadable, 0, false, "l", "",
         "not UTF-8 (the first bad byte is at offset 2)"},
        {"BadPattern", "/web.config", PlaceStatus::NotChecked, 0, false, "b", "",
         "invalid regular expression '(<add' at offset 5: missing closing parenthesis"},
        // The value is the same, but the import would drop the text between group 2 and group 3.
        {"Dropped", "/web.config", PlaceStatus::Differs, 1, false, "e", "e", "'\" '"},
        // A carriage return reads back as the line end that is there.
        {"CarriageReturn", "/web.config", PlaceStatus::Same, 1, true, "x\r\ny", "x\ny", ""},
    };
    // Rows come in the order of configurations.xml, not grouped by file or status.
    EXPECT_EQ(result.places, expected);
    // Absent has no entry in V1, so it is listed here by name and gets no row.
    EXPECT_EQ(result.not_in_this_version, std::vector<std::string>{"Absent"});
    EXPECT_FALSE(result.clean());
    // The two are Differs and Dropped. Dropped counts although its value e is already installed,
    // because rewriting the match from its three groups would lose the quote and the blank between
    // groups 2 and 3.
    EXPECT_EQ(result.count(PlaceStatus::Differs), 2U);
    EXPECT_EQ(snapshot(), before) << "the check writes no file and no log entry";
}

// The stored root and version are wrong on purpose, so the first check can succeed only through
// its arguments.
TEST_F(CheckTest, AGivenRootAndVersionStandForTheStoredOnesAndBadOnesAreRefused)
{
    setUpTransfer({"", "elsewhere", "", "V0"}, {{"Url", "u"}},
                  {{"V1", {{"Url", {{"/web.config", keyPattern("Url")}}}}}});
    writeFile("inst/web.config", "<add key=\"Url\" value=\"u\"/>");
    // The root is given with a blank and a line feed around it; the result reports it trimmed, as
    // inst.
    const installation_check::InstallationCheck result =
        installation_check::checkInstallation(appFolder(), std::string(" inst\n"), std::string("V1"));
    EXPECT_TRUE(result.clean());
    EXPECT_EQ(result.root, "inst");

    EXPECT_THROW(installation_check::checkInstallation(appFolder()), installation_check::CheckError)
        << "the stored version is unknown";
    EXPECT_THROW(installation_check::checkInstallation(appFolder(), std::string("inst"), std::string("")),
                 installation_check::CheckError);
    EXPECT_THROW(installation_check::checkInstallation(appFolder(), std::string("no-such-folder"), std::string("V1")),
                 installation_check::CheckError);
    // This path exists but is a file, and a root must be a folder.
    EXPECT_THROW(installation_check::checkInstallation(appFolder(), std::string("inst/web.config"), std::string("V1")),
                 installation_check::CheckError);
    EXPECT_THROW(installation_check::checkInstallation(appFolder(), std::string(""), std::string("V1")),
                 installation_check::CheckError);
    // The application was loaded before this write, so the error shows that the check reads
    // configurations.xml anew at each call. A malformed file gives FileError, while a bad root or
    // version gives CheckError.
    writeFile("configurations.xml", "<configurations>");
    EXPECT_THROW(installation_check::checkInstallation(appFolder(), std::string("inst"), std::string("V1")),
                 platform::FileError);
    // Neither the successful check nor the refused ones leave a log behind.
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
}

// Runs one hopeless pattern beside a normal one through both checks. The hopeless one must become
// a finding of its own instead of ending the whole check.
TEST_F(CheckTest, APatternAtTheMatchLimitIsReportedAndTheOthersAreChecked)
{
    // The nested repetition can split a run of 64 letters in a vast number of ways, and none of
    // them reaches the end of the text because of the final exclamation mark. The matcher
    // therefore hits its limit before it can answer "no match". The two empty groups bring the
    // pattern to the required three.
    setUpTransfer({"", "inst", "", "V1"}, {{"Slow", "s"}, {"Url", "u"}},
                  {{"V1", {{"Slow", {{"/long.txt", "(a+)+()()$"}}}, {"Url", {{"/web.config", keyPattern("Url")}}}}}});
    writeFile("inst/long.txt", std::string(64, 'a') + "!");
    writeFile("inst/web.config", "<add key=\"Url\" value=\"u\"/>");
    // A low limit makes the slow pattern give up quickly, while the plain pattern for Url stays
    // well below it.
    core_seams::setMatchLimit(100'000);
    const installation_check::InstallationCheck installation = installation_check::checkInstallation(appFolder());
    writeFile("inst2/long.txt", std::string(64, 'a') + "!");
    writeFile("inst2/web.config", "<add key=\"Url\" value=\"u\"/>");
    const catalogue_check::CatalogueCheck catalogue =
        catalogue_check::checkCatalogue(appFolder(), std::string("V1"), std::string("inst2"));
    // Stands before the assertions because a failed ASSERT_EQ returns from the test at once and
    // would skip this call, leaving the low limit in force for later tests.
    core_seams::setMatchLimit(0);

    // ASSERT, not EXPECT, as the next lines index the list.
    ASSERT_EQ(installation.places.size(), 2U);
    EXPECT_EQ(installation.places[0].status, PlaceStatus::NotChecked);
    EXPECT_NE(installation.places[0].detail.find("match limit"), std::string::npos) << installation.places[0].detail;
    EXPECT_EQ(installation.places[1].status, PlaceStatus::Same);
    ASSERT_EQ(catalogue.findings.size(), 1U) << ::testing::PrintToString(catalogue.findings);
    EXPECT_EQ(catalogue.findings[0].parameter, "Slow");
    EXPECT_NE(catalogue.findings[0].text.find("match limit"), std::string::npos) << catalogue.findings[0].text;
    // The pair whose match was given up is counted too.
    EXPECT_EQ(catalogue.pairs, 2U);
}

// The changed files of import's preview are exactly the files of the places that the check finds changed.
void expectCheckAgreesWithPreview(const application::Application& app, const std::string& version,
                                  const std::string& state)
{
    // The function runs three times for each version, so every failure below is labelled with the
    // version and the state.
    SCOPED_TRACE(version + ", " + state);
    const configuration_transfer::ImportPreview preview =
        configuration_transfer::previewImport(app, std::string("inst"), version);
    const installation_check::InstallationCheck result =
        installation_check::checkInstallation(app, std::string("inst"), version);
    // Several places can lie in one file, so both sides are gathered as sets of paths before they
    // are compared.
    std::set<std::string> previewed;
    for (const configuration_transfer::FileChange& change : preview.changes)
        previewed.insert(change.path);
    std::set<std::string> checked;
    for (const installation_check::PlaceRow& place : result.places) {
        // In the demo installations each place can be read and matched; a row with either status
        // would have no counterpart in the preview.
        EXPECT_NE(place.status, PlaceStatus::NoMatch);
        EXPECT_NE(place.status, PlaceStatus::Unreadable);
        // With several matches the import uses the first one, so such a place means a change only
        // if that first match differs from the configured value.
        if (place.status == PlaceStatus::Differs || (place.status == PlaceStatus::MultipleMatches && !place.first_same))
            checked.insert("inst" + place.filepath);
    }
    EXPECT_EQ(checked, previewed);
    // A clean check and an empty preview must go together, in both directions.
    EXPECT_EQ(result.clean(), preview.changes.empty());
}

// Adds a version string as test parameter to CheckTest. The same string selects the demo folder,
// such as tarvik-2025.1, and the catalogue version.
class CheckAgreesWithPreview : public CheckTest, public ::testing::WithParamInterface<std::string>
{
};

// Goes through three states, each built on the one before: the demo as copied, the state after an
// export, and one edited value. The order cannot be changed, since the last state needs configured
// values that came from this very installation.
TEST_P(CheckAgreesWithPreview, OnTheDemoAsShippedExportedAndChangedByHand)
{
    const std::string version = GetParam();
    setUpDemo("tarvik-" + version);
    expectCheckAgreesWithPreview(appFolder(), version, "as shipped");

    // The checks take root and version as arguments, but exportConfigurations() receives just the
    // application, so both must be stored before it is called.
    cpm::writeRootFolderpaths(appFolder(), std::string("inst"), std::string("inst"));
    cpm::writeTRVVersions(appFolder(), version, version);
    configuration_transfer::exportConfigurations(appFolder());
    expectCheckAgreesWithPreview(appFolder(), version, "exported");
    // The export has taken its values from inst, so nothing may differ right after it.
    EXPECT_TRUE(installation_check::checkInstallation(appFolder(), std::string("inst"), version).clean());

    // Someone changes the log folder by hand.
    const std::string web_config = "inst/Tarvik WebAPI/web.config";
    std::string text = readFile(web_config);
    // Finds the backslash before Logs where a closing quote follows. Inserting there renames the
    // parent folder: a value ending in X\Logs then ends in X-by-hand\Logs.
    const std::size_t at = text.find("\\Logs\"");
    ASSERT_NE(at, std::string::npos);
    text.insert(at, "-by-hand");
    writeFile(web_config, text);
    expectCheckAgreesWithPreview(appFolder(), version, "changed by hand");
    const installation_check::InstallationCheck changed =
        installation_check::checkInstallation(appFolder(), std::string("inst"), version);
    // Without this count the loop below could find no differing row and pass without checking
    // anything.
    ASSERT_EQ(changed.count(PlaceStatus::Differs), 1U);
    for (const installation_check::PlaceRow& place : changed.places) {
        if (place.status != PlaceStatus::Differs) continue;
        EXPECT_EQ(place.parameter, "Log Folder");
        // 5 is the length of \Logs, the tail cut from the configured value before the edited tail
        // is added.
        EXPECT_EQ(place.installed, place.configured.substr(0, place.configured.size() - 5) + "-by-hand\\Logs");
    }
}

// GoogleTest does not accept a dot in the name of a parameterised test, so 2023.4 becomes v2023_4.
INSTANTIATE_TEST_SUITE_P(Demo, CheckAgreesWithPreview, ::testing::Values("2023.4", "2025.1"), [](const auto& row) {
    std::string name = "v" + row.param;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
});

// Checks the catalogue without an installation, so the findings come from the two XML files alone.
TEST_F(CheckTest, CatalogueFormFindings)
{
    // Unused is configured but stands in no version and earns a note. Databases is missing from
    // the catalogue in the same way, yet no finding is expected for it.
    writeFile("configurations.xml",
              configurationXml({}, {{"A", ""}, {"B", ""}, {"C", ""}, {"Unused", ""}, {"Databases", ""}}));
    // Ghost is the reverse case: the catalogue has it and configurations.xml does not. The third
    // file of B breaks three rules at once and is expected to give three findings. Files after the
    // incomplete second one are still examined, though that one already makes B absent for the
    // program.
    writeFile("app_data.xml",
              "<app_data>\n"
              "<version name=\"V1\">\n"
              " <parameter name=\"A\" sensitive=\"true\"><file><filepath>/a.txt</filepath>"
              "<regex_pattern>(?&lt;before&gt;x=)(\\d+)(;)</regex_pattern></file></parameter>\n"
              " <parameter name=\"A\"><file><filepath>/b.txt</filepath><regex_pattern>(x)(y)(z)</regex_pattern></file>"
              "</parameter>\n"
              " <parameter name=\"Ghost\"><file><filepath>/a.txt</filepath><regex_pattern>(a)(b)(c)</regex_pattern>"
              "</file></parameter>\n"
              " <parameter name=\"B\"><file><filepath>/a.txt</filepath><regex_pattern>(a)(b)(c)</regex_pattern></file>"
              "<file><filepath>/b.txt</filepath><regex_pattern></regex_pattern></file>"
              "<file><filepath>sub\\c.txt</filepath><regex_pattern>(a)(b)</regex_pattern></file>"
              "<file><filepath>/d.txt</filepath><regex_pattern>(a</regex_pattern></file></parameter>\n"
              " <parameter name=\"C\" sensitive=\"yes\"/>\n"
              "</version>\n"
              "<version name=\"\"/>\n"
              "<version name=\"V1\"><parameter name=\"A\"/></version>\n"
              "</app_data>\n");
    const catalogue_check::CatalogueCheck result = catalogue_check::checkCatalogue(appFolder());
    const std::string absent = "so the program treats the parameter as absent in this version";
    const std::vector<Finding> expected{
        {Severity::Problem, "V1", "A", "",
         "the parameter stands twice in this version; the program ignores the second"},
        {Severity::Problem, "V1", "Ghost", "",
         "configurations.xml has no parameter of this name; the program ignores it"},
        {Severity::Problem, "V1", "B", "/b.txt", "file 2 lacks a regex_pattern with text, " + absent},
        {Severity::Problem, "V1", "B", "sub\\c.txt",
         "the path does not begin with \"/\" (it is appended to the root folder as it is)"},
        {Severity::Problem, "V1", "B", "sub\\c.txt", "the path holds a backslash; paths use forward slashes"},
        {Severity::Problem, "V1", "B", "sub\\c.txt",
         "the pattern has 2 capturing groups; it needs three (before the value, the value, after it)"},
        {Severity::Problem, "V1", "B", "/d.txt",
         "invalid regular expression '(a' at offset 2: missing closing parenthesis"},
        {Severity::Note, "V1", "C", "",
         R"(sensitive="yes": only "true" marks the values as secret, so these are shown)"},
        {Severity::Note, "V1", "C", "", "no file elements: export finds no value in this version"},
        {Severity::Problem, "", "", "", "a version without a name"},
        {Severity::Problem, "V1", "", "",
         "the version name stands twice; the program uses the first and ignores this one"},
        {Severity::Note, "", "Unused", "", "no version of the catalogue has this parameter of configurations.xml"},
    };
    // The order is part of the expectation: findings follow the catalogue from top to bottom, and
    // the note on Unused comes last because it is known only after the last version.
    EXPECT_EQ(result.findings, expected);
    EXPECT_EQ(result.problems(), 9U);
    EXPECT_EQ(result.notes(), 3U) << "sensitive=\"true\" is accepted";
    // The nameless version and the repeated V1 are not counted.
    EXPECT_EQ(result.versions, 1U);
    EXPECT_EQ(result.pairs, 5U) << "named groups count; the first of two parameters is checked";
}

// Tries each pattern on real files. Clean and UrlIsNoComment are expected to give no finding, the
// others one or two.
TEST_F(CheckTest, CatalogueFindingsInAnInstallation)
{
    const std::vector<std::pair<std::string, std::vector<FileEntry>>> parameters{
        {"Clean", {{"/web.config", keyPattern("Url")}}},
        {"Missing", {{"/missing.config", keyPattern("Url")}}},
        {"Latin1", {{"/latin1.txt", keyPattern("Url")}}},
        {"None", {{"/web.config", keyPattern("Nothing")}}},
        {"Twice", {{"/web.config", keyPattern("Twice")}}},
        {"XmlComment", {{"/web.config", keyPattern("Old")}}},
        {"LineComment", {{"/app.json", R"(("old"\s*:\s*")([^"]*)("))"}}},
        {"UrlIsNoComment", {{"/app.json", R"(("next"\s*:\s*")([^"]*)("))"}}},
        {"Dropped", {{"/web.config", R"x((key="Sep" value=")([^"]*)" (/>))x"}}},
        {"Blanks", {{"/web.config", keyPattern("Sep")}}},
    };
    // A catalogue parameter that configurations.xml lacks is a finding in itself, so each name
    // gets an entry here, with an empty value.
    std::vector<std::pair<std::string, std::string>> values;
    for (const auto& [name, files] : parameters)
        values.emplace_back(name, "");
    setUpTransfer({}, values, {{"V1", parameters}});
    writeFile("inst/web.config", "<x>\r\n"
                                 "<add key=\"Url\" value=\"u\"/>\r\n"
                                 "<add key=\"Twice\" value=\"1\"/>\r\n"
                                 "<!-- <add key=\"Old\" value=\"o\"/> -->\r\n"
                                 "<add key=\"Twice\" value=\"2\"/>\r\n"
                                 "<add key=\"Sep\" value=\" - \" />\r\n"
                                 "</x>\r\n");
    writeFile("inst/app.json", "{\n  \"url\": \"https://x.example\", \"next\": \"n\",\n  // \"old\": \"o\",\n}\n");
    // Byte FF cannot occur in UTF-8. Three letters and a line feed precede it, which gives offset
    // 4.
    writeFile("inst/latin1.txt", "abc\n\xFF");

    const catalogue_check::CatalogueCheck result =
        catalogue_check::checkCatalogue(appFolder(), std::string("V1"), std::string("inst"));
    const std::vector<Finding> expected{
        {Severity::Problem, "V1", "Missing", "/missing.config", "the file cannot be read: missing"},
        {Severity::Problem, "V1", "Latin1", "/latin1.txt",
         "the file cannot be read: not UTF-8 (the first bad byte is at offset 4)"},
        {Severity::Problem, "V1", "None", "/web.config", "the pattern does not match"},
        {Severity::Problem, "V1", "Twice", "/web.config",
         "the pattern matches 2 times (lines 3, 5); export and import use the first"},
        {Severity::Note, "V1", "XmlComment", "/web.config", "the first match is inside a comment (line 4)"},
        {Severity::Note, "V1", "LineComment", "/app.json", "the first match is inside a comment (line 3)"},
        {Severity::Problem, "V1", "Dropped", "/web.config",
         "inserting the found value back changes the file: import would drop '\" '"},
        {Severity::Problem, "V1", "Dropped", "/web.config",
         "the found value ' - ' has blanks at its ends, which export and import remove"},
        {Severity::Problem, "V1", "Blanks", "/web.config",
         "the found value ' - ' has blanks at its ends, which export and import remove"},
    };
    // Dropped and Blanks read the same value, a hyphen between blanks, so both get the finding on
    // blanks. Dropped gets another first, because its pattern leaves the quote and blank after the
    // value outside the groups.
    EXPECT_EQ(result.findings, expected);

    // An installation holds one version, so a root without a version is refused.
    EXPECT_THROW(catalogue_check::checkCatalogue(appFolder(), std::nullopt, std::string("inst")),
                 installation_check::CheckError);
    EXPECT_THROW(catalogue_check::checkCatalogue(appFolder(), std::string("V2")), installation_check::CheckError);
    EXPECT_THROW(catalogue_check::checkCatalogue(appFolder(), std::string("V1"), std::string("no-such-folder")),
                 installation_check::CheckError);
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
}

// Compares with an empty list instead of asking problems() for zero, so a mere note fails the test
// as well.
TEST_F(CheckTest, TheShippedCatalogueIsCleanInItsDemoInstallations)
{
    setUpDemo("tarvik-2025.1");
    // Each demo is checked against its own version: inst holds 2025.1, and this second copy holds
    // 2023.4.
    std::filesystem::copy(DEMO / "tarvik-2023.4", "inst-2023.4", std::filesystem::copy_options::recursive);
    EXPECT_EQ(catalogue_check::checkCatalogue(appFolder()).findings, std::vector<Finding>{});
    EXPECT_EQ(catalogue_check::checkCatalogue(appFolder(), std::string("2025.1"), std::string("inst")).findings,
              std::vector<Finding>{});
    EXPECT_EQ(catalogue_check::checkCatalogue(appFolder(), std::string("2023.4"), std::string("inst-2023.4")).findings,
              std::vector<Finding>{});
}

// The pairs of one version as the program reads them, by parameter.
std::map<std::string, std::vector<std::pair<std::string, std::string>>> entries(const application::Application& app,
                                                                                const std::string& version)
{
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> out;
    for (const app_data::Parameter& parameter : app.catalogue().parameter_data_list) {
        // Null means that the version lacks the parameter, and the map then has no key for it. A
        // parameter present without files does get a key, with an empty list.
        const app_data::VersionEntry* entry = parameter.getVersionEntry(version);
        if (!entry) continue;
        auto& pairs = out[parameter.getParameterName()];
        // The two lists run in parallel: index i holds the path and the pattern of one file
        // element.
        for (std::size_t i = 0; i < entry->relative_filepaths.size(); ++i)
            pairs.emplace_back(entry->relative_filepaths[i], entry->files_regex_patterns[i]);
    }
    return out;
}

// Derives a draft from the 2023.4 entries and the 2025.1 installation, and compares it with what
// the shipped 2025.1 entries have in common with the old ones.
TEST_F(CheckTest, DerivingTheNewVersionFromTheOldKeepsTheEntriesThatWorkThere)
{
    setUpDemo("tarvik-2025.1");
    const auto old_entries = entries(appFolder(), "2023.4");
    const auto new_entries = entries(appFolder(), "2025.1");
    const auto before = snapshot();

    const catalogue_derive::Derivation derived =
        catalogue_derive::deriveVersion(appFolder(), "2023.4", "inst", "2025.1-draft");
    // Deriving writes nothing; the draft exists only in the returned value.
    EXPECT_EQ(snapshot(), before);

    // The expected draft: each 2023.4 pair that the shipped 2025.1 entries keep as it is.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> expected;
    std::vector<std::string> left_out;
    // The map is walked in name order, so left_out comes out sorted.
    for (const auto& [name, pairs] : old_entries) {
        const auto shipped = new_entries.find(name);
        for (const auto& pair : pairs) {
            // A pair is kept only if path and pattern both agree; the same path with a new pattern
            // does not count.
            if (shipped != new_entries.end() &&
                std::find(shipped->second.begin(), shipped->second.end(), pair) != shipped->second.end())
                expected[name].push_back(pair);
        }
        // contains() adds no key, whereas expected[name] would create an empty entry and spoil the
        // comparison with kept. A parameter is left out when none of its pairs survives.
        if (!expected.contains(name)) left_out.push_back(name);
    }
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> kept;
    for (const catalogue_derive::CatalogueParameter& parameter : derived.kept) {
        for (const catalogue_derive::CataloguePair& pair : parameter.files)
            kept[parameter.name].emplace_back(pair.filepath, pair.pattern);
    }
    EXPECT_EQ(kept, expected);
    // Sorted in a copy, because derived is const and its own order need not be by name.
    std::vector<std::string> derived_left_out = derived.left_out;
    std::sort(derived_left_out.begin(), derived_left_out.end());
    EXPECT_EQ(derived_left_out, left_out);
    // Makes sure that the demo data really has a parameter that does not carry over.
    EXPECT_FALSE(left_out.empty());
    for (const catalogue_check::CatalogueFinding& reason : derived.reasons)
        EXPECT_EQ(reason.text, "the pattern does not match") << reason.parameter << " " << reason.file;

    // Pasted into the catalogue, the draft reads back as the same entries and is clean in the installation.
    std::string catalogue = readFile("app_data.xml");
    // Goes in front of the last closing tag, which makes the draft the final version of the
    // catalogue.
    catalogue.insert(catalogue.rfind("</app_data>"), derived.element);
    writeFile("app_data.xml", catalogue);
    // The loaded application still holds the old catalogue, so the folder must be read again.
    loadApp();
    EXPECT_EQ(entries(appFolder(), "2025.1-draft"), expected);
    EXPECT_EQ(catalogue_check::checkCatalogue(appFolder(), std::string("2025.1-draft"), std::string("inst")).findings,
              std::vector<Finding>{});
}

// Compares the whole text, since the element is meant to be pasted into a catalogue.
TEST_F(CheckTest, TheVersionElementIsInTheCataloguesWrittenForm)
{
    // The inputs cover escaping: quotes in the version name, an ampersand in a parameter name, and
    // a pattern with angle brackets, quotes and a line feed.
    const std::string element = catalogue_derive::versionElement(
        "N \"1\"", {{"A & B", {{"/a.config", "(<add key=\"a\"\n value=\")([^\"]*)(\" />)"}}},
                    {"C", {{"/c.json", "(c)(d)(e)"}, {"/d.json", "(f)(g)(h)"}}}});
    // Quotes are escaped in attributes but stay as they are in element text. The pattern's second
    // line gets no indentation, because the pattern is the element's exact text and added blanks
    // would become part of the expression.
    EXPECT_EQ(element, "\t<version name=\"N &quot;1&quot;\">\n"
                       "\t\t<parameter name=\"A &amp; B\">\n"
                       "\t\t\t<file>\n"
                       "\t\t\t\t<filepath>/a.config</filepath>\n"
                       "\t\t\t\t<regex_pattern>(&lt;add key=\"a\"\n value=\")([^\"]*)(\" /&gt;)</regex_pattern>\n"
                       "\t\t\t</file>\n"
                       "\t\t</parameter>\n"
                       "\t\t<parameter name=\"C\">\n"
                       "\t\t\t<file>\n"
                       "\t\t\t\t<filepath>/c.json</filepath>\n"
                       "\t\t\t\t<regex_pattern>(c)(d)(e)</regex_pattern>\n"
                       "\t\t\t</file>\n"
                       "\t\t\t<file>\n"
                       "\t\t\t\t<filepath>/d.json</filepath>\n"
                       "\t\t\t\t<regex_pattern>(f)(g)(h)</regex_pattern>\n"
                       "\t\t\t</file>\n"
                       "\t\t</parameter>\n"
                       "\t</version>\n");
}

} // namespace
