// Tests of what automation relies on: one rule for the root folder of export, import and check (given or stored),
// the application folder being the program's own folder wherever it is started, and the record of what an import
// wrote, also when it fails part-way.
#include "cli_fixture.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// Only a source for copies: installation() copies out of it, and the tests change nothing but
// those copies.
const std::filesystem::path DEMO = demoFolder();

// Every test works inside the fixture's own folder, so the expected messages hold paths that are
// known only at run time. inBase() fills these in, and installation() supplies a demo installation
// that a test may change freely.
class RootTest : public CliTest
{
  protected:
    // "@" in a text stands for the test's folder.
    std::string inBase(std::string text) const
    {
        // Only the first "@" is replaced, and a text without one comes back unchanged. For example
        // "@/nope" becomes the test folder's path followed by "/nope", while "--root" stays as it
        // is. A text with two of them would keep the second.
        const std::size_t at = text.find('@');
        return at == std::string::npos ? text : text.replace(at, 1, utf8(base));
    }

    // Gives the path of a fresh copy under the test's folder, with the demo's own name, so tests
    // can also reach it as "../tarvik-2023.4" from a sibling folder. The copy does not overwrite:
    // a second call for the same demo in one test throws, because the files are already there.
    std::filesystem::path installation(const std::string& demo) const
    {
        std::filesystem::path copy = base / demo;
        std::filesystem::copy(DEMO / demo, copy, std::filesystem::copy_options::recursive);
        return copy;
    }
};

// One command line that must be refused, with the settings stored beforehand and the expected
// outcome. The same row is run as text and with --json.
struct RootCase
{
    // Becomes the last part of the test's name, so it must be unique among the rows and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<std::string> args;
    // An empty string is not the same as nullptr here: it is stored, and so tests a root folder
    // setting that is present but empty.
    const char* stored_import_root; // nullptr: as shipped; "@" is the test's folder
    const char* stored_export_root;
    // In the rows below, 2 goes with a --root that is given but blank, and 1 with a root or backup
    // folder that cannot be used, including an empty stored one.
    int code;
    // Written without the "error: " prefix and the line end, because stderr carries both and the
    // JSON member "error" carries neither.
    const char* message; // "@" is the test's folder
};

class RootRule : public RootTest, public ::testing::WithParamInterface<RootCase>
{
};

// Refused before anything is stored, logged or written, in text and in JSON alike.
TEST_P(RootRule, RefusesBeforeAnythingIsWritten)
{
    // Prepares every obstacle that a row may name, stores the row's settings, then runs the
    // command twice from the same state. The second run is a fair test only because the first must
    // leave the application folder untouched, which is checked within the loop.
    const RootCase& c = GetParam();
#ifdef _WIN32
    // Converted to std::string because comparing two char pointers with == would compare
    // addresses, not text.
    if (std::string(c.name) == "missing_with_control_characters")
        GTEST_SKIP() << "Windows names hold no control characters";
#endif
    writeFile(base / "a file", "x");
    // A folder that exists but holds no file of any version: not an installation's root folder.
    std::filesystem::create_directories(base / "empty" / "Tarvik WebAPI");
    // Tested as a pointer, not for emptiness, so that "" does get stored.
    if (c.stored_import_root) storeSetting("folderpath for import", inBase(c.stored_import_root));
    if (c.stored_export_root) storeSetting("folderpath for export", inBase(c.stored_export_root));
    // Taken after the settings are stored, so that they belong to the state that the command must
    // leave alone.
    const auto before = snapshot(app);
    std::vector<std::string> args;
    for (const std::string& arg : c.args)
        args.push_back(inBase(arg));
    for (const bool json : {false, true}) {
        std::vector<std::string> run_args = args;
        if (json) run_args.emplace_back("--json");
        const CliResult result = run(run_args);
        EXPECT_EQ(result.code, c.code) << result.err;
        const std::string message = inBase(c.message);
        // rfind with position 0 matches only at the start, so this pins the first line of stderr
        // in full and leaves open whether more lines follow.
        EXPECT_EQ(result.err.rfind("error: " + message + "\n", 0), 0U) << result.err;
        if (json) {
            const nlohmann::json document = nlohmann::json::parse(result.out);
            // Compared as a whole, unlike stderr: the JSON member holds the message and nothing
            // else.
            EXPECT_EQ(document.at("error"), message);
            EXPECT_EQ(document.at("exit_code"), c.code);
        } else {
            EXPECT_EQ(result.out, "");
        }
        EXPECT_EQ(snapshot(app), before) << "no log, configurations.xml as it was";
        EXPECT_FALSE(std::filesystem::exists(base / "backup")) << "no backup folder";
    }
}

// The rows cross the commands with the ways a root folder can be wrong: blank, missing, a file, or
// a folder without files of the version. The stored_ rows leave out --root, so that the stored
// setting decides. Rows without --version that still name 2025.1 show that the command chose it
// itself. In missing_with_control_characters the final line feed is trimmed off, while the inner
// tab and the 0x01 byte must appear escaped, as the visible characters \t and \x01.
INSTANTIATE_TEST_SUITE_P(
    Cases, RootRule,
    ::testing::Values(
        RootCase{"export_empty",
                 {"export", "--root="},
                 nullptr,
                 nullptr,
                 2,
                 "--root is empty; give the installation's root folder"},
        RootCase{"import_empty",
                 {"import", "--root", "", "--version", "2025.1"},
                 nullptr,
                 nullptr,
                 2,
                 "--root is empty; give the installation's root folder"},
        RootCase{"dry_run_empty",
                 {"import", "--dry-run", "--root="},
                 nullptr,
                 nullptr,
                 2,
                 "--root is empty; give the installation's root folder"},
        RootCase{"check_empty",
                 {"check", "--root="},
                 nullptr,
                 nullptr,
                 2,
                 "--root is empty; give the installation's root folder"},
        RootCase{"export_missing",
                 {"export", "--root", "@/nope", "--version", "2023.4"},
                 nullptr,
                 nullptr,
                 1,
                 "the root folder \"@/nope\" does not exist"},
        RootCase{"import_missing_with_backup",
                 {"import", "--root", "@/nope", "--version", "2025.1", "--backup", "@/backup"},
                 nullptr,
                 nullptr,
                 1,
                 "the root folder \"@/nope\" does not exist"},
        RootCase{"dry_run_missing",
                 {"import", "--dry-run", "--root", "@/nope"},
                 nullptr,
                 nullptr,
                 1,
                 "the root folder \"@/nope\" does not exist"},
        RootCase{"import_file",
                 {"import", "--root", "@/a file"},
                 nullptr,
                 nullptr,
                 1,
                 "the root folder \"@/a file\" is a file, not a folder"},
        RootCase{"export_file",
                 {"export", "--root", "@/a file"},
                 nullptr,
                 nullptr,
                 1,
                 "the root folder \"@/a file\" is a file, not a folder"},
        RootCase{"check_file",
                 {"check", "--root", "@/a file"},
                 nullptr,
                 nullptr,
                 1,
                 "the root folder \"@/a file\" is a file, not a folder"},
        RootCase{"stored_import_missing",
                 {"import", "--backup", "@/backup"},
                 "@/gone",
                 nullptr,
                 1,
                 "the root folder \"@/gone\" does not exist"},
        RootCase{"stored_import_file",
                 {"import"},
                 "@/a file",
                 nullptr,
                 1,
                 "the root folder \"@/a file\" is a file, not a folder"},
        RootCase{"stored_import_empty",
                 {"import", "--dry-run"},
                 "",
                 nullptr,
                 1,
                 "no root folder: give --root FOLDER or store the import root folder in configurations.xml"},
        RootCase{"stored_export_missing",
                 {"export", "--version", "2023.4"},
                 nullptr,
                 "@/gone",
                 1,
                 "the root folder \"@/gone\" does not exist"},
        RootCase{"export_blank",
                 {"export", "--root", " \t\n"},
                 nullptr,
                 nullptr,
                 2,
                 "--root is empty; give the installation's root folder"},
        RootCase{"missing_with_control_characters",
                 {"import", "--root", "@/in\tst\x01\n", "--version", "2025.1"},
                 nullptr,
                 nullptr,
                 1,
                 "the root folder \"@/in\\tst\\x01\" does not exist"},
        RootCase{"export_not_an_installation",
                 {"export", "--root", "@/empty", "--version", "2023.4"},
                 nullptr,
                 nullptr,
                 1,
                 "no file of version 2023.4 was found under @/empty: is it the installation's root folder?"},
        RootCase{"import_not_an_installation",
                 {"import", "--root", "@/empty", "--version", "2025.1", "--backup", "@/backup"},
                 nullptr,
                 nullptr,
                 1,
                 "no file of version 2025.1 was found under @/empty: is it the installation's root folder?"},
        RootCase{"dry_run_not_an_installation",
                 {"import", "--dry-run", "--root", "@/empty"},
                 nullptr,
                 nullptr,
                 1,
                 "no file of version 2025.1 was found under @/empty: is it the installation's root folder?"},
        RootCase{"check_not_an_installation",
                 {"check", "--root", "@/empty", "--version", "2024.2"},
                 nullptr,
                 nullptr,
                 1,
                 "no file of version 2024.2 was found under @/empty: is it the installation's root folder?"},
        RootCase{"stored_import_not_an_installation",
                 {"import"},
                 "@/empty",
                 nullptr,
                 1,
                 "no file of version 2025.1 was found under @/empty: is it the installation's root folder?"},
        RootCase{"backup_is_a_file",
                 {"import", "--root", "@", "--backup", "@/a file"},
                 nullptr,
                 nullptr,
                 1,
                 "the backup folder \"@/a file\" is a file, not a folder"}),
    [](const auto& row) { return std::string(row.param.name); });

// Started from another folder, the command still finds its application folder, and takes relative folders from
// the folder it was started in.
TEST_F(RootTest, RunsFromAnyFolderWithRelativeFoldersFromThere)
{
    // A sibling of the installations, so that "../tarvik-2023.4" is right from here and would
    // point elsewhere if it were taken from another depth.
    const std::filesystem::path elsewhere = base / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    const CliResult versions = runIn(elsewhere, {"versions"});
    EXPECT_EQ(versions.code, 0) << versions.err;
    EXPECT_EQ(versions.out, "2023.4\n2024.2\n2025.1\n");

    installation("tarvik-2023.4");
    const CliResult exported = runIn(elsewhere, {"export", "--root", "../tarvik-2023.4", "--version", "2023.4"});
    EXPECT_EQ(exported.code, 0) << exported.err;
    // The ">" and the closing tag fix both ends of the element's text, so a relative spelling or
    // an unresolved ".." would not match.
    EXPECT_NE(readFile(configPath()).find(">" + utf8(base / "tarvik-2023.4") + "</folderpath>"), std::string::npos)
        << "stored in full";
    EXPECT_TRUE(std::filesystem::exists(logPath()));
    // The log belongs to the application folder, and a stray one here would mean that the start
    // folder was taken for it.
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "log.txt"));

    const std::filesystem::path target = installation("tarvik-2025.1");
    const CliResult imported =
        runIn(elsewhere, {"import", "--root", "../tarvik-2025.1", "--version", "2025.1", "--backup", "backup"});
    EXPECT_EQ(imported.code, 0) << imported.err;
    // The relative --backup follows the same rule as --root and lands under the start folder.
    EXPECT_TRUE(std::filesystem::exists(elsewhere / "backup" / "tarvik-backup.xml"));
}

// A root folder is taken as the readers take a stored one: trimmed of white space, then from the current folder.
TEST_F(RootTest, BlanksAroundARootFolderAreNotPartOfIt)
{
    const std::filesystem::path elsewhere = base / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    const std::filesystem::path source = installation("tarvik-2023.4");
    // Trimming has to come before the path is resolved: " ../tarvik-2023.4 " taken literally
    // starts with a folder named " ..", which does not exist. Trimmed, it leads from the start
    // folder to the copy beside it.
    for (const std::string& spelling : {std::string(" ../tarvik-2023.4 "), std::string("\t../tarvik-2023.4\n")}) {
        const CliResult exported = runIn(elsewhere, {"export", "--root", spelling, "--version", "2023.4"});
        EXPECT_EQ(exported.code, 0) << exported.err;
        EXPECT_NE(readFile(configPath()).find(">" + utf8(source) + "</folderpath>"), std::string::npos) << spelling;
        // The export just stored this installation's own values, so check has nothing to report
        // unless it reads the spelling differently.
        const CliResult checked = runIn(elsewhere, {"check", "--root", spelling, "--version", "2023.4"});
        EXPECT_EQ(checked.code, 0) << checked.err;
    }
}

// The value breaks appsettings.json (a line feed in a JSON string): the whole import is refused, naming the file and
// why, and not one file changes; the dry run says the same and ends as the import does.
TEST_F(RootTest, ValuesThatWouldBreakAFileRefuseTheImport)
{
    const std::filesystem::path target = installation("tarvik-2025.1");
    std::string config = readFile(configPath());
    const std::string smtp = "<parameter name=\"SMTP Host\">smtp.example.org</parameter>";
    // Without this stop, a changed shipped value would make the replace below throw instead of
    // failing with a clear message.
    ASSERT_NE(config.find(smtp), std::string::npos);
    config.replace(config.find(smtp), smtp.size(), "<parameter name=\"SMTP Host\">smtp\nexample</parameter>");
    writeFile(configPath(), config);
    const std::string root = utf8(target);
    const std::string appsettings = root + "/Tarvik WebAPI/appsettings.json";
    // Covers the product files only, since the runs may add to the log in the application folder.
    const auto before = snapshot(target);
    // The reason is checked by its start and its end. The parser's position and wording in between
    // are left open, and the end must list the parameters, with the broken SMTP Host among them.
    const std::string reason_start = "the new content is not valid JSON (parse error at line ";
    const std::string reason_end = "SMTP Host, SMTP Port, Sender Address, Max Upload Size (MB)";

    const CliResult dry = run({"import", "--root", root, "--version", "2025.1", "--dry-run"});
    EXPECT_EQ(dry.code, 1);
    EXPECT_EQ(dry.err.rfind(
                  "error: the import would be refused; nothing was changed: " + appsettings + ": " + reason_start, 0),
              0U)
        << dry.err;
    // The preview still comes out in full although the run ends with 1: the summary counts the
    // changes, and the refusal stands on stderr.
    EXPECT_TRUE(dry.out.ends_with("Dry run: 5 files would change, 0 warnings.\n")) << dry.out;

    // The text run goes without a backup and the JSON run with one, so the refusal is shown to
    // come before writing in both cases.
    for (const bool json : {false, true}) {
        const CliResult refused = run(json ? std::vector<std::string>{"import", "--root", root, "--version", "2025.1",
                                                                      "--backup", utf8(base / "backup"), "--json"}
                                           : std::vector<std::string>{"import", "--root", root, "--version", "2025.1"});
        EXPECT_EQ(refused.code, 1);
        EXPECT_EQ(refused.err.rfind("error: nothing was changed: " + appsettings + ": " + reason_start, 0), 0U)
            << refused.err;
        EXPECT_TRUE(refused.err.ends_with(reason_end + "\n")) << refused.err;
        EXPECT_EQ(snapshot(target), before);
        EXPECT_FALSE(std::filesystem::exists(base / "backup")) << "no backup folder is left";
        if (!json) {
            EXPECT_EQ(refused.out, "");
            continue;
        }
        const nlohmann::json document = nlohmann::json::parse(refused.out);
        EXPECT_EQ(document.at("exit_code"), 1);
        // False because the refusal comes before the first write, so there was nothing to put
        // back. The import that fails part-way, further down, expects true.
        EXPECT_EQ(document.at("rolled_back"), false);
        // Must stop the test on a mismatch, because indexing an empty constant array with [0] is
        // undefined.
        ASSERT_EQ(document.at("problems").size(), 1U) << document;
        EXPECT_EQ(document.at("problems")[0].at("file"), appsettings);
        EXPECT_TRUE(document.at("problems")[0].at("reason").get<std::string>().ends_with(reason_end)) << document;
        // The whole list of problems is compared, so file and reason must match the real import's
        // word for word.
        const CliResult dry_json = run({"import", "--root", root, "--version", "2025.1", "--dry-run", "--json"});
        EXPECT_EQ(dry_json.code, 1);
        const nlohmann::json preview = nlohmann::json::parse(dry_json.out);
        EXPECT_EQ(preview.at("problems"), document.at("problems")) << "the dry run finds what the import finds";
        EXPECT_EQ(preview.at("exit_code"), 1);
        EXPECT_EQ("error: " + preview.at("error").get<std::string>() + "\n", dry_json.err);
    }
}

#ifndef _WIN32
// A disk that is full for the larger files (a file size limit): with a backup, its copies are written first and the
// failure comes there, before any product file changes, and the backup folder goes again; without one, the replace
// fails part-way, and the files replaced before are put back.
TEST_F(RootTest, ImportFailingPartWayChangesNothing)
{
    const std::filesystem::path target = installation("tarvik-2025.1");
    // Fills configurations.xml from the older installation, which gives the import below values to
    // write.
    ASSERT_EQ(run({"export", "--root", utf8(installation("tarvik-2023.4")), "--version", "2023.4"}).code, 0);
    // Neither import below gives --root, so both take the folder from here.
    storeSetting("folderpath for import", utf8(target));
    // A file size limit applies to every file a process writes, the log included, so the log
    // starts anew before the limit is set.
    std::filesystem::remove(logPath());
    const auto before = snapshot(target);
    const std::filesystem::path backup = base / "backup of the import";

    // The limit must let some product files through and stop a larger one. If none fitted, no file
    // would have been replaced before the failure and the rollback would go untested.
    file_size_limit = 950;
    const CliResult backup_failed = run({"import", "--backup", utf8(backup)});
    const CliResult failed = run({"import", "--json"});
    file_size_limit.reset();
    EXPECT_EQ(backup_failed.code, 1);
    // The path named lies inside the backup folder, which shows that the run stopped while copying
    // and not at a product file.
    EXPECT_EQ(backup_failed.err.rfind("error: " + utf8(backup) + "/", 0), 0U) << backup_failed.err;
    EXPECT_FALSE(std::filesystem::exists(backup));
    EXPECT_EQ(failed.code, 1) << failed.err;
    const nlohmann::json document = nlohmann::json::parse(failed.out);
    EXPECT_EQ(document.at("rolled_back"), true);
    ASSERT_EQ(document.at("problems").size(), 1U);
    // Taken from the JSON instead of being written out, so the test does not depend on which file
    // is the first to exceed the limit. The same name and reason must then make up the whole of
    // stderr.
    const std::string stopped_at = document.at("problems")[0].at("file");
    EXPECT_EQ(failed.err, "error: nothing was changed: " + stopped_at + ": " +
                              document.at("problems")[0].at("reason").get<std::string>() + "\n");
    // One comparison covers both runs: the one stopped at its backup and the one rolled back.
    EXPECT_EQ(snapshot(target), before) << "byte for byte as before the import";
}
#endif

} // namespace
