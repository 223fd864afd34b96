// Tests of import --backup and restore through the command, on copies of the demo installations: the round trip
// byte for byte, files changed since the import, dry runs, and backups that cannot be written or read.
#include "cli_fixture.h"
#include "diff_apply.h"

#include "platform.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// Runs the real command for import and restore on a copied demo installation and judges each run
// by exit code, output text or JSON, and byte snapshots of the folders. A test usually imports
// with a backup, disturbs the installation or the backup, then restores; comparing with the
// snapshot from before or after the import shows whether anything was written. Exit code 0 means
// done, 1 an error, and 3 that files changed since the import block the restore. The separator is
// built as a narrow one-character string because on Windows the preferred separator is a wide
// character.
const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));

// Adds the backup path and the matching import command to the demo fixture. The import is left to
// each test, so that a test can first take a snapshot or put an obstacle in the backup's place.
class BackupTest : public DemoImportTest
{
  protected:
    void SetUp() override
    {
        // Has to come first: the path below is built from base, which belongs to the parent
        // fixture.
        DemoImportTest::SetUp();
        // Neither level is created here, so the import has to make both folders. The spaces in the
        // name put the quoting of the restore hint to the test.
        backup = base / "backups" / "vor dem Import";
    }

    // Hands back the result unchecked, since one test expects this very import to fail; callers
    // that need a backup assert code 0 themselves.
    CliResult importWithBackup() const
    {
        return run({"import", "--root", utf8(target), "--version", "2025.1", "--backup", utf8(backup)});
    }

    // Only a path: the folder exists once an import has changed at least one file.
    std::filesystem::path backup;
};

TEST_F(BackupTest, RestoreAfterAnImportGivesEveryFileBackByteForByte)
{
    // A snapshot maps each path relative to the given folder to the file's bytes, so snapshots of
    // different folders can be compared with each other.
    const auto before = snapshot(target);
    const CliResult imported = importWithBackup();
    ASSERT_EQ(imported.code, 0) << imported.err;
    const std::string summary = "Import completed with 0 Warnings.\nThe files it changed are backed up in " +
                                utf8(backup) + "; tarvik-installer-cli restore " + platform::shellQuoted(utf8(backup)) +
                                " puts them back.\n";
    // Checked at the very end of the output, so nothing may be printed after the hint on how to
    // restore.
    EXPECT_TRUE(imported.out.ends_with(summary)) << imported.out;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the first line of the output must name this file.
    EXPECT_EQ(imported.out.rfind("Written: " + utf8(target) + "/Tarvik WebAPI/appsettings.json\n", 0), 0U)
        << imported.out;
    const auto after = snapshot(target);
    // Without a real change by the import, the comparison after the restore would hold trivially.
    ASSERT_NE(after, before);

    // The backup: each changed file's original at its path below the root, what the import wrote, the manifest.
    const auto saved = snapshot(backup);
    std::size_t changed = 0;
    for (const auto& [relative, bytes] : before) {
        // A file that the import had removed would make at() throw and fail the test here.
        if (after.at(relative) == bytes) {
            EXPECT_FALSE(saved.contains(relative)) << relative << " was not changed and needs no copy";
            continue;
        }
        ++changed;
        EXPECT_EQ(saved.at(relative), bytes) << relative;
        // The backup keeps both sides of each change: the original at its own relative path and
        // the imported bytes under the same path below this extra folder.
        EXPECT_EQ(saved.at("tarvik-backup-imported/" + relative), after.at(relative)) << relative;
    }
    EXPECT_EQ(changed, 5U);
    // Five originals, five imported copies and the manifest make 2 * 5 + 1 = 11 files; any stray
    // file in the backup breaks the equation.
    EXPECT_EQ(saved.size(), 2 * changed + 1);
    const std::string manifest = saved.at("tarvik-backup.xml");
    EXPECT_NE(manifest.find("version=\"2025.1\""), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("<file path=\"Tarvik WebAPI/appsettings.json\"/>"), std::string::npos) << manifest;

    // Only the backup folder is given: the root folder to restore into comes from the backup
    // itself.
    const CliResult restored = run({"restore", utf8(backup)});
    EXPECT_EQ(restored.code, 0) << restored.err;
    EXPECT_NE(restored.out.find("Restore completed: 5 restored, 0 overwritten, 0 already as before the import, 0 "
                                "changed since the import.\n"),
              std::string::npos)
        << restored.out;
    EXPECT_EQ(snapshot(target), before) << "byte-order marks and CR LF line ends included";
    // Holds because nothing was overwritten; a forced restore over an edited file does add to the
    // backup.
    EXPECT_EQ(snapshot(backup), saved) << "the backup stays as it was";

    // A repeated restore is harmless: all five files now equal their originals, so they move from
    // the restored count to the one for files already as before.
    const CliResult again = run({"restore", utf8(backup)});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_NE(again.out.find("Restore completed: 0 restored, 0 overwritten, 5 already as before the import"),
              std::string::npos)
        << again.out;
    EXPECT_EQ(snapshot(target), before);
}

TEST_F(BackupTest, AFileChangedSinceTheImportStopsTheRestoreUnlessForced)
{
    const auto before = snapshot(target);
    ASSERT_EQ(importWithBackup().code, 0);
    const std::filesystem::path edited = target / "Tarvik WebAPI" / "web.config";
    // The appended comment makes the file differ both from the original and from what the import
    // wrote, which is what counts as changed since the import.
    const std::string by_hand = readFile(edited) + "<!-- changed by hand -->\r\n";
    writeFile(edited, by_hand);
    // Taken after the hand edit, so comparing with it also proves that the edit survives the dry
    // run and the refused restores.
    const auto imported = snapshot(target);

    const CliResult dry = run({"restore", utf8(backup), "--dry-run"});
    // The dry run already gives the code of the real refusal, so a script can tell from it that
    // the restore would be blocked.
    EXPECT_EQ(dry.code, 3) << dry.err;
    EXPECT_EQ(snapshot(target), imported) << "a dry run changes nothing";
    // Paths as the backup names them: below the root folder in its absolute form.
    const auto refused_at = dry.out.find("Changed since the import: ");
    ASSERT_NE(refused_at, std::string::npos) << dry.out;
    const std::string refused_file = "Tarvik WebAPI" + sep + "web.config\n";
    // Cuts out the end of the refusal line, line feed included, so that the form of the root
    // folder does not matter. The expected ending has 13 + 1 + 10 + 1 = 25 characters; with the
    // line feed at index 99 the cut starts at 99 + 1 - 25 = 75 and runs to 99.
    EXPECT_EQ(dry.out.substr(dry.out.find('\n', refused_at) + 1 - refused_file.size(), refused_file.size()),
              refused_file);
    EXPECT_NE(dry.out.find("Tarvik WebAPI" + sep + "appsettings.json\n@@ "), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("\n+    \"ApiBaseUrl\": \"https://tarvik-test.example.org/tarvik-api\",\n"),
              std::string::npos)
        << "the diff leads from the file as it is to the original: " << dry.out;
    EXPECT_NE(
        dry.out.find("Dry run: 4 would be restored, 0 would be overwritten, 0 already as before the import, 1 "
                     "changed since the import (a restore writes nothing while any is; --force restores them).\n"),
        std::string::npos)
        << dry.out;
    // With --force the same edit no longer blocks, so the code turns from 3 to 0 although the file
    // still differs.
    const CliResult forced_dry = run({"restore", utf8(backup), "--dry-run", "--force"});
    EXPECT_EQ(forced_dry.code, 0) << forced_dry.err;
    EXPECT_NE(forced_dry.out.find("Changed since the import, --force overwrites: " + utf8(edited) + "\n--- "),
              std::string::npos)
        << "the dry run shows what --force would overwrite: " << forced_dry.out;

    // All or nothing: the one file changed by hand keeps the others from being restored.
    const CliResult refused = run({"restore", utf8(backup)});
    EXPECT_EQ(refused.code, 3) << refused.err;
    EXPECT_NE(refused.out.find("Nothing restored: 1 file was changed since the import"), std::string::npos)
        << refused.out;
    EXPECT_EQ(snapshot(target), imported) << "nothing restored";
    const CliResult refused_json = run({"restore", utf8(backup), "--json"});
    EXPECT_EQ(refused_json.code, 3) << refused_json.err;
    const auto counts = nlohmann::json::parse(refused_json.out).at("counts");
    // The default of -1 keeps a missing key from passing as a count of zero.
    EXPECT_EQ(counts.value("restored", -1), 0) << "the document counts no file as restored: " << counts;
    // The four files that could have been restored get a status of their own, so the document does
    // not suggest that they were written.
    EXPECT_EQ(counts.value("not-restored", -1), 4) << counts;
    EXPECT_EQ(counts.value("changed-since-import", -1), 1) << counts;

    // Here the option stands before the folder, elsewhere after it; both orders have to work.
    const CliResult forced = run({"restore", "--force", utf8(backup)});
    EXPECT_EQ(forced.code, 0) << forced.err;
    EXPECT_NE(forced.out.find("Restore completed: 4 restored, 1 overwritten, 0 already as before the import, 0 "
                              "changed since the import.\n"),
              std::string::npos)
        << forced.out;
    // The folder is number 1 although a forced dry run came earlier: a dry run uses up no number.
    EXPECT_EQ(readFile(backup / "overwritten" / "1" / "Tarvik WebAPI" / "web.config"), by_hand)
        << "the hand edit is kept in the backup";
    EXPECT_EQ(snapshot(target), before);
}

// Each forced restore keeps what it overwrites in a folder of its own below overwritten/ (1, 2, ...), so a second one
// never replaces what the first kept; the summary's numbers are the document's counts.
TEST_F(BackupTest, EveryForcedRestoreKeepsWhatItOverwritesAndItsTextCountsAsItsJson)
{
    const auto before = snapshot(target);
    ASSERT_EQ(importWithBackup().code, 0);
    const std::filesystem::path edited = target / "Tarvik WebAPI" / "web.config";
    const std::string first_edit = readFile(edited) + "<!-- first -->";
    writeFile(edited, first_edit);
    const CliResult first = run({"restore", utf8(backup), "--force", "--json"});
    ASSERT_EQ(first.code, 0) << first.err;
    const nlohmann::json document = nlohmann::json::parse(first.out);
    // Compares the whole object, so a further key such as not-restored would fail as well as a
    // wrong number.
    EXPECT_EQ(
        document.at("counts"),
        nlohmann::json({{"restored", 4}, {"overwritten", 1}, {"changed-since-import", 0}, {"as-before-import", 0}}));
    EXPECT_EQ(document.at("summary"), "Restore completed: 4 restored, 1 overwritten, 0 already as before the "
                                      "import, 0 changed since the import.");
    EXPECT_EQ(snapshot(target), before);

    // The first restore has put the original back, so this text holds only the second comment and
    // cannot be confused with the first edit.
    const std::string second_edit = readFile(edited) + "<!-- second -->";
    writeFile(edited, second_edit);
    const CliResult dry = run({"restore", utf8(backup), "--force", "--dry-run", "--json"});
    // The other four files are already original after the first restore, which leaves 0 to
    // restore, 1 to overwrite and 4 untouched.
    EXPECT_EQ(nlohmann::json::parse(dry.out).at("summary"),
              "Dry run: 0 would be restored, 1 would be overwritten, 4 already as before the import, 0 changed since "
              "the import.");
    EXPECT_EQ(nlohmann::json::parse(dry.out).at("counts").at("would-overwrite"), 1);
    const CliResult second = run({"restore", utf8(backup), "--force"});
    ASSERT_EQ(second.code, 0) << second.err;
    // Number 2 follows directly on the first forced restore, since the dry run between them kept
    // nothing.
    const std::filesystem::path kept = backup / "overwritten" / "2" / "Tarvik WebAPI" / "web.config";
    EXPECT_NE(second.out.find("Kept as it was in " + utf8(kept) + ": " + utf8(edited) + "\n"), std::string::npos)
        << second.out;
    EXPECT_EQ(readFile(backup / "overwritten" / "1" / "Tarvik WebAPI" / "web.config"), first_edit);
    EXPECT_EQ(readFile(kept), second_edit);
    EXPECT_EQ(snapshot(target), before);
}

// A backup folder that receives nothing is not left behind: an import that changes no file creates none, and a folder
// given empty stays empty, without a manifest, so that the same command can run again.
TEST_F(BackupTest, ABackupFolderThatReceivesNothingIsNotLeft)
{
    // This import makes the changes; every later one in this test finds its values already in
    // place and has nothing to write.
    ASSERT_EQ(importWithBackup().code, 0);
    const auto imported = snapshot(target);
    const std::filesystem::path again = base / "again";
    // The second pass shows that the first left nothing behind that would stop the same command.
    for (int run_number = 0; run_number < 2; ++run_number) {
        const CliResult unchanged =
            run({"import", "--root", utf8(target), "--version", "2025.1", "--backup", utf8(again / "new"), "--json"});
        EXPECT_EQ(unchanged.code, 0) << unchanged.err;
        EXPECT_TRUE(nlohmann::json::parse(unchanged.out).at("backup").is_null()) << unchanged.out;
        EXPECT_FALSE(std::filesystem::exists(again)) << "neither the folder nor its parent";
    }
    // From here on the folder exists beforehand, and the program must keep it, since it did not
    // create it.
    std::filesystem::create_directories(again);
    for (int run_number = 0; run_number < 2; ++run_number) {
        const CliResult unchanged =
            run({"import", "--root", utf8(target), "--version", "2025.1", "--backup", utf8(again)});
        EXPECT_EQ(unchanged.code, 0) << unchanged.err;
        EXPECT_TRUE(unchanged.out.ends_with("It changed no file, so the backup holds none.\n")) << unchanged.out;
        EXPECT_TRUE(std::filesystem::is_directory(again));
        EXPECT_TRUE(std::filesystem::is_empty(again));
    }
    EXPECT_EQ(snapshot(target), imported);
}

// A file made read-only since the import (by anyone, root included) keeps the restore from writing any file.
TEST_F(BackupTest, AReadOnlyFileKeepsTheRestoreFromWritingAny)
{
    ASSERT_EQ(importWithBackup().code, 0);
    const std::filesystem::path locked = target / "Tarvik WebAPI" / "databases.xml";
    // Takes the write bit from everyone. Root could write to the file all the same, so the refusal
    // has to rest on the permission bits and not on a failed attempt to write.
    std::filesystem::permissions(locked,
                                 std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
    const auto imported = snapshot(target);
    const CliResult refused = run({"restore", utf8(backup)});
    EXPECT_EQ(refused.code, 1);
    // Compared in full: only the locked file may be listed, not the others that stay unrestored
    // because of it.
    EXPECT_EQ(refused.err,
              "error: nothing was restored, since files cannot be replaced:\n  " + utf8(locked) + ": is read-only\n");
    EXPECT_EQ(snapshot(target), imported);
    // Windows refuses to delete a read-only file, so the bit is given back before the test ends.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

// Follows one backup through import, dry run, forced restore and a failing restore, and checks
// that each document agrees with the text output or the files on disk.
TEST_F(BackupTest, JsonOfTheImportAndOfEachRestore)
{
    const auto before = snapshot(target);
    const CliResult imported =
        run({"import", "--root", utf8(target), "--version", "2025.1", "--backup", utf8(backup), "--json"});
    ASSERT_EQ(imported.code, 0) << imported.err;
    EXPECT_EQ(nlohmann::json::parse(imported.out).at("backup"), utf8(backup));
    // A single extra byte is enough, as files are compared by their bytes and not by their XML
    // content.
    writeFile(target / "Tarvik WebAPI" / "web.config", readFile(target / "Tarvik WebAPI" / "web.config") + "x");

    const CliResult dry = run({"restore", utf8(backup), "--dry-run", "--json"});
    EXPECT_EQ(dry.code, 3);
    const nlohmann::json preview = nlohmann::json::parse(dry.out);
    EXPECT_EQ(preview.at("command"), "restore");
    EXPECT_EQ(preview.at("dry_run"), true);
    EXPECT_EQ(preview.at("root"), utf8(target));
    EXPECT_EQ(preview.at("version"), "2025.1");
    EXPECT_EQ(preview.at("counts").at("would-restore"), 4);
    EXPECT_EQ(preview.at("counts").at("changed-since-import"), 1);
    // The summary in the document is the last line of the text output without its line feed, so
    // the two forms cannot drift apart.
    EXPECT_EQ(preview.at("summary").get<std::string>() + "\n",
              linesOf(run({"restore", utf8(backup), "--dry-run"}).out).back());
    for (const auto& file : preview.at("files")) {
        const std::string path = file.at("file");
        // Looks for two parts of the path, so that neither the separator nor the form of the root
        // folder matters.
        if (path.find("WebAPI") != std::string::npos && path.ends_with("web.config")) {
            EXPECT_EQ(file.at("status"), "changed-since-import");
            // Without --force this file would not be written, so there is no change to preview.
            EXPECT_FALSE(file.contains("diff"));
        } else {
            EXPECT_EQ(file.at("status"), "would-restore") << file;
            EXPECT_EQ(file.at("diff").get<std::string>().rfind("--- " + path, 0), 0U);
        }
    }

    const CliResult forced = run({"restore", utf8(backup), "--force", "--json"});
    EXPECT_EQ(forced.code, 0) << forced.err;
    const nlohmann::json done = nlohmann::json::parse(forced.out);
    EXPECT_EQ(done.at("counts").at("restored"), 4);
    EXPECT_EQ(done.at("counts").at("overwritten"), 1);
    // Restored and overwritten files share one list: 4 + 1 entries.
    EXPECT_EQ(done.at("files").size(), 5U);
    EXPECT_EQ(done.at("files").front().at("status"), "restored");
    EXPECT_EQ(snapshot(target), before);

    const CliResult missing = run({"restore", utf8(base / "nowhere"), "--json"});
    EXPECT_EQ(missing.code, 1);
    // With --json a failure is reported twice in the same words: in the document on standard
    // output and as the usual line on standard error.
    EXPECT_EQ("error: " + nlohmann::json::parse(missing.out).at("error").get<std::string>() + "\n", missing.err);
}

TEST_F(BackupTest, ABackupFolderThatCannotBeWrittenStopsTheImportBeforeAnyFileChanges)
{
    const auto before = snapshot(target);
    // A plain file in the parent's place makes creating the folder fail for every user, whatever
    // their permissions.
    writeFile(base / "backups", "a file where the folder must go");
    const CliResult result = importWithBackup();
    EXPECT_EQ(result.code, 1);
    // No output at all means that the import stopped before it reported its first written file.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("error: ", 0), 0U) << result.err;
    EXPECT_NE(result.err.find("backup"), std::string::npos) << result.err;
    EXPECT_EQ(snapshot(target), before);
}

TEST_F(BackupTest, AMissingOrDamagedBackupRestoresNothing)
{
    const CliResult missing = run({"restore", utf8(base / "nowhere")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, "error: " + utf8(base / "nowhere") + ": no such backup folder\n");

    ASSERT_EQ(importWithBackup().code, 0);
    const auto imported = snapshot(target);
    // A manifest entry that leads out of the root folder, after entries that could be restored.
    const std::filesystem::path manifest = backup / "tarvik-backup.xml";
    std::string text = readFile(manifest);
    // Inserted before the closing tag, the bad entry comes last: a restore that checked entries
    // only while writing would already have replaced the good files. Were the tag missing, insert
    // would throw at the position rfind returns, so the test cannot pass with an unaltered
    // manifest.
    text.insert(text.rfind("</tarvik-backup>"), "<file path=\"../outside.txt\"/>");
    writeFile(manifest, text);
    const CliResult damaged = run({"restore", utf8(backup)});
    EXPECT_EQ(damaged.code, 1);
    EXPECT_EQ(damaged.out, "");
    EXPECT_NE(damaged.err.find("\"../outside.txt\" leads outside the root folder"), std::string::npos) << damaged.err;
    EXPECT_EQ(snapshot(target), imported);
}

// A folder of the installation moved away: nothing is restored and every file of it is named; once it is back, the
// restore ends with every file as before the import.
TEST_F(BackupTest, AMovedFolderRestoresNothingUntilItIsBack)
{
    const auto before = snapshot(target);
    ASSERT_EQ(importWithBackup().code, 0);
    const auto imported = snapshot(target);
    std::filesystem::rename(target / "Tarvik App", base / "Tarvik App moved");

    // --force lifts only the refusal over changed files; a missing file still stops everything,
    // with code 1 and not 3.
    const CliResult refused = run({"restore", utf8(backup), "--force", "--json"});
    EXPECT_EQ(refused.code, 1);
    const std::string app_config = utf8(target / "Tarvik App" / "config" / "app-config.json");
    EXPECT_NE(refused.err.find("nothing was restored"), std::string::npos) << refused.err;
    // Each file that cannot be replaced stands on an indented line of its own.
    EXPECT_NE(refused.err.find("\n  " + app_config), std::string::npos) << refused.err;
    EXPECT_NE(nlohmann::json::parse(refused.out).at("error").get<std::string>().find(app_config), std::string::npos);
    std::filesystem::rename(base / "Tarvik App moved", target / "Tarvik App");
    EXPECT_EQ(snapshot(target), imported) << "nothing restored";

    // The failed attempt has left the backup usable, so the plain command now succeeds without
    // --force.
    const CliResult restored = run({"restore", utf8(backup)});
    EXPECT_EQ(restored.code, 0) << restored.err;
    EXPECT_EQ(snapshot(target), before);
}

// An installation moved or renamed since the import is restored where it is now with --root; the dry run names the
// root folder that the backup holds beside the one it restores into.
TEST_F(BackupTest, RestoreIntoAMovedInstallation)
{
    const auto before = snapshot(target);
    ASSERT_EQ(importWithBackup().code, 0);
    const std::filesystem::path moved = base / "Tarvik verschoben";
    std::filesystem::rename(target, moved);

    // Without --root the restore goes to the folder recorded in the backup, which no longer exists
    // after the rename.
    const CliResult without_root = run({"restore", utf8(backup)});
    EXPECT_EQ(without_root.code, 1) << "the backup's root folder is gone";

    const CliResult dry = run({"restore", utf8(backup), "--root", utf8(moved), "--dry-run"});
    EXPECT_EQ(dry.code, 0) << dry.err;
    // The prefix stops after the version, because the rest of the line is not compared.
    EXPECT_EQ(dry.out.rfind("Backup of " + utf8(target) + " (version 2025.1, ", 0), 0U) << dry.out;
    EXPECT_NE(dry.out.find("\nRestoring into " + utf8(moved) + " instead\n"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("Dry run: 5 would be restored, "), std::string::npos) << dry.out;

    const CliResult restored = run({"restore", utf8(backup), "--root", utf8(moved), "--json"});
    EXPECT_EQ(restored.code, 0) << restored.err;
    const nlohmann::json document = nlohmann::json::parse(restored.out);
    // The recorded root stays in the document unchanged; the folder actually written to has a key
    // of its own.
    EXPECT_EQ(document.at("root"), utf8(target));
    EXPECT_EQ(document.at("restored_into"), utf8(moved));
    // The comparison works across the rename because the snapshot's paths are relative to the
    // folder it was taken of.
    EXPECT_EQ(snapshot(moved), before) << "byte for byte as before the import";
}

#ifndef _WIN32
// A disk that fills up during the restore: the error names the files restored before it, and running the same
// restore again finishes it. The limit lets the smaller files through and stops the WebAPI web.config.
TEST_F(BackupTest, ARestoreStoppedByAFullDiskIsFinishedByRunningItAgain)
{
    const auto before = snapshot(target);
    ASSERT_EQ(importWithBackup().code, 0);
    file_size_limit = 900;
    const CliResult stopped = run({"restore", utf8(backup), "--json"});
    // Lifted before the first assertion that could leave the test, and before the run that has to
    // finish the work.
    file_size_limit.reset();
    EXPECT_EQ(stopped.code, 1);
    const nlohmann::json document = nlohmann::json::parse(stopped.out);
    // Proves that the failure came midway, and guards front() below, which must not be called on
    // an empty array.
    ASSERT_FALSE(document.at("restored_files").empty()) << stopped.err;
    EXPECT_NE(stopped.err.find("Restored before the failure (running the same restore again finishes it):\n  " +
                               document.at("restored_files").front().get<std::string>()),
              std::string::npos)
        << stopped.err;
    // The installation is now partly restored: unlike the checks made before writing, a failure
    // during it is not rolled back.
    EXPECT_NE(snapshot(target), before);

    // Files restored by the stopped run already equal their originals, so this run needs only to
    // write the rest.
    const CliResult finished = run({"restore", utf8(backup)});
    EXPECT_EQ(finished.code, 0) << finished.err;
    EXPECT_EQ(snapshot(target), before);
}

struct LinkCase
{
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    const char* replaced; // the path in the backup that becomes a link to a copy outside it
};

// Uses the parameter interface alone, because BackupTest already brings in the test base class and
// a second copy of it would be ambiguous.
class LinkedBackup : public BackupTest, public ::testing::WithParamInterface<LinkCase>
{
};

// A link in a backup could bring any file of the machine into the installation: the entry is refused, named, and
// nothing is restored.
TEST_P(LinkedBackup, IsRefusedAndNothingIsRestored)
{
    ASSERT_EQ(importWithBackup().code, 0);
    const auto imported = snapshot(target);
    const std::filesystem::path inside = backup / GetParam().replaced;
    const std::filesystem::path outside = base / "outside";
    // The recursive option lets the same call copy a single file or a whole folder, as the cases
    // need both.
    std::filesystem::copy(inside, outside, std::filesystem::copy_options::recursive);
    if (std::filesystem::is_directory(outside)) {
        // The outside bytes differ from those in the backup, so a restore that followed the link
        // would show in the installation.
        writeFile(outside / "config" / "app-config.json", "bytes from outside the backup");
    } else {
        writeFile(outside, "bytes from outside the backup");
    }
    // The original entry has to go first, since a symbolic link cannot be created where something
    // already exists.
    std::filesystem::remove_all(inside);
    std::filesystem::create_symlink(outside, inside);

    for (const bool json : {false, true}) {
        // --force rules out the refusal over changed files, so only the link can be what stops the
        // restore.
        const CliResult result = run(json ? std::vector<std::string>{"restore", utf8(backup), "--force", "--json"}
                                          : std::vector<std::string>{"restore", utf8(backup), "--force"});
        EXPECT_EQ(result.code, 1);
        // The link itself is named: for the folder case that is "Tarvik App", not the file below
        // it.
        EXPECT_NE(result.err.find("error: " + utf8(inside) + ": a symbolic link or junction"), std::string::npos)
            << result.err;
        if (json) {
            const std::string message = nlohmann::json::parse(result.out).at("error");
            EXPECT_NE(message.find(utf8(inside)), std::string::npos) << message;
        }
        EXPECT_EQ(snapshot(target), imported) << "nothing restored";
    }
}

// Covers a link in place of an original, of a folder on the way to one, and of an imported copy.
// The last argument names each case after its first field, so the first one ends in "/file" and
// not in an index.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkedBackup,
    ::testing::Values(LinkCase{"file", "Tarvik WebAPI/web.config"}, LinkCase{"folder_on_the_way", "Tarvik App"},
                      LinkCase{"imported_copy", "tarvik-backup-imported/Tarvik WebAPI/web.config"}),
    [](const auto& row) { return std::string(row.param.name); });
#endif

} // namespace
