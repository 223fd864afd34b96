// Tests of the backup that import takes of each file it changes, and of reading a backup back.
#include "full_disk.h"
#include "owner_only.h"
#include "test_files.h"
#include "transfer_fixture.h"

#include "configuration_parameter_manager.h"
#include "configuration_transfer.h"
#include "core_seams.h"
#include "import_backup.h"
#include "line_ends.h"
#include "platform.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace cpm = configuration_parameter_manager;
namespace backup = import_backup;

namespace {

// Import keeps groups one and three and puts the value in place of group two.
const std::string URL_PATTERN = R"((<add key="Url" value=")([^"]*)("))";
const std::string MAIL_PATTERN = R"(("mail"\s*:\s*")([^"]*)("))";

// Sets up one installation below inst for the tests here; the constants hold its bytes before an
// import, for comparing copies and restored files.
class ImportBackupTest : public TransferTest
{
  protected:
    // Three files in nested folders, the first named by three pairs of two parameters, the last unchanged.
    void setUpInstallation()
    {
        setUpTransfer({"", "inst", "V1", "V1"}, {{"Url", "https://new"}, {"Mail", "new@x"}},
                      {{"V1",
                        {{"Url", {{"/a/b/web.config", URL_PATTERN}, {"/same.config", URL_PATTERN}}},
                         {"Mail",
                          {{"/a/b/web.config", R"x((<add key="Mail" value=")([^"]*)("))x"},
                           {"/a/./b/web.config", R"x((<add key="Url" value=")(https)())x"},
                           {"/c/settings.json", MAIL_PATTERN}}}}}});
        writeFile("inst/a/b/web.config", WEB_CONFIG);
        writeFile("inst/same.config", SAME);
        writeFile("inst/c/settings.json", SETTINGS);
    }

    // The byte order mark and the carriage returns are there to show that a copy is taken from the
    // bytes on disk and not from text with its line ends converted.
    static inline const std::string WEB_CONFIG = "\xEF\xBB\xBF<x>\r\n<add key=\"Url\" value=\"old\"/>\r\n"
                                                 "<add key=\"Mail\" value=\"old@x\"/>\r\n</x>\r\n";
    // Holds the new value already, with the line ends that import writes, so an import leaves its
    // bytes equal and has no reason to copy it.
    static inline const std::string SAME = line_ends::toLineEnds("<add key=\"Url\" value=\"https://new\"/>\n");
    static inline const std::string SETTINGS = "{\"mail\": \"old@x\"}";
};

TEST_F(ImportBackupTest, EachChangedFileIsBackedUpOnceWithItsOriginalBytes)
{
    setUpInstallation();
    EXPECT_EQ(configuration_transfer::importConfigurations(appFolder(), "backup"), "Import completed with 0 Warnings.");

    // The byte order mark stays, while the line ends become those that import writes, whatever the
    // file had before.
    const std::string web_config = readFile("inst/a/b/web.config");
    EXPECT_EQ(web_config, line_ends::toLineEnds("\xEF\xBB\xBF<x>\n<add key=\"Url\" value=\"new@x://new\"/>\n"
                                                "<add key=\"Mail\" value=\"new@x\"/>\n</x>\n"));
    const auto saved = snapshot("backup");
    // The manifest is compared with itself, so this checks just that it is there, as at() throws
    // for a missing key; readBackup below checks what it says. The other four entries are the
    // original and the imported bytes of the two changed files.
    EXPECT_EQ(saved,
              (std::map<std::string, std::string>{{"a/b/web.config", WEB_CONFIG},
                                                  {"c/settings.json", SETTINGS},
                                                  {"tarvik-backup-imported/a/b/web.config", web_config},
                                                  {"tarvik-backup-imported/c/settings.json", "{\"mail\": \"new@x\"}"},
                                                  {"tarvik-backup.xml", saved.at("tarvik-backup.xml")}}))
        << "same.config stays byte for byte and needs no copy";

    const backup::BackupContent content = backup::readBackup("backup");
    // The root is stored as a full path although the import was given the relative inst, so a
    // restore does not depend on the working folder.
    EXPECT_EQ(content.root, platform::utf8Path(std::filesystem::weakly_canonical(folder / "inst")));
    EXPECT_EQ(content.version, "V1");
    ASSERT_EQ(content.files.size(), 2U);
    EXPECT_EQ(content.files[0].relative, "a/b/web.config");
    EXPECT_EQ(content.files[0].original, WEB_CONFIG);
    // The state comes from comparing the product file with the two copies: equal to the imported
    // copy here, equal to the original after the restore below, and ChangedSince once it equals
    // neither.
    EXPECT_EQ(content.files[0].state, backup::FileState::Imported);
    EXPECT_EQ(content.files[1].relative, "c/settings.json");

    backup::restoreFile(content.files[0]);
    EXPECT_EQ(readFile("inst/a/b/web.config"), WEB_CONFIG);
    // The backup is read again because a BackupContent keeps the states found when it was read.
    EXPECT_EQ(backup::readBackup("backup").files[0].state, backup::FileState::Original);
    writeFile("inst/c/settings.json", "{}");
    EXPECT_EQ(backup::readBackup("backup").files[1].state, backup::FileState::ChangedSince);
}

// Every file that changes is backed up, flushed, before the first is replaced: a copy that cannot be written ends the
// import with no product file changed, and what the backup had made is gone (a folder given empty stays, empty).
TEST_F(ImportBackupTest, EveryCopyIsTakenBeforeTheFirstReplaceAndAFailedOneChangesNothing)
{
    setUpInstallation();
    std::vector<std::string> order;
    // The observer hears of a path before the file is replaced, so the order of the calls is the
    // order of the writes. It holds a reference to a local vector and has to be cleared before
    // that vector goes away.
    core_seams::setReplaceObserver([&order](const std::string& path) { order.push_back(path); });
    configuration_transfer::importConfigurations(appFolder(), "first/backup");
    core_seams::setReplaceObserver(nullptr);
    // rfind with position 0 can match at the very start alone, which makes this a test for the
    // prefix.
    const auto in_backup = [](const std::string& path) { return path.rfind("first/backup", 0) == 0; };
    const auto first_product = std::find_if_not(order.begin(), order.end(), in_backup);
    // From the first product file on, no path below the backup folder may follow; one that did
    // would mean a product file was replaced while copies were still being written.
    EXPECT_EQ(std::count_if(first_product, order.end(), in_backup), 0) << ::testing::PrintToString(order);
    // Two replaces, web.config and settings.json; same.config keeps its bytes and is left out.
    EXPECT_EQ(std::distance(first_product, order.end()), 2) << ::testing::PrintToString(order);

    // Writes the old contents again, since the import above has changed them.
    setUpInstallation();
    // A full disk for writes of the settings file's size, which only its backup copy writes.
    writeFile("inst/c/settings.json", "{\"mail\": \"old@x\"}" + std::string(8192, ' '));
    const auto before = snapshot("inst");
    // An empty folder that exists beforehand, as against new/backup, where the parent is missing
    // too. The cleanup has to tell folders it made from one it was given.
    std::filesystem::create_directory("given");
    for (const char* backup_folder : {"new/backup", "given"}) {
        // The function gets the size of a write and returns how much of it the disk takes. The
        // settings file is 17 + 8192 = 8209 bytes and fails; web.config stays below 4096 and its
        // copy goes through.
        const FullDisk disk([](std::size_t requested) { return requested > 4096 ? 0 : requested; });
        try {
            configuration_transfer::importConfigurations(appFolder(), backup_folder);
            ADD_FAILURE() << "a backup that cannot be written must end the import";
        } catch (const backup::BackupError& error) {
            // The message has to name the file whose copy failed, not merely the backup folder.
            EXPECT_NE(std::string(error.what()).find("settings.json"), std::string::npos) << error.what();
        }
        EXPECT_EQ(snapshot("inst"), before) << "web.config, backed up already, is not replaced either";
    }
    EXPECT_FALSE(std::filesystem::exists("new")) << "the folders it created are gone";
    EXPECT_TRUE(std::filesystem::is_directory("given"));
    EXPECT_TRUE(backup::isFreeFolder("given")) << "the folder given empty is empty again";

    // A file where a folder of the backup must go: the folder cannot be made, the file is not replaced.
    backup::Backup blocked("blocked", "inst", "V1");
    // The copy of a/b/web.config needs a folder where this plain file now stands.
    writeFile("blocked/a", "in the way");
    EXPECT_THROW(blocked.add("inst/a/b/web.config", "before", "after"), backup::BackupError);
    EXPECT_THROW(blocked.add("elsewhere/x.config", "before", "after"), backup::BackupError) << "outside the root";
    EXPECT_THROW(backup::Backup("blocked", "inst", "V1"), backup::BackupError) << "not empty";
    // readBackup refuses a folder without a manifest, so one exists by now, and the two failed
    // calls of add have left no entry in it.
    EXPECT_EQ(backup::readBackup("blocked").files.size(), 0U);
}

// A replace that fails, and a file replaced before it that cannot be put back either (another program holds both):
// the failure names both, the report the file left changed, and the backup, kept, puts it back.
TEST_F(ImportBackupTest, AFileThatCannotBePutBackIsNamedAndTheBackupRestoresIt)
{
    setUpInstallation();
    const auto before = snapshot("inst");
    // Counts the replaces of web.config: the first is the import's own write, the second the
    // attempt to put the old bytes back.
    int web_config_replaces = 0;
    core_seams::setReplaceObserver([&web_config_replaces](const std::string& path) {
        // The counter goes up for web.config alone, because the path is compared first. Paths of
        // the copies start with backup/ and match neither name, so the backup itself is written in
        // full.
        const bool held =
            path == "inst/c/settings.json" || (path == "inst/a/b/web.config" && ++web_config_replaces == 2);
        // Throwing from the observer stops the replace before it happens, so settings.json keeps
        // its old bytes.
        if (held) throw platform::FileError(path + ": in use by another program");
    });
    // The report belongs to the caller, so what was written and backed up can still be read after
    // the import has thrown.
    configuration_transfer::TransferReport report;
    try {
        configuration_transfer::importConfigurationsInto(appFolder(), report, "backup");
        // Reached if the import returns normally, which would hide a half-changed installation.
        ADD_FAILURE() << "the failure must go on";
    } catch (const configuration_transfer::ImportRefused&) {
        ADD_FAILURE() << "web.config was not put back";
    } catch (const platform::FileError& failure) {
        EXPECT_EQ(std::string(failure.what()), "inst/c/settings.json: in use by another program; putting back the "
                                               "files replaced before failed too:\n  inst/a/b/web.config: in use by "
                                               "another program");
    }
    core_seams::setReplaceObserver(nullptr);
    // Lists what is still changed on disk after the failure: web.config, which could not be put
    // back, and not settings.json, which was not replaced.
    EXPECT_EQ(report.written_files, std::vector<std::string>{"inst/a/b/web.config"});
    // Both copies were made before the first replace, so both are listed, by their paths below the
    // root.
    EXPECT_EQ(report.backed_up_files, (std::vector<std::string>{"a/b/web.config", "c/settings.json"}));
    const backup::BackupContent content = backup::readBackup("backup");
    ASSERT_EQ(content.files.size(), 2U);
    EXPECT_EQ(content.files[0].state, backup::FileState::Imported);
    EXPECT_EQ(content.files[1].state, backup::FileState::Original) << "never replaced";
    // Restoring this one file is enough for the whole installation to match again.
    backup::restoreFile(content.files[0]);
    EXPECT_EQ(snapshot("inst"), before);
}

// The copies hold what the product's files hold, passwords included: the backup folder and everything in it are the
// user's alone, whatever the originals' permissions, while the product files keep theirs.
TEST_F(ImportBackupTest, TheBackupAndEverythingInItAreItsOwnersAlone)
{
    setUpInstallation();
    namespace fs = std::filesystem;
    // Each product file is readable by someone besides its owner, so a copy that took over the
    // original's permissions would fail the checks below.
    fs::permissions("inst/a/b/web.config", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::permissions("inst/c/settings.json", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    // Read back instead of assumed, since a platform may keep only some of the bits asked for.
    const auto before_web = fs::status("inst/a/b/web.config").permissions();
    const auto before_settings = fs::status("inst/c/settings.json").permissions();

    configuration_transfer::importConfigurations(appFolder(), "backup");
    EXPECT_EQ(fs::status("inst/a/b/web.config").permissions(), before_web);
    EXPECT_EQ(fs::status("inst/c/settings.json").permissions(), before_settings);
    // Wine keeps no access lists of folders (it derives them from the Unix mode): there the files alone are checked.
    const bool folders = !underWine();
    // An empty string means that no problem was found.
    EXPECT_EQ(folders ? ownerOnlyProblem("backup", true) : "", "");
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator("backup")) {
        // Files are checked on every platform; folders are skipped where their access lists cannot
        // be relied on.
        const bool checked = folders || !entry.is_directory();
        EXPECT_EQ(checked ? ownerOnlyProblem(entry.path()) : "", "") << entry.path();
        files += entry.is_regular_file() ? 1 : 0;
    }
    // The count also guards the loop above, which would pass without a check if it found no files.
    EXPECT_EQ(files, 5U) << "two copies of each of the two changed files, and the manifest";
}

struct DamageCase
{
    const char* name;
    const char* file;    // below the backup folder
    const char* content; // nullptr removes it
    const char* reason;  // part of the error
};

// Takes the parameter through WithParamInterface, because TestWithParam would bring in a second
// testing::Test base beside the one of the fixture.
class DamagedBackup : public ImportBackupTest, public ::testing::WithParamInterface<DamageCase>
{
};

// Starts from a real, complete backup and damages one place in it, so the reason reported can come
// from that damage alone.
TEST_P(DamagedBackup, IsRefusedWithItsReason)
{
    setUpInstallation();
    configuration_transfer::importConfigurations(appFolder(), "backup");
    const std::filesystem::path damaged = std::filesystem::path("backup") / GetParam().file;
    if (GetParam().content) {
        std::string text = GetParam().content;
        // A manifest under test needs an absolute root, or it would be refused for its root before
        // its file entries matter. That root is known only at run time, so ROOT stands in for it
        // and is read from the intact manifest before writeFile overwrites it.
        const std::string root = "ROOT";
        if (const auto at = text.find(root); at != std::string::npos)
            text.replace(at, root.size(), backup::readBackup("backup").root);
        writeFile(damaged, text);
    } else {
        // Takes a single file as well as a folder with its contents; imported_missing removes a
        // folder.
        std::filesystem::remove_all(damaged);
    }
    try {
        backup::readBackup("backup");
        ADD_FAILURE() << "a damaged backup must be refused";
    } catch (const backup::BackupError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().reason), std::string::npos) << error.what();
    }
}

// The path rows cover three ways out of the product's folder: a/../../x climbs one step above the
// root, /etc/x ignores it, and a path under tarvik-backup-imported would meet the backup's own
// files. In listed_twice, c/settings.json and c//settings.json differ as text but name the same
// file.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedBackup,
    ::testing::Values(
        DamageCase{"no_manifest", "tarvik-backup.xml", nullptr, "holds no backup of an import"},
        DamageCase{"malformed_manifest", "tarvik-backup.xml", "<tarvik-backup root=", "the backup is damaged"},
        DamageCase{"foreign_manifest", "tarvik-backup.xml", "<configurations/>", "not the manifest of a backup"},
        DamageCase{"relative_root", "tarvik-backup.xml", "<tarvik-backup root=\"inst\"/>", "no absolute root folder"},
        DamageCase{"parent_step", "tarvik-backup.xml",
                   "<tarvik-backup root=\"ROOT\"><file path=\"a/../../x\"/></tarvik-backup>", "leads outside"},
        DamageCase{"absolute_path", "tarvik-backup.xml",
                   "<tarvik-backup root=\"ROOT\"><file path=\"/etc/x\"/></tarvik-backup>", "leads outside"},
        DamageCase{
            "backup_own_file", "tarvik-backup.xml",
            "<tarvik-backup root=\"ROOT\"><file path=\"tarvik-backup-imported/c/settings.json\"/></tarvik-backup>",
            "leads outside"},
        DamageCase{"listed_twice", "tarvik-backup.xml",
                   "<tarvik-backup root=\"ROOT\"><file path=\"c/settings.json\"/><file path=\"c//settings.json\"/>"
                   "</tarvik-backup>",
                   "listed twice"},
        DamageCase{"original_missing", "a/b/web.config", nullptr, "the copy of the original is missing"},
        DamageCase{"imported_missing", "tarvik-backup-imported/c", nullptr, "what the import wrote is missing"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ImportBackupTest, AMissingBackupFolderIsNamed)
{
    EXPECT_THROW(backup::readBackup("nowhere"), backup::BackupError);
    // A folder that does not exist yet counts as free, just as an empty one does.
    EXPECT_TRUE(backup::isFreeFolder("nowhere"));
    std::filesystem::create_directory("empty");
    EXPECT_TRUE(backup::isFreeFolder("empty"));
    // The working folder holds at least the folder created above, and a subfolder is enough to
    // make it not free.
    EXPECT_FALSE(backup::isFreeFolder("."));
}

// The wizard's backups: each import a folder of its own named after the date and time, the user's alone; of the
// backups under the folder only the latest are kept, and nothing else there is touched.
TEST_F(AppFolderTest, WizardBackupFoldersAreNewAndOnlyTheLatestAreKept)
{
    const std::string first = backup::newBackupFolder("backups");
    // The two calls will usually fall within the same second, so the time alone cannot make the
    // names differ.
    const std::string second = backup::newBackupFolder("backups");
    EXPECT_NE(first, second);
    EXPECT_TRUE(backup::isFreeFolder(first));
    const std::string name = platform::utf8Path(platform::fsPath(first).filename());
    // Compares the length alone, 19 characters, as the time itself cannot be foreseen.
    EXPECT_EQ(name.size(), std::string("2026-12-14_23-30-05").size()) << name;
    if (!windowsBuild()) {
        // The parent folder is created by the same call and has to be closed to others as well.
        EXPECT_EQ(std::filesystem::status("backups").permissions(), std::filesystem::perms::owner_all);
        EXPECT_EQ(std::filesystem::status(first).permissions(), std::filesystem::perms::owner_all);
    }

    // Clears the two folders made above, which would otherwise count among the latest.
    std::filesystem::remove_all("backups");
    // Twelve folders, the 10th to the 21st. Their manifest holds just the letter m, so the file's
    // presence is what marks a backup here, not its content.
    for (int day = 10; day <= 21; ++day)
        writeFile("backups/2026-12-" + std::to_string(day) + "_08-00-00/" + backup::MANIFEST_FILENAME, "m");
    // Starts with a date, and an earlier one than all the others, but has no manifest: pruning
    // must neither delete nor count it.
    writeFile("backups/2026-12-01_own-notes/notes.txt", "kept");
    const std::vector<std::string> removed = backup::pruneBackups("backups", 10);
    // Twelve backups less the ten to keep: those of the 10th and 11th go.
    EXPECT_EQ(removed.size(), 2U);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator("backups"))
        left.push_back(platform::utf8Path(entry.path().filename()));
    // A directory iterator gives its entries in no fixed order.
    std::sort(left.begin(), left.end());
    // Built in sorted order, the notes of the 1st before the 12th to the 21st, so it can be
    // compared with the sorted list directly.
    std::vector<std::string> expected{"2026-12-01_own-notes"};
    for (int day = 12; day <= 21; ++day)
        expected.push_back("2026-12-" + std::to_string(day) + "_08-00-00");
    EXPECT_EQ(left, expected);
}

} // namespace
