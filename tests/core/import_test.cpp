// Tests of import and of its preview: values of configurations.xml written into an installation's files.
#include "full_disk.h"
#include "transfer_fixture.h"

#include "configuration_parameter_manager.h"
#include "configuration_transfer.h"
#include "core_seams.h"
#include "installer_utils.h"
#include "line_ends.h"
#include "platform_files.h"
#include "regex_util.h"
#include "transfer_run.h"

#include <functional>
#include <map>

namespace cpm = configuration_parameter_manager;

namespace {

// Group two, here the text between the quotes, is what an import replaces; groups one and three
// are written back as matched.
const std::string URL_PATTERN = R"((<add key="Url" value=")([^"]*)("))";
const std::string MAIL_PATTERN = R"(("mail"\s*:\s*")([^"]*)("))";

// Reduces the warnings to their texts, in order, so they can be compared with lines of the log.
std::vector<std::string> warningTexts(const configuration_transfer::TransferReport& report)
{
    std::vector<std::string> texts;
    for (const cpm::Warning& warning : report.warnings)
        texts.push_back(warning.text);
    return texts;
}

// Its snapshot without arguments hides the free function of the same name, which is why tests that
// look at one folder write ::snapshot("inst").
class ImportTest : public TransferTest
{
  protected:
    // Every file below the application folder, byte for byte.
    static std::map<std::string, std::string> snapshot() { return ::snapshot("."); }
};

// One file and one pair, with the file's bytes before the import and after it.
struct ReplaceCase
{
    const char* name;
    std::string stored; // text of the parameter element
    std::string pattern;
    std::string file;     // bytes on disk before
    // Written with plain line feeds; the test converts them to the line ends that import writes.
    std::string expected; // bytes on disk after
    int warnings;
};

class ImportReplaces : public ImportTest, public ::testing::WithParamInterface<ReplaceCase>
{
};

// The whole match is replaced by group one, the stored value and group three. Whatever the pattern
// matches outside these groups is lost, and text outside the match stays.
TEST_P(ImportReplaces, TheFirstMatchByGroupOneValueGroupThree)
{
    // A name that says no format: the values here need not leave well-formed XML behind.
    setUpTransfer({"", "inst", "V1", "V1"}, {{"Url", GetParam().stored}},
                  {{"V1", {{"Url", {{"/web.config.txt", GetParam().pattern}}}}}});
    writeFile("inst/web.config.txt", GetParam().file);
    // Taken after the set-up and before the import, as the reference for the last check.
    const std::string configuration = readFile("configurations.xml");

    EXPECT_EQ(configuration_transfer::importConfigurations(appFolder()),
              "Import completed with " + std::to_string(GetParam().warnings) + " Warnings.");
    EXPECT_EQ(readFile("inst/web.config.txt"), line_ends::toLineEnds(GetParam().expected));
    EXPECT_EQ(readFile("configurations.xml"), configuration) << "import never changes configurations.xml";
}

// In literal_between_groups_dropped the quote and the space between groups two and three are
// matched but in no group, so they disappear and the result ends in new/>. In
// group_not_taking_part_adds_nothing the optional x is absent and counts as empty, and port= lies
// outside the groups, so port=80; becomes 9; alone. In quotes_tabs_non_ascii the outer spaces of
// the stored value go while its tabs stay. The value is inserted as plain text, so \1 or $1 in it
// does not refer to a group.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportReplaces,
    ::testing::Values(
        ReplaceCase{"only_group_two_changes", "new", URL_PATTERN, "a\n  <add key=\"Url\" value=\"old\"/>\nb",
                    "a\n  <add key=\"Url\" value=\"new\"/>\nb", 0},
        ReplaceCase{"backslashes_and_group_references_literal", R"(C:\1\2 $1 \g<1> ${2} \\)", URL_PATTERN,
                    "<add key=\"Url\" value=\"old\"/>", R"(<add key="Url" value="C:\1\2 $1 \g<1> ${2} \\"/>)", 0},
        ReplaceCase{"quotes_tabs_non_ascii", " \tit's \"Zürich\" Ж\t ", URL_PATTERN, "<add key=\"Url\" value=\"\"/>",
                    "<add key=\"Url\" value=\"\tit's \"Zürich\" Ж\t\"/>", 0},
        ReplaceCase{"single_line_feed", "\n", URL_PATTERN, "<add key=\"Url\" value=\"old\"/>",
                    "<add key=\"Url\" value=\"\n\"/>", 0},
        ReplaceCase{"empty_element", "", URL_PATTERN, "<add key=\"Url\" value=\"old\"/>",
                    "<add key=\"Url\" value=\"\"/>", 0},
        ReplaceCase{"crlf_and_byte_order_mark", "new", URL_PATTERN,
                    "\xEF\xBB\xBF<x>\r\n<add key=\"Url\" value=\"old\"/>\r\n</x>\r\n",
                    std::string("\xEF\xBB\xBF<x>\n<add key=\"Url\" value=\"new\"/>\n</x>\n"), 0},
        ReplaceCase{"literal_between_groups_dropped", "new", R"x((key=")([^"]*)" ?(/>))x", "<add key=\"old\" />",
                    "<add key=\"new/>", 0},
        ReplaceCase{"group_not_taking_part_adds_nothing", "9", R"((x)?port=(\d+)())", "port=80;", "9;", 0},
        ReplaceCase{"case_insensitive", "new", URL_PATTERN, "<ADD KEY=\"url\" VALUE=\"old\"/>",
                    "<ADD KEY=\"url\" VALUE=\"new\"/>", 0},
        ReplaceCase{"multiple_matches_first_only", "new", URL_PATTERN,
                    "<add key=\"Url\" value=\"1\"/><add key=\"Url\" value=\"2\"/>",
                    "<add key=\"Url\" value=\"new\"/><add key=\"Url\" value=\"2\"/>", 1},
        ReplaceCase{"no_match_still_rewritten", "new", URL_PATTERN, "a\r\nb\r\n", "a\nb\n", 1}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ImportTest, WarningsCountAndLogOrder)
{
    // Root and relative path are simply joined, so the slash at the end of inst/ takes the place
    // of the one that other tests put before the file name. The third field, the export version,
    // is empty to cause the first warning. Absent has a value but no pair, and nothing is reported
    // for it.
    setUpTransfer({"", "inst/", "", "V1"}, {{"Url", "u"}, {"Mail", "m@x"}, {"Absent", "a"}},
                  {{"V1",
                    {{"Url", {{"missing.config", URL_PATTERN}, {"web.config", URL_PATTERN}}},
                     {"Mail", {{"settings.json", MAIL_PATTERN}}}}}});
    // Two matches, to cause the warning about several matches.
    writeFile("inst/web.config", "<add key=\"Url\" value=\"1\"/>\n<add key=\"Url\" value=\"2\"/>\n");
    writeFile("inst/settings.json", "{}\n");

    // Five warnings are logged but three are counted: those about no match or several matches. The
    // missing version and the missing file appear in the log without adding to the number.
    EXPECT_EQ(configuration_transfer::importConfigurations(appFolder()), "Import completed with 3 Warnings.");
    const auto log = splitAtBanner("Importing configuration parameters...");
    // The versions are looked at before the banner is written, so this line stands above it even
    // though an import does not use the export version.
    EXPECT_EQ(log.before,
              std::vector<std::string>{"WARNING: No value found for export TRV version in configurations.xml ."});
    // The lines follow the order of the pairs. A missing file gives two of them, one for the file
    // and one for the value that found no place.
    EXPECT_EQ(log.after,
              (std::vector<std::string>{
                  "WARNING: Filepath: \"inst/missing.config\" not found",
                  "WARNING: No matches found to insert parameter Url into inst/missing.config",
                  "WARNING: Multiple matches found to insert parameter Url in inst/web.config, using the regex "
                  R"(pattern: re.compile('(<add key="Url" value=")([^"]*)(")', re.IGNORECASE) First match will be )"
                  "used to insert value.",
                  "WARNING: No matches found to insert parameter Mail into inst/settings.json"}));
    EXPECT_FALSE(std::filesystem::exists("inst/missing.config")) << "a file that could not be read is not written";
}

TEST_F(ImportTest, PrintedPatternIsCutAfter200CharactersOfItsQuotedForm)
{
    // Needs more than the 200 characters that are printed; é takes two bytes in UTF-8, so a cut by
    // bytes would come out shorter and be noticed.
    std::string long_comment;
    for (int i = 0; i < 250; ++i)
        long_comment += "é";
    // (?# opens a regex comment, which makes the pattern long without changing what it matches.
    const std::string pattern = "(k)(v)()(?#" + long_comment + ")";
    setUpTransfer({"", "inst", "V1", "V1"}, {{"Url", "x"}}, {{"V1", {{"Url", {{"/f", pattern}}}}}});
    // Two matches, because the pattern is printed only in the warning about several matches.
    writeFile("inst/f", "kv kv");

    EXPECT_EQ(configuration_transfer::importConfigurations(appFolder()), "Import completed with 1 Warnings.");
    // The opening quote counts towards the 200, and the closing one falls behind the cut, so the
    // expected text has none.
    std::string cut = "'(k)(v)()(?#"; // 12 characters, then 188 more
    for (int i = 0; i < 188; ++i)
        cut += "é";
    EXPECT_EQ(splitAtBanner("Importing configuration parameters...").after,
              std::vector<std::string>{"WARNING: Multiple matches found to insert parameter Url in inst/f, using the "
                                       "regex pattern: re.compile(" +
                                       cut +
                                       ", re.IGNORECASE) First match will be "
                                       "used to insert value."});
    // Group one, the value x and the empty group three give kx; the second kv is left as it was.
    EXPECT_EQ(readFile("inst/f"), "kx kv");
}

TEST_F(ImportTest, PairsOnOneFileSeeEachOthersChanges)
{
    setUpTransfer({"", "inst", "V1", "V1"}, {{"Url", "https://new"}, {"Mail", "new@x"}},
                  {{"V1",
                    {{"Url", {{"/settings.json", R"(("url": ")([^"]*)("))"}}},
                     {"Mail", {{"/settings.json", MAIL_PATTERN}, {"/./settings.json", R"(("url": ")(https)())"}}}}}});
    writeFile("inst/settings.json", "{\"url\": \"http://old\", \"mail\": \"old@x\"}");

    // Zero warnings also shows that the third pair found its match.
    EXPECT_EQ(configuration_transfer::importConfigurations(appFolder()), "Import completed with 0 Warnings.");
    EXPECT_EQ(readFile("inst/settings.json"), "{\"url\": \"new@x://new\", \"mail\": \"new@x\"}")
        << "the third pair found the value that the first one wrote";
}

TEST_F(ImportTest, MissingElementRaisesBeforeAnyFileIsWritten)
{
    // Url comes first and is in order, so an import that wrote pair by pair would have changed
    // web.config before it met the problem with Mail.
    setUpTransfer({"", "inst", "V1", "V1"}, {{"Url", "new"}, {"Mail", "m"}},
                  {{"V1", {{"Url", {{"/web.config", URL_PATTERN}}}, {"Mail", {{"/settings.json", MAIL_PATTERN}}}}}});
    writeFile("inst/web.config", "<add key=\"Url\" value=\"old\"/>");
    writeFile("inst/settings.json", "{\"mail\": \"old\"}");
    std::string configuration = readFile("configurations.xml");
    // 36 is the length of the whole element, which is removed while the pair that refers to Mail
    // stays in the catalogue. Should the element be written differently, find returns npos and
    // replace throws instead of leaving the file intact unnoticed.
    configuration.replace(configuration.find("<parameter name=\"Mail\">m</parameter>"), 36, "");
    writeFile("configurations.xml", configuration);
    const auto before = ::snapshot("inst");

    try {
        configuration_transfer::importConfigurations(appFolder());
        FAIL() << "a catalogued parameter without its element must raise";
    } catch (const platform::FileError& error) {
        EXPECT_EQ(std::string(error.what()), "configurations.xml: the parameter \"Mail\" is no longer in the file");
    }
    EXPECT_EQ(::snapshot("inst"), before) << "the pair before it is not written either";
    EXPECT_EQ(readFile("configurations.xml"), configuration);
    // The preview fails in the same way and does not show a partial result.
    EXPECT_THROW(configuration_transfer::previewImport(appFolder()), platform::FileError);
}

TEST_F(ImportTest, AnInvalidPatternWritesNothingAndAFailedReplaceIsPutBack)
{
    // Group two of the Mail pattern is not closed. The valid Url pair stands before it, so the
    // test shows that a bad pattern stops the import before the first write.
    setUpTransfer(
        {"", "inst", "V1", "V1"}, {{"Url", "new"}, {"Mail", "m"}},
        {{"V1", {{"Url", {{"/web.config", URL_PATTERN}}}, {"Mail", {{"/big.json", "(\"mail\": \")([^\"]*"}}}}}});
    writeFile("inst/web.config", "<add key=\"Url\" value=\"old\"/>");
    EXPECT_THROW(configuration_transfer::importConfigurations(appFolder()), regex_util::RegexError);
    EXPECT_EQ(readFile("inst/web.config"), "<add key=\"Url\" value=\"old\"/>") << "nothing written before it";

    // Repeats the set-up with a valid pattern, so that this time the import gets as far as
    // writing.
    setUpTransfer({"", "inst", "V1", "V1"}, {{"Url", "newer"}, {"Mail", "m"}},
                  {{"V1", {{"Url", {{"/web.config", URL_PATTERN}}}, {"Mail", {{"/big.json", MAIL_PATTERN}}}}}});
    // The spaces push the file past the 4096 bytes at which the disk below refuses a write, and
    // they keep the JSON valid.
    const std::string big = "{\"mail\": \"old\"}" + std::string(8192, ' ');
    writeFile("inst/big.json", big);
    const auto before = ::snapshot("inst");
    // A full disk, for the large product file only (log entries and web.config are short): web.config is replaced
    // first, then put back.
    std::vector<std::string> replaced;
    // Records attempts, not successes: the path of big.json is noted although its write fails.
    core_seams::setReplaceObserver([&replaced](const std::string& path) { replaced.push_back(path); });
    {
        // Writes of up to 4096 bytes go through, so web.config can be replaced and later put back
        // on the same full disk.
        const FullDisk disk([](std::size_t requested) { return requested > 4096 ? 0 : requested; });
        try {
            configuration_transfer::importConfigurations(appFolder());
            ADD_FAILURE() << "a failed write must raise";
        } catch (const configuration_transfer::ImportRefused& refused) {
            // Set when files had been replaced and were put back; a refusal before the first write
            // leaves it false.
            EXPECT_TRUE(refused.rolled_back);
            // The start of the message is fixed; what follows is the system's own reason, which
            // differs between platforms.
            EXPECT_EQ(std::string(refused.what()).rfind("nothing was changed: inst/big.json: ", 0), 0U)
                << refused.what();
            ASSERT_EQ(refused.problems.size(), 1U);
            EXPECT_EQ(refused.problems[0].path, "inst/big.json");
        }
    }
    // The lambda refers to a local vector, so it must not stay installed after the test.
    core_seams::setReplaceObserver(nullptr);
    // web.config appears twice: once for its new content and once for the old one coming back
    // after big.json failed.
    EXPECT_EQ(replaced, (std::vector<std::string>{"inst/web.config", "inst/big.json", "inst/web.config"}));
    EXPECT_EQ(::snapshot("inst"), before) << "no temporary file left, web.config as it was";
}

TEST_F(ImportTest, PreviewWritesNothingAndForeseesWhatImportDoes)
{
    // Each file has its own purpose: web.config has two matches, missing.config does not exist,
    // settings.ini is reached by two spellings, and same.txt already holds its value. The empty
    // third field adds the warning about the export version. The ending .ini names no format, so
    // the broken JSON that comes out of it is accepted.
    setUpTransfer(
        {"", "inst", "", "V1"}, {{"Url", "https://new"}, {"Mail", "new@x"}, {"Same", "1"}},
        {{"V1",
          {{"Url", {{"/web.config", URL_PATTERN}, {"/missing.config", URL_PATTERN}}},
           {"Mail", {{"/app/settings.ini", MAIL_PATTERN}, {"/app/../app/settings.ini", R"x((new@x", )()("))x"}}},
           {"Same", {{"/same.txt", "(v=)(\\d)()"}}}}}});
    writeFile("inst/web.config", "<x>\r\n<add key=\"Url\" value=\"old\"/>\r\n<add key=\"Url\" value=\"2\"/>\r\n</x>");
    writeFile("inst/app/settings.ini", "{\"mail\": \"old@x\", \"mail\": \"keep\"}\n");
    writeFile("inst/same.txt", "v=1\r\n");
    // Covers the whole application folder, so a log or a changed configurations.xml would show up
    // too.
    const auto before = snapshot();

    const configuration_transfer::ImportPreview preview = configuration_transfer::previewImport(appFolder());
    EXPECT_EQ(snapshot(), before) << "no product file, no log, no configurations.xml";
    ASSERT_EQ(preview.changes.size(), 2U) << "same.txt would keep its text";
    EXPECT_EQ(preview.changes[0].path, "inst/web.config");
    // A preview holds text with plain line feeds, although the file on disk has carriage returns.
    EXPECT_EQ(preview.changes[0].before, "<x>\n<add key=\"Url\" value=\"old\"/>\n<add key=\"Url\" value=\"2\"/>\n</x>");
    EXPECT_EQ(preview.changes[0].after,
              "<x>\n<add key=\"Url\" value=\"https://new\"/>\n<add key=\"Url\" value=\"2\"/>\n</x>");
    EXPECT_EQ(preview.changes[1].path, "inst/app/settings.ini");
    // The second pattern keeps new@x", and the quote that opens the next name and puts the value
    // between them, which gives new@x", new@x"mail". It needs the new@x written by the first pair;
    // the file on disk has old@x.
    EXPECT_EQ(preview.changes[1].after, "{\"mail\": \"new@x\", new@x\"mail\": \"keep\"}\n")
        << "the second pair sees the first one's change through another spelling of the path";
    // Two warnings about several matches, in web.config and settings.ini, and one about no match
    // in missing.config.
    EXPECT_EQ(preview.summary, "Import completed with 3 Warnings.");

    EXPECT_EQ(configuration_transfer::importConfigurations(appFolder()), preview.summary);
    // The log splits the warnings at the banner while the preview holds them in one list, so the
    // two parts are joined before comparing.
    auto logged = splitAtBanner("Importing configuration parameters...");
    logged.before.insert(logged.before.end(), logged.after.begin(), logged.after.end());
    EXPECT_EQ(warningTexts(preview), logged.before);
    EXPECT_EQ(preview.warnings.front().text, "WARNING: No value found for export TRV version in configurations.xml .");
    for (const auto& change : preview.changes)
        EXPECT_EQ(line_ends::normaliseLineEnds(readFile(change.path)), change.after) << change.path;
}

TEST_F(ImportTest, ValuesThatWouldBreakAFileRefuseTheWholeImport)
{
    const std::string name_pattern = R"(("name"\s*:\s*")([^"]*)("))";
    // Two values break their file: a raw line feed is not allowed inside a JSON string, nor a
    // less-than sign inside an XML attribute. The line feed in Note does no harm, because note.txt
    // has no format to check. Web.CONFIG is written in mixed case to show that the ending is
    // recognised in any case, and is named by two spellings.
    setUpTransfer(
        {"", "inst", "V1", "V1"},
        {{"Mail", "line\nfeed"}, {"Name", "Zoë"}, {"Url", "a<b"}, {"Port", "8080"}, {"Note", "x\ny"}},
        {{"V1",
          {{"Mail", {{"/app/settings.json", MAIL_PATTERN}}},
           {"Name", {{"/app/settings.json", name_pattern}, {"/commented.json", name_pattern}}},
           {"Url", {{"/Web.CONFIG", URL_PATTERN}, {"/missing.config", URL_PATTERN}, {"/./Web.CONFIG", URL_PATTERN}}},
           {"Port", {{"/broken.json", R"(("port": )(\d+)())"}}},
           {"Note", {{"/note.txt", "(note=)(.*)()"}}}}}});
    // The byte order mark in front must not itself count as a JSON error; line and reason are to
    // come from the value of Mail.
    writeFile("inst/app/settings.json", "\xEF\xBB\xBF{\"mail\": \"old\", \"name\": \"old\"}\n");
    writeFile("inst/Web.CONFIG", "<configuration>\n  <add key=\"Url\" value=\"old\"/>\n</configuration>\n");
    // .NET's configuration reader takes comments; so does the check.
    writeFile("inst/commented.json", "// settings\n{\n  /* who */ \"name\": \"old\" // here\n}\n");
    // Not valid before: whatever the values make of it would be written.
    writeFile("inst/broken.json", "{\"port\": 80,}\n");
    // Has to stay unchanged as well, though nothing is wrong with it: one bad file stops the
    // writing of all.
    writeFile("inst/note.txt", "note=old\n");
    const auto before = ::snapshot("inst");
    const configuration_transfer::ImportPreview preview = configuration_transfer::previewImport(appFolder());

    try {
        configuration_transfer::importConfigurations(appFolder());
        ADD_FAILURE() << "the import must be refused";
    } catch (const configuration_transfer::ImportRefused& refused) {
        // Nothing was put back because nothing had been written; this is the refusal before the
        // first write.
        EXPECT_FALSE(refused.rolled_back);
        EXPECT_EQ(refused.problems, preview.problems) << "the dry run finds what the import finds";
        // Two problems from five files: the one in Web.CONFIG is reported once although two pairs
        // wrote to it, and broken.json is not listed because it was invalid before.
        ASSERT_EQ(refused.problems.size(), 2U);
        EXPECT_EQ(refused.problems[0].path, "inst/app/settings.json");
        // Only the start and the end of the reason are compared, which leaves the parser's own
        // wording and position open.
        EXPECT_TRUE(refused.problems[0].reason.starts_with("the new content is not valid JSON (parse error at line "))
            << refused.problems[0].reason;
        // Names each parameter that went into the file, not the guilty one alone: Name is harmless
        // here but is listed beside Mail.
        EXPECT_TRUE(refused.problems[0].reason.ends_with("); check the values of Mail, Name"))
            << refused.problems[0].reason;
        EXPECT_EQ(refused.problems[1].path, "inst/Web.CONFIG");
        EXPECT_TRUE(refused.problems[1].reason.starts_with("the new content is not valid XML (line 2, column "))
            << refused.problems[1].reason;
        EXPECT_EQ(std::string(refused.what()),
                  "nothing was changed: 2 problems were found before the first write:\n  inst/app/settings.json: " +
                      refused.problems[0].reason + "\n  inst/Web.CONFIG: " + refused.problems[1].reason);
    }
    EXPECT_EQ(::snapshot("inst"), before) << "not one file written";
    // The warnings are logged even though the import is refused, so the log still shows which
    // pairs found no file.
    const std::vector<std::string> logged = splitAtBanner("Importing configuration parameters...").after;
    EXPECT_EQ(logged, (std::vector<std::string>{"WARNING: Filepath: \"inst/missing.config\" not found",
                                                "WARNING: No matches found to insert parameter Url into "
                                                "inst/missing.config"}));
    EXPECT_EQ(warningTexts(preview), logged);
    // The list covers every file whose content would change, the two refused ones included, and
    // follows the pairs: Web.CONFIG is third, where it is first named, and missing.config is left
    // out.
    EXPECT_EQ(preview.files_to_write,
              (std::vector<std::string>{"inst/app/settings.json", "inst/commented.json", "inst/Web.CONFIG",
                                        "inst/broken.json", "inst/note.txt"}))
        << "in the order first read";
}

// The dry run's summary counts the files that the import would write and the warnings it would count.
TEST_F(ImportTest, TheDryRunSaysWhatItIs)
{
    // Two files with the same pattern, so that the number of files and the number of warnings can
    // be moved independently.
    setUpTransfer({"", "inst", "V1", "V1"}, {{"Url", "new"}},
                  {{"V1", {{"Url", {{"/web.config", URL_PATTERN}, {"/other.config", URL_PATTERN}}}}}});
    writeFile("inst/web.config", "<add key=\"Url\" value=\"old\"/>");
    writeFile("inst/other.config", "<x/>");
    transfer_run::ImportRequest request;
    request.dry_run = true;
    // web.config would change; other.config has no match and gives the warning. The singular forms
    // are used for one.
    EXPECT_EQ(transfer_run::runImport(appFolder(), request).summary, "Dry run: 1 file would change, 1 warning.");
    // With two matches other.config changes too, and the single warning is now about several
    // matches.
    writeFile("inst/other.config", "<add key=\"Url\" value=\"old\"/><add key=\"Url\" value=\"2\"/>");
    EXPECT_EQ(transfer_run::runImport(appFolder(), request).summary, "Dry run: 2 files would change, 1 warning.");
    // web.config already holds the value and other.config has no match again, which leaves no file
    // to change but still one warning.
    writeFile("inst/web.config", "<add key=\"Url\" value=\"new\"/>");
    writeFile("inst/other.config", "<x/>");
    EXPECT_EQ(transfer_run::runImport(appFolder(), request).summary, "Dry run: 0 files would change, 1 warning.");
    // None of the three dry runs may write a log.
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
}

TEST_F(ImportTest, AFileWhoseBytesWouldStayTheSameIsNotWritten)
{
    setUpTransfer({"", "inst", "V1", "V1"}, {{"Url", "same"}},
                  {{"V1", {{"Url", {{"/web.config", URL_PATTERN}, {"/other.config", URL_PATTERN}}}}}});
    // The line ends have to be the ones import writes; otherwise converting them would already
    // change the bytes.
    const std::string same = line_ends::toLineEnds("<x>\n<add key=\"Url\" value=\"same\"/>\n</x>\n");
    writeFile("inst/web.config", same);
    writeFile("inst/other.config", "<add key=\"Url\" value=\"old\"/>");
    // Moves both files 400 days back, so that a write during the test gives a time that clearly
    // differs.
    for (const char* path : {"inst/web.config", "inst/other.config"})
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(24 * 400));
    const auto long_ago = std::filesystem::last_write_time("inst/web.config"); // as the file system keeps it

    // No warnings: a value that is already in place counts as a normal match.
    EXPECT_EQ(configuration_transfer::importConfigurations(appFolder()), "Import completed with 0 Warnings.");
    EXPECT_EQ(readFile("inst/web.config"), same);
    EXPECT_EQ(std::filesystem::last_write_time("inst/web.config"), long_ago) << "not touched";
    EXPECT_EQ(readFile("inst/other.config"), "<add key=\"Url\" value=\"same\"/>");
    EXPECT_NE(std::filesystem::last_write_time("inst/other.config"), long_ago);
}

} // namespace

namespace {

TEST_F(ImportTest, PreviewTakesAGivenRootAndVersionInsteadOfTheStoredOnes)
{
    // The stored root points to a folder that is not there and the import version is empty, so the
    // stored settings can give no change.
    setUpTransfer({"", "elsewhere", "V1", ""}, {{"Url", "new"}}, {{"V1", {{"Url", {{"/web.config", URL_PATTERN}}}}}});
    writeFile("inst/web.config", "<add key=\"Url\" value=\"old\"/>");
    const auto before = snapshot();

    const configuration_transfer::ImportPreview stored = configuration_transfer::previewImport(appFolder());
    // Without a version there are no pairs to follow, so this is the sole warning and no file is
    // reported as missing.
    EXPECT_EQ(warningTexts(stored),
              std::vector<std::string>{"WARNING: No value found for import TRV version in configurations.xml ."});
    EXPECT_TRUE(stored.changes.empty());

    // The space and the line feed around inst are to be dropped, or the path would not lead to the
    // file. The values given apply to this call; nothing is saved, as the last check shows.
    const configuration_transfer::ImportPreview given =
        configuration_transfer::previewImport(appFolder(), std::string(" inst\n"), std::string("V1"));
    EXPECT_TRUE(given.warnings.empty());
    ASSERT_EQ(given.changes.size(), 1U);
    EXPECT_EQ(given.changes[0].path, "inst/web.config");
    EXPECT_EQ(given.changes[0].after, "<add key=\"Url\" value=\"new\"/>");
    EXPECT_EQ(given.summary, "Import completed with 0 Warnings.");
    EXPECT_EQ(snapshot(), before);
}

} // namespace

namespace {

TEST_F(ImportTest, EmptyRootNamesFilesByTheirRelativePathAlone)
{
    // Nothing is put between root and path. A slash added after the empty root would turn this
    // into an absolute path.
    setUpTransfer({"", "", "V1", "V1"}, {{"Url", "new"}}, {{"V1", {{"Url", {{"product/web.config", URL_PATTERN}}}}}});
    writeFile("product/web.config", "<add key=\"Url\" value=\"old\"/>");
    EXPECT_EQ(configuration_transfer::importConfigurations(appFolder()), "Import completed with 0 Warnings.");
    EXPECT_EQ(readFile("product/web.config"), "<add key=\"Url\" value=\"new\"/>");
}

TEST_F(ImportTest, BrokenConfigurationRaisesBeforeTheBanner)
{
    setUpTransfer({"", "inst", "V1", "V1"}, {{"Url", "new"}}, {{"V1", {{"Url", {{"/web.config", URL_PATTERN}}}}}});
    writeFile("inst/web.config", "<add key=\"Url\" value=\"old\"/>");
    // The versions element is not closed before its parent ends, so the file is not well-formed
    // XML.
    const std::string malformed = "<configurations><versions></configurations>";
    writeFile("configurations.xml", malformed);
    // The file is read before the banner is logged, hence no log.txt at the end.
    EXPECT_THROW(configuration_transfer::importConfigurations(appFolder()), platform::FileError);
    EXPECT_THROW(configuration_transfer::previewImport(appFolder()), platform::FileError);
    // A missing file is reported with the same type of error as a malformed one.
    std::filesystem::remove("configurations.xml");
    EXPECT_THROW(configuration_transfer::importConfigurations(appFolder()), platform::FileError);
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
    EXPECT_EQ(readFile("inst/web.config"), "<add key=\"Url\" value=\"old\"/>");
}

// A value held in an entity of the document's own would be read as empty and written into the product's files.
TEST_F(ImportTest, DocumentWithEntitiesIsRefusedBeforeAnythingIsWritten)
{
    setUpTransfer({"", "inst", "V1", "V1"}, {{"Url", "new"}}, {{"V1", {{"Url", {{"/web.config", URL_PATTERN}}}}}});
    writeFile("inst/web.config", "<add key=\"Url\" value=\"old\"/>");
    std::string document = readFile("configurations.xml");
    // Swaps the stored value for a reference to the entity url; the 5 characters replaced include
    // both angle brackets.
    document.replace(document.find(">new<"), 5, ">&url;<");
    // The entity is declared inside the document in the first case and would come from an external
    // file in the second; both have to be refused.
    for (const std::string& prolog : {std::string("<!DOCTYPE configurations [<!ENTITY url \"new\">]>\n"),
                                      std::string("<!DOCTYPE configurations SYSTEM \"urls.dtd\">\n")}) {
        writeFile("configurations.xml", prolog + document);
        // The preview has to refuse as well, or it would show changes that an import would not
        // make.
        for (const auto& operation :
             {std::function<void()>([this] { configuration_transfer::importConfigurations(appFolder()); }),
              std::function<void()>([this] { configuration_transfer::previewImport(appFolder()); })}) {
            try {
                operation();
                ADD_FAILURE() << "a document with entities must be refused";
            } catch (const platform::FileError& error) {
                // The message leads with the file and a line number; the rest of the wording is
                // left open.
                EXPECT_EQ(std::string(error.what()).rfind("configurations.xml: line ", 0), 0U) << error.what();
            }
        }
    }
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
    EXPECT_EQ(readFile("inst/web.config"), "<add key=\"Url\" value=\"old\"/>");
}

} // namespace
