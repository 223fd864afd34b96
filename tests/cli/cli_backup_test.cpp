// Tests of import --backup and restore through the command, on copies of the demo installations: the round trip
// byte for byte, files changed since the import, dry runs, and backups that cannot be written or read.
#include "cli_fixture.h"
#include "diff_apply.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

const std::filesystem::path DEMO = std::filesystem::path(TARVIK_SOURCE_DIR) / "examples" / "demo";
const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));

class BackupTest : public CliTest
{
  protected:
    void SetUp() override
    {
        CliTest::SetUp();
        // The 2023.4 installation's values, into a copy of the 2025.1 one (whose files have byte-order marks and
        // CR LF line ends).
        const CliResult exported = run({"export", "--root", utf8(DEMO / "tarvik-2023.4"), "--version", "2023.4"});
        ASSERT_EQ(exported.code, 0) << exported.err;
        target = base / "Tarvik Prüfung";
        std::filesystem::copy(DEMO / "tarvik-2025.1", target, std::filesystem::copy_options::recursive);
        backup = base / "backups" / "vor dem Import";
    }

    CliResult importWithBackup() const
    {
        return run({"import", "--root", utf8(target), "--version", "2025.1", "--backup", utf8(backup)});
    }

    std::filesystem::path target;
    std::filesystem::path backup;
};

TEST_F(BackupTest, RestoreAfterAnImportGivesEveryFileBackByteForByte)
{
    const auto before = snapshot(target);
    const CliResult imported = importWithBackup();
    ASSERT_EQ(imported.code, 0) << imported.err;
    EXPECT_EQ(imported.out, "Import completed with 0 Warnings.\nThe files it changed are backed up in " + utf8(backup) +
                                "; tarvik-installer-cli restore '" + utf8(backup) + "' puts them back.\n");
    const auto after = snapshot(target);
    ASSERT_NE(after, before);

    // The backup: each changed file's original at its path below the root, what the import wrote, the manifest.
    const auto saved = snapshot(backup);
    std::size_t changed = 0;
    for (const auto& [relative, bytes] : before) {
        if (after.at(relative) == bytes) {
            EXPECT_FALSE(saved.contains(relative)) << relative << " was not changed and needs no copy";
            continue;
        }
        ++changed;
        EXPECT_EQ(saved.at(relative), bytes) << relative;
        EXPECT_EQ(saved.at("tarvik-backup-imported/" + relative), after.at(relative)) << relative;
    }
    EXPECT_EQ(changed, 5U);
    EXPECT_EQ(saved.size(), 2 * changed + 1);
    const std::string manifest = saved.at("tarvik-backup.xml");
    EXPECT_NE(manifest.find("version=\"2025.1\""), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("<file path=\"Tarvik WebAPI/appsettings.json\"/>"), std::string::npos) << manifest;

    const CliResult restored = run({"restore", utf8(backup)});
    EXPECT_EQ(restored.code, 0) << restored.err;
    EXPECT_NE(restored.out.find("Restore completed: 5 restored, 0 already as before the import, 0 changed since the "
                                "import.\n"),
              std::string::npos)
        << restored.out;
    EXPECT_EQ(snapshot(target), before) << "byte-order marks and CR LF line ends included";
    EXPECT_EQ(snapshot(backup), saved) << "the backup stays as it was";

    const CliResult again = run({"restore", utf8(backup)});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_NE(again.out.find("Restore completed: 0 restored, 5 already as before the import"), std::string::npos)
        << again.out;
    EXPECT_EQ(snapshot(target), before);
}

TEST_F(BackupTest, AFileChangedSinceTheImportIsLeftUnlessForced)
{
    const auto before = snapshot(target);
    ASSERT_EQ(importWithBackup().code, 0);
    const std::filesystem::path edited = target / "Tarvik WebAPI" / "web.config";
    const std::string by_hand = readFile(edited) + "<!-- changed by hand -->\r\n";
    writeFile(edited, by_hand);
    const auto imported = snapshot(target);

    const CliResult dry = run({"restore", utf8(backup), "--dry-run"});
    EXPECT_EQ(dry.code, 3) << dry.err;
    EXPECT_EQ(snapshot(target), imported) << "a dry run changes nothing";
    // Paths as the backup names them: below the root folder in its absolute form.
    const auto refused_at = dry.out.find("Changed since the import, not restored: ");
    ASSERT_NE(refused_at, std::string::npos) << dry.out;
    const std::string refused_file = "Tarvik WebAPI" + sep + "web.config\n";
    EXPECT_EQ(dry.out.substr(dry.out.find('\n', refused_at) + 1 - refused_file.size(), refused_file.size()),
              refused_file);
    EXPECT_NE(dry.out.find("Tarvik WebAPI" + sep + "appsettings.json\n@@ "), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("\n+    \"ApiBaseUrl\": \"https://tarvik-test.example.org/tarvik-api\",\n"),
              std::string::npos)
        << "the diff leads from the file as it is to the original: " << dry.out;
    EXPECT_NE(dry.out.find("Dry run: 4 would be restored, 0 already as before the import, 1 changed since the "
                           "import (not restored; --force restores them).\n"),
              std::string::npos)
        << dry.out;

    const CliResult refused = run({"restore", utf8(backup)});
    EXPECT_EQ(refused.code, 3) << refused.err;
    auto expected = before;
    expected["Tarvik WebAPI/web.config"] = by_hand;
    EXPECT_EQ(snapshot(target), expected) << "the others are restored";

    const CliResult forced = run({"restore", "--force", utf8(backup)});
    EXPECT_EQ(forced.code, 0) << forced.err;
    EXPECT_NE(forced.out.find("Restore completed: 1 restored, 4 already as before the import"), std::string::npos)
        << forced.out;
    EXPECT_EQ(snapshot(target), before);
}

TEST_F(BackupTest, JsonOfTheImportAndOfEachRestore)
{
    const auto before = snapshot(target);
    const CliResult imported =
        run({"import", "--root", utf8(target), "--version", "2025.1", "--backup", utf8(backup), "--json"});
    ASSERT_EQ(imported.code, 0) << imported.err;
    EXPECT_EQ(nlohmann::json::parse(imported.out).at("backup"), utf8(backup));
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
    EXPECT_EQ(preview.at("summary").get<std::string>() + "\n",
              linesOf(run({"restore", utf8(backup), "--dry-run"}).out).back());
    for (const auto& file : preview.at("files")) {
        const std::string path = file.at("file");
        if (path.find("WebAPI") != std::string::npos && path.ends_with("web.config")) {
            EXPECT_EQ(file.at("status"), "changed-since-import");
            EXPECT_FALSE(file.contains("diff"));
        } else {
            EXPECT_EQ(file.at("status"), "would-restore") << file;
            EXPECT_EQ(file.at("diff").get<std::string>().rfind("--- " + path, 0), 0U);
        }
    }

    const CliResult forced = run({"restore", utf8(backup), "--force", "--json"});
    EXPECT_EQ(forced.code, 0) << forced.err;
    const nlohmann::json done = nlohmann::json::parse(forced.out);
    EXPECT_EQ(done.at("counts").at("restored"), 5);
    EXPECT_EQ(done.at("files").size(), 5U);
    EXPECT_EQ(done.at("files").front().at("status"), "restored");
    EXPECT_EQ(snapshot(target), before);

    const CliResult missing = run({"restore", utf8(base / "nowhere"), "--json"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ("error: " + nlohmann::json::parse(missing.out).at("error").get<std::string>() + "\n", missing.err);
}

TEST_F(BackupTest, ABackupFolderThatCannotBeWrittenStopsTheImportBeforeAnyFileChanges)
{
    const auto before = snapshot(target);
    writeFile(base / "backups", "a file where the folder must go");
    const CliResult result = importWithBackup();
    EXPECT_EQ(result.code, 1);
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
    text.insert(text.rfind("</tarvik-backup>"), "<file path=\"../outside.txt\"/>");
    writeFile(manifest, text);
    const CliResult damaged = run({"restore", utf8(backup)});
    EXPECT_EQ(damaged.code, 1);
    EXPECT_EQ(damaged.out, "");
    EXPECT_NE(damaged.err.find("\"../outside.txt\" leads outside the root folder"), std::string::npos) << damaged.err;
    EXPECT_EQ(snapshot(target), imported);
}

} // namespace
