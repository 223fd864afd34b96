// transfer_trail_test.cpp: the root folder rule of the runs, and the trail that each export, import and restore
// leaves in the log: where it began and how it ended, timed like every entry, secrets masked; the read-only runs and
// the refused ones leave none.
#include "full_disk.h"
#include "transfer_fixture.h"

#include "core_seams.h"
#include "platform.h"
#include "platform_interrupt.h"
#include "regex_util.h"
#include "restore_run.h"
#include "root_folder.h"
#include "text_util.h"
#include "transfer_run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>

namespace {

const char* const PATTERN = R"((key="Log" value=")([^"]*)("))";

class TrailTest : public TransferTest
{
  protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        // The root's name holds what reads as a secret: the trail masks it as it masks every text it shows.
        root = platform::utf8Path(folder / "inst;Password=hunter2;");
        setUpTransfer({root, root, "V1", "V1"}, {{"Log Folder", "D:\\Logs"}},
                      {{"V1", {{"Log Folder", {{"/a.config", PATTERN}, {"/b.config", PATTERN}}}}}});
        for (const char* name : {"a.config", "b.config"})
            writeFile(folder / "inst;Password=hunter2;" / name, "<add key=\"Log\" value=\"C:\\Old\"/>");
    }

    // The trail's entries: those of the log that begin with one of the operations' names and a state (each up to its
    // first line end: the untimed banner that follows one joins it in logEntries).
    static std::vector<std::string> trail()
    {
        static const std::regex entry("^(Export|Import|Restore) (started|ended|refused|failed|interrupted): .*");
        std::vector<std::string> found;
        for (const std::string& text : logEntries()) {
            const std::string line = text.substr(0, text.find('\n'));
            if (std::regex_match(line, entry)) found.push_back(line);
        }
        return found;
    }

    std::string shownRoot() const { return platform::utf8Path(folder / "inst;Password=********;"); }

    std::string root;
};

TEST_F(TrailTest, EachRunSaysWhereItBeganAndHowItEnded)
{
    transfer_run::runExport(appFolder(), {});
    writeFile("configurations.xml", configurationXml({root, root, "V1", "V1"}, {{"Log Folder", "D:\\Logs"}}));
    transfer_run::ImportRequest import;
    import.backup.folder = platform::utf8Path(folder / "backup");
    const transfer_run::ImportReport imported = transfer_run::runImport(appFolder(), import);
    ASSERT_EQ(imported.written_files.size(), 2U);
    restore_run::RestoreRequest restore;
    restore.folder = *import.backup.folder;
    restore_run::runRestore(appFolder(), restore);

    const std::string backup = *import.backup.folder;
    const std::string a = shownRoot() + "/a.config";
    const std::string b = shownRoot() + "/b.config";
    // The backup names its files in the system's spelling.
    const auto restored = [this](const char* name) {
        return platform::utf8Path((platform::fsPath(shownRoot()) / name).make_preferred());
    };
    EXPECT_EQ(trail(),
              (std::vector<std::string>{
                  "Export started: root folder \"" + shownRoot() + "\", version V1",
                  "Export ended: configurations.xml written; 0 warnings",
                  "Import started: root folder \"" + shownRoot() + "\", version V1, backup folder \"" + backup + "\"",
                  "Import ended: 2 files written: " + a + ", " + b + "; backed up in \"" + backup + "\"; 0 warnings",
                  "Restore started: backup folder \"" + backup + "\" (version V1, " +
                      import_backup::readBackup(backup).time + "), root folder \"" + shownRoot() + "\"",
                  "Restore ended: 2 files restored: " + restored("a.config") + ", " + restored("b.config") +
                      "; 0 already as before the import",
              }));
    // In the log's own format: each a timed entry.
    const std::string log = readFile("log.txt");
    EXPECT_TRUE(std::regex_search(
        log, std::regex(R"(\n\[\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\] Import started: )", std::regex::ECMAScript)))
        << log;
    EXPECT_EQ(log.find("hunter2"), std::string::npos) << log;
}

TEST_F(TrailTest, ReadOnlyAndRefusedRunsLeaveNone)
{
    std::filesystem::create_directories("empty");
    const std::string before = readFile("log.txt");
    transfer_run::ImportRequest dry_run;
    dry_run.dry_run = true;
    EXPECT_FALSE(transfer_run::runImport(appFolder(), dry_run).changes.empty());
    transfer_run::ImportRequest elsewhere;
    elsewhere.root = "empty";
    EXPECT_THROW(transfer_run::runImport(appFolder(), elsewhere), transfer_run::RequestError);
    {
        operation_lock::Locks other(std::chrono::milliseconds(0));
        other.lockInstallation(root);
        transfer_run::ExportRequest busy;
        busy.lock_wait = std::chrono::milliseconds(0);
        EXPECT_THROW(transfer_run::runExport(appFolder(), busy), operation_lock::Busy);
    }
    restore_run::RestoreRequest missing;
    missing.folder = "no backup here";
    EXPECT_THROW(restore_run::runRestore(appFolder(), missing), import_backup::BackupError);
    EXPECT_EQ(readFile("log.txt"), before);
}

// A run that fails or is stopped after it began says so, with the reason.
TEST_F(TrailTest, AFailureOrAStopEndsTheTrailWithItsReason)
{
#ifndef _WIN32
    platform::catchInterrupts();
    {
        int writes = 0;
        // The writes are the trail's first entry, the banner, then a.config: the stop comes while it is written.
        const FullDisk signal([&writes](std::size_t requested) {
            if (++writes == 3) std::raise(SIGINT);
            return requested;
        });
        EXPECT_THROW(transfer_run::runImport(appFolder(), {}), platform::Interrupted);
    }
    core_seams::resetInterrupts();
    EXPECT_EQ(trail().back(), "Import interrupted: import interrupted after writing 1 of 2 files (" + shownRoot() +
                                  "/a.config); the others are unchanged");
#endif
    // A pattern that does not compile ends the export after it began.
    writeFile("app_data.xml", catalogueXml({{"V1", {{"Log Folder", {{"/a.config", "(unclosed"}}}}}}));
    loadApp();
    EXPECT_THROW(transfer_run::runExport(appFolder(), {}), regex_util::RegexError);
    EXPECT_EQ(trail().back().rfind("Export failed: ", 0), 0U) << trail().back();
    EXPECT_EQ(trail()[trail().size() - 2], "Export started: root folder \"" + shownRoot() + "\", version V1");
}

struct RootCase
{
    const char* name;
    std::string root; // relative to the test's folder
    root_folder::Problem problem;
    std::string text; // "@" stands for the test's folder
};

class RootFolderRule : public TransferTest, public ::testing::WithParamInterface<RootCase>
{
};

// The rule takes the root as the readers use it, trimmed and then absolute, and shows it with escapes.
TEST_P(RootFolderRule, JudgesTheRootAsItIsUsed)
{
    const RootCase& c = GetParam();
#ifdef _WIN32
    if (c.problem != root_folder::Problem::None && c.problem != root_folder::Problem::Missing)
        GTEST_SKIP() << "the messages name the folder in the system's spelling";
#endif
    setUpTransfer({"", "", "V1", "V1"}, {{"Log Folder", ""}},
                  {{"V1", {{"Log Folder", {{"/sub/a.config", PATTERN}, {"/b.config", PATTERN}}}}}, {"V2", {}}});
    writeFile("inst/sub/a.config", "x");
    std::filesystem::create_directories("empty/sub");
    writeFile("a file", "x");
    const root_folder::Finding finding = root_folder::checkInstallation(appFolder().catalogue(), c.root, "V1", "it");
    EXPECT_EQ(finding.problem, c.problem);
    std::string text = c.text;
    if (const auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, platform::utf8Path(folder));
    EXPECT_EQ(finding.text, text);
    // A version that names no file has nothing to look for.
    if (c.problem == root_folder::Problem::NotAnInstallation) {
        EXPECT_FALSE(root_folder::checkInstallation(appFolder().catalogue(), c.root, "V2", "it"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RootFolderRule,
    ::testing::Values(
        RootCase{"installation", "inst", root_folder::Problem::None, ""},
        RootCase{"blanks_around", " \tinst\n", root_folder::Problem::None, ""},
        RootCase{"blank", " \t ", root_folder::Problem::Missing, "no root folder: store it in configurations.xml"},
        RootCase{"no_file_of_the_version", "empty", root_folder::Problem::NotAnInstallation,
                 "no file of version V1 was found under @/empty: is it the installation's root folder?"},
        RootCase{"missing", "gone", root_folder::Problem::NotFound, "the root folder \"@/gone\" does not exist"},
        RootCase{"a_file", "a file", root_folder::Problem::NotAFolder,
                 "the root folder \"@/a file\" is a file, not a folder"},
        RootCase{"control_characters", "go\x01n\te", root_folder::Problem::NotFound,
                 "the root folder \"@/go\\x01n\\te\" does not exist"}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
