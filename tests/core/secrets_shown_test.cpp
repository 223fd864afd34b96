// Tests that the secrets of product files never show where the program logs, previews or checks them, while the
// files and configurations.xml keep the real values; and that a stop asked for by a signal ends an import between
// files.
#include "core_seams.h"
#include "full_disk.h"
#include "transfer_fixture.h"

#include "configuration_parameter_manager.h"
#include "configuration_transfer.h"
#include "installation_check.h"
#include "platform_interrupt.h"
#include "sensitive_values.h"

#include <algorithm>
#include <csignal>
#include <filesystem>

namespace cpm = configuration_parameter_manager;
namespace check = installation_check;

namespace {

// Plants known secret strings in product files and in the stored configuration, runs an export, an
// import preview and an installation check over them, and searches what comes out for those
// strings. The log, the warnings, the diffs and the rows of the check must hold masks, while the
// decisions and the stored values still rest on the real text. The fixture writes the catalogue
// and loads it before a run reads it. The last two tests use plain values to follow files instead:
// what a SIGINT leaves written, and what becomes of a stale temporary file.
const std::string CONNECTION_PATTERN = R"((<add key="Db" value=")([^"]*)("))";
// Each pattern has three groups: the text before the value, the value, and the closing quote. The
// value is the second group and ends at the next double quote, so values here may hold semicolons
// and single quotes but no double quotes.
const std::string SMTP_PATTERN = R"((<add key="SmtpPassword" value=")([^"]*)("))";
const std::string MAPS_PATTERN = R"((<add key="Maps" value=")([^"]*)("))";

// The planted secrets: none of them may show anywhere but in the files and configurations.xml.
const std::vector<std::string> PLANTED{"PlantedDbPw-1", "PlantedDbPw-2", "Planted;Quoted", "PlantedSmtp-1",
                                       "PlantedSmtp-2", "tarvik-maps-1", "tarvik-maps-2"};

// Puts the values in unescaped, one setting to a line; the expected diffs depend on that layout.
// The host line holds "tarvik-maps" but none of the planted strings in full, so it can stay
// readable without failing expectNoneShown.
std::string webConfig(const std::string& db, const std::string& smtp, const std::string& maps)
{
    return "<configuration>\n<appSettings>\n<add key=\"Db\" value=\"" + db +
           "\"/>\n<add key=\"SmtpPassword\" value=\"" + smtp + "\"/>\n<add key=\"Maps\" value=\"" + maps +
           "\"/>\n<add key=\"Host\" value=\"tarvik-maps.example\"/>\n" + "</appSettings>\n</configuration>\n";
}

class SecretsShownTest : public TransferTest
{
  protected:
    // "Connection" (secrets found by their keys), "SMTP Password" (sensitive by its name) and "Maps" (marked
    // sensitive in the catalogue), each in two files.
    void setUpSecrets(const std::vector<std::pair<std::string, std::string>>& stored)
    {
        const auto pairs = [](const std::string& pattern) {
            return std::vector<FileEntry>{{"/a/web.config", pattern}, {"/b/web.config", pattern}};
        };
        // The same root and version serve export and import, so a test can run either direction on
        // the same two files.
        setUpTransfer({"inst", "inst", "V1", "V1"}, stored,
                      {{"V1",
                        {{"Connection", pairs(CONNECTION_PATTERN)},
                         {"SMTP Password", pairs(SMTP_PATTERN)},
                         {"Maps", pairs(MAPS_PATTERN)}}}});
        // catalogueXml has no way to write the sensitive attribute, so it is added to the finished
        // file.
        std::string catalogue = readFile("app_data.xml");
        const std::string maps = "<parameter name=\"Maps\">";
        // If the Maps element were written differently, find would give npos and replace would
        // throw std::out_of_range, so the test stops instead of going on with an unmarked
        // parameter.
        catalogue.replace(catalogue.find(maps), maps.size(), "<parameter name=\"Maps\" sensitive=\"true\">");
        writeFile("app_data.xml", catalogue);
        // setUpTransfer has already loaded the catalogue without the mark; without this second
        // load Maps would count as an ordinary parameter.
        loadApp();
    }

    // Uses EXPECT, so one run reports each secret that shows, with its place and the whole text,
    // rather than stopping at the first.
    static void expectNoneShown(const std::string& text, const std::string& where)
    {
        for (const std::string& secret : PLANTED)
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " shows in " << where << ":\n" << text;
    }
};

TEST_F(SecretsShownTest, ExportWarningsShowNoSecretButStoreTheRealValues)
{
    setUpSecrets({{"Connection", ""}, {"SMTP Password", ""}, {"Maps", ""}});
    // The first file holds each pair twice (multiple matches), the second other values (different values).
    const std::string first = webConfig("Server=db;Password=PlantedDbPw-1", "PlantedSmtp-1", "tarvik-maps-1");
    // Doubling the whole text gives each pattern two matches in one file, which is what raises the
    // multiple matches warning.
    writeFile("inst/a/web.config", first + first);
    writeFile("inst/b/web.config", webConfig("Server=db;Pwd='Planted;Quoted'", "PlantedSmtp-2", "tarvik-maps-2"));

    const configuration_transfer::TransferReport report =
        configuration_transfer::exportConfigurationsReport(appFolder());

    // Three parameters with two warnings each: one for the two matches in the first file, one for
    // the values that differ between the files.
    EXPECT_EQ(report.warning_count, 6);
    const std::string log = logText();
    expectNoneShown(log, "log.txt");
    for (const cpm::Warning& warning : report.warnings)
        expectNoneShown(warning.text, "a warning");
    // Only the password inside the connection string is masked; the server stays readable, and the
    // groups around the value show as they are.
    EXPECT_NE(log.find("('<add key=\"Db\" value=\"', 'Server=db;Password=********', '\"')"), std::string::npos) << log;
    // The quoted password holds a semicolon, so a mask that ended at the first semicolon would
    // leave "Quoted'" in the log. The list item is in double quotes because the value itself holds
    // single quotes.
    EXPECT_NE(log.find("have been found: ['Server=db;Password=********', \"Server=db;Pwd='********'\"]"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("('<add key=\"SmtpPassword\" value=\"', '********', '\"')"), std::string::npos) << log;
    // The two values differ but look alike once masked; both still stand in the list, so the
    // warning shows that two were found.
    EXPECT_NE(log.find("Maps have been found: ['********', '********']"), std::string::npos) << log;
    // The stored value is the one of the first file, unmasked: a mask written here would replace
    // the real password at the next import.
    EXPECT_EQ(storedValue("Connection"), "Server=db;Password=PlantedDbPw-1");
    EXPECT_EQ(storedValue("SMTP Password"), "PlantedSmtp-1");
    EXPECT_EQ(storedValue("Maps"), "tarvik-maps-1");
}

TEST_F(SecretsShownTest, DiffsMaskBothSidesAndTellWhenASecretChanges)
{
    // Connection and SMTP Password are stored as b has them, Maps as a has it. So an import
    // changes two lines in a and one line in b.
    setUpSecrets({{"Connection", "Server=db;Password=PlantedDbPw-2"},
                  {"SMTP Password", "PlantedSmtp-2"},
                  {"Maps", "tarvik-maps-1"}});
    writeFile("inst/a/web.config", webConfig("Server=db;Password=PlantedDbPw-1", "PlantedSmtp-1", "tarvik-maps-1"));
    writeFile("inst/b/web.config", webConfig("Server=db;Password=PlantedDbPw-2", "PlantedSmtp-2", "tarvik-maps-2"));

    const configuration_transfer::ImportPreview preview = configuration_transfer::previewImport(appFolder());
    ASSERT_EQ(preview.changes.size(), 2U);
    std::vector<sensitive_values::ShownDiff> diffs;
    for (const configuration_transfer::FileChange& change : preview.changes) {
        // Each side gets spans found in its own text, since a new value of another length would
        // shift the places of those after it.
        diffs.push_back(
            sensitive_values::maskedDiff(change.before, change.after,
                                         sensitive_values::valueSpans(appFolder().catalogue(), change.before,
                                                                      change.path, preview.root, preview.version),
                                         sensitive_values::valueSpans(appFolder().catalogue(), change.after,
                                                                      change.path, preview.root, preview.version),
                                         change.path));
        expectNoneShown(diffs.back().text, change.path);
    }
    // a: every secret changes; each line pair still shows, masked alike on both sides.
    EXPECT_EQ(diffs[0].text, "--- inst/a/web.config\n+++ inst/a/web.config\n@@ -1,7 +1,7 @@\n <configuration>\n"
                             " <appSettings>\n-<add key=\"Db\" value=\"Server=db;Password=********\"/>\n"
                             "-<add key=\"SmtpPassword\" value=\"********\"/>\n"
                             "+<add key=\"Db\" value=\"Server=db;Password=********\"/>\n"
                             "+<add key=\"SmtpPassword\" value=\"********\"/>\n"
                             " <add key=\"Maps\" value=\"********\"/>\n"
                             " <add key=\"Host\" value=\"tarvik-maps.example\"/>\n"
                             " </appSettings>\n");
    // Both sides read the same after masking, so the text alone cannot tell that the secret is a
    // new one; this flag does.
    EXPECT_TRUE(diffs[0].secret_changed);
    // b: only the value of Maps changes, and it is a secret; the host name that holds the same text stays readable.
    EXPECT_NE(diffs[1].text.find("-<add key=\"Maps\" value=\"********\"/>\n+<add key=\"Maps\" value=\"********\"/>\n"),
              std::string::npos)
        << diffs[1].text;
    EXPECT_TRUE(diffs[1].secret_changed);

    // The trailing blank makes the value of Maps in b differ from the stored one, so b is still a
    // changed file.
    writeFile("inst/b/web.config", webConfig("Server=db;Password=PlantedDbPw-2", "PlantedSmtp-2", "tarvik-maps-1 "));
    const configuration_transfer::ImportPreview blank = configuration_transfer::previewImport(appFolder());
    // A preview writes nothing, so a is still listed as changed, and b keeps index 1.
    ASSERT_EQ(blank.changes.size(), 2U);
    const configuration_transfer::FileChange& b = blank.changes[1];
    // Without spans nothing marks the value of Maps as secret. The passwords, masked by their
    // keys, are equal on both sides, so the one difference lies outside the masks and the flag
    // stays false.
    EXPECT_FALSE(sensitive_values::maskedDiff(b.before, b.after, {}, {}, b.path).secret_changed)
        << "no secret changes where the masks hide nothing that differs";
}

// The context of a change shows the secrets of the forms .NET applications keep them in masked, also where the key
// stands on the line before the value.
TEST(MaskedDiff, ContextLinesShowNoSecret)
{
    const std::string before =
        "{\n  \"SmtpPassword\": \"PlantedJson\",\n  \"Host\": \"a\"\n}\n<x>\n<add key=\"JwtSigningKey\"\n"
        "     value=\"PlantedJwt\" />\n<add key=\"Url\" value=\"a\" />\n</x>\n";
    std::string after = before;
    // The first "a" in quotes is the JSON host; the Url is found by its attribute in the next
    // step.
    after.replace(after.find("\"a\""), 3, "\"b\"");
    after.replace(after.find("value=\"a\""), 9, "value=\"b\"");
    const sensitive_values::ShownDiff diff = sensitive_values::maskedDiff(before, after, {}, {}, "f");
    EXPECT_NE(diff.text.find(" \"SmtpPassword\": \"********\","), std::string::npos) << diff.text;
    // Six blanks: one marks a context line of the diff, five are the indentation in the file.
    EXPECT_NE(diff.text.find("      value=\"********\" />"), std::string::npos) << diff.text;
    EXPECT_EQ(diff.text.find("Planted"), std::string::npos) << diff.text;
    EXPECT_FALSE(diff.secret_changed);
}

TEST_F(SecretsShownTest, CheckShowsTheValuesMasked)
{
    setUpSecrets({{"Connection", "Server=db;Password=PlantedDbPw-2"},
                  {"SMTP Password", "PlantedSmtp-2"},
                  {"Maps", "tarvik-maps-2"}});
    writeFile("inst/a/web.config", webConfig("Server=db;Password=PlantedDbPw-1", "PlantedSmtp-1", "tarvik-maps-1"));
    writeFile("inst/b/web.config", webConfig("Server=db;Password=PlantedDbPw-2", "PlantedSmtp-2", "tarvik-maps-2"));

    const check::InstallationCheck result = check::checkInstallation(appFolder());

    ASSERT_EQ(result.places.size(), 6U);
    // The three that differ are those of a, which holds the "-1" values against the stored "-2"
    // ones; b agrees in all three. Compared after masking, all six would look equal.
    EXPECT_EQ(result.count(check::PlaceStatus::Differs), 3U) << "decided on the real values";
    for (const check::PlaceRow& row : result.places) {
        expectNoneShown(row.configured + row.installed + row.detail, row.parameter);
        // Connection is left out because its server part stays readable, so its text is more than
        // the bare mask.
        if (row.parameter != "Connection") {
            EXPECT_EQ(row.configured, "********");
        }
    }
    // Masked, the connection strings of a and b are the same text, so this holds whichever of the
    // two files the row is for.
    EXPECT_EQ(result.places[0].installed, "Server=db;Password=********");
}

#ifndef _WIN32
// A real SIGINT while the second of three files is written: that file is finished, the third is not begun, and no
// temporary file stays behind.
TEST_F(SecretsShownTest, ASignalEndsTheImportBetweenFiles)
{
    setUpTransfer({"inst", "inst", "V1", "V1"}, {{"Db", "new"}},
                  {{"V1",
                    {{"Db",
                      {{"/a.config", CONNECTION_PATTERN},
                       {"/b.config", CONNECTION_PATTERN},
                       {"/c.config", CONNECTION_PATTERN}}}}}});
    for (const char* name : {"inst/a.config", "inst/b.config", "inst/c.config"})
        writeFile(name, "<add key=\"Db\" value=\"old\"/>");
    // Must come before the raise below: the default action of SIGINT would end the whole test
    // program.
    platform::catchInterrupts();
    int writes = 0;
    std::string message;
    {
        // The writes are the log's banner, then a.config, b.config and c.config.
        const FullDisk signal([&writes](std::size_t requested) {
            // Raised once, inside the write of b.config. Returning the full size lets that write
            // go through, so the signal is the only disturbance.
            if (++writes == 3) std::raise(SIGINT);
            return requested;
        });
        try {
            configuration_transfer::importConfigurations(appFolder());
            ADD_FAILURE() << "the import went on after the signal";
        } catch (const platform::Interrupted& stopped) {
            message = stopped.what();
        }
    }
    // Read before the reset below, which clears the interrupt so that it cannot stop the tests
    // that follow in the same process.
    EXPECT_EQ(platform::interruptExitCode(), platform::SIGINT_EXIT_CODE);
    core_seams::resetInterrupts();
    EXPECT_EQ(message, "import interrupted after writing 2 of 3 files (inst/a.config, inst/b.config); the others are "
                       "unchanged");
    // The file being written when the signal came holds the complete new text, so the stop took
    // effect only after it was finished.
    EXPECT_EQ(readFile("inst/b.config"), "<add key=\"Db\" value=\"new\"/>");
    EXPECT_EQ(readFile("inst/c.config"), "<add key=\"Db\" value=\"old\"/>");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("inst"))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no set order, so they are sorted before the
    // comparison. A leftover temporary file would show as an extra name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.config", "b.config", "c.config"}));
}
#endif

// A killed run left its temporary file beside a product file that this import leaves as it is: the import removes it.
TEST_F(SecretsShownTest, AnImportRemovesWhatAKilledRunLeftBesideItsFiles)
{
    setUpTransfer({"inst", "inst", "V1", "V1"}, {{"Db", "same"}},
                  {{"V1", {{"Db", {{"/a.config", CONNECTION_PATTERN}}}}}});
    // The file already holds the stored value, so the import has no change to write here and the
    // cleaning cannot be a side effect of replacing it.
    writeFile("inst/a.config", "<add key=\"Db\" value=\"same\"/>");
    // The leftover has the name of its product file in its own and holds an old value, which would
    // stay on the disk if it were not removed.
    writeFile("inst/.tarvik-tmp-a.config.99999999.0123456789ab", "<add key=\"Db\" value=\"PlantedDbPw-1\"/>");
    configuration_transfer::importConfigurations(appFolder());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("inst"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"a.config"});
}

} // namespace
