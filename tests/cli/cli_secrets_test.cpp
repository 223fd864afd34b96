// Tests that no secret of the product's files shows in what the command prints (text and JSON) or logs, on copies
// of the demo installations with planted secrets of every form, while the files and configurations.xml get the real
// values; and how export, import and restore end when a signal stops them.
#include "cli_fixture.h"

#include <nlohmann/json.hpp>

#ifndef _WIN32
#include <csignal>
#endif

namespace {

namespace fs = std::filesystem;

// Serves only as the source of copies: SetUp() copies both versions below base and edits the
// copies, so the demo folder itself stays as it is.
const fs::path DEMO = demoFolder();

// Every planted secret; none may show in any output or in log.txt.
const std::vector<std::string> PLANTED{"PlantedDbPw-Old",  "Planted''Quoted-Old", "Planted'Quoted-Old",
                                       "PlantedToken-Old", "PlantedDbPw-New",     "PlantedKey-New",
                                       "PlantedSmtp-Old",  "PlantedSmtp-New",     "PlantedMaps-Old",
                                       "PlantedMaps-New",  "PlantedKey-Old",      "PlantedSas-Old"};

// Replaces the first occurrence of the text and no later one. A missing anchor fails the test
// here, since otherwise a secret would silently not be planted and the searches for it would pass
// for nothing. ASSERT_NE leaves this helper alone, not its caller.
void replaceIn(const fs::path& file, const std::string& what, const std::string& with)
{
    std::string text = readFile(file);
    const std::size_t at = text.find(what);
    ASSERT_NE(at, std::string::npos) << what << " in " << file;
    text.replace(at, what.size(), with);
    writeFile(file, text);
}

// Builds one file entry of the catalogue. Its pattern has three groups: the text up to the value,
// the value itself and the closing quote. For value="abc" the second group is abc, which ends at
// the first quote. The "<" is written as &lt; because the pattern stands inside an XML document.
std::string pair(const std::string& file, const std::string& key)
{
    return "<file><filepath>" + file + "</filepath><regex_pattern>(&lt;add key=\"" + key +
           "\" value=\")([^\"]*)(\")</regex_pattern></file>";
}

class SecretsTest : public CliTest
{
  protected:
    void SetUp() override
    {
        // Must come first, as everything below edits files in app and base.
        CliTest::SetUp();
        // Three parameters more in every version: secrets by their keys, sensitive by name, marked sensitive.
        const std::string web_api = "/Tarvik WebAPI/web.config";
        const std::string reports = "/Tarvik Report Templates/web.config";
        // SMTP Password is read from one file, the other two from two files each, so that these
        // can hold different values in one installation and give the warning about different
        // values.
        const std::string parameters =
            "<parameter name=\"SMTP Password\">" + pair(web_api, "SmtpPassword") +
            "</parameter>\n<parameter name=\"Maps Credential\" sensitive=\"true\">" + pair(web_api, "MapsCredential") +
            pair(reports, "MapsCredential") + "</parameter>\n<parameter name=\"Storage Connection\">" +
            pair(web_api, "StorageConnection") + pair(reports, "StorageConnection") + "</parameter>\n";
        std::string catalogue = readFile(app / "app_data.xml");
        // Inserts the parameters before each closing version tag. The insertion moves the tag
        // found at `at` to at + parameters.size(), and the tag is 10 characters long, so the next
        // search starts behind it. Searching from `at` again would find the same tag without end.
        for (std::size_t at = catalogue.find("</version>"); at != std::string::npos;
             at = catalogue.find("</version>", at + parameters.size() + 10))
            catalogue.insert(at, parameters);
        writeFile(app / "app_data.xml", catalogue);
        // The stored configuration needs an entry for each added parameter. They start empty, and
        // the export in the first test fills them with the values of the old installation.
        replaceIn(configPath(), "<p name=\"Mail\">",
                  "<p name=\"Mail\"><parameter name=\"SMTP Password\"></parameter><parameter name=\"Maps "
                  "Credential\"></parameter><parameter name=\"Storage Connection\"></parameter>");

        old_root = base / "old";
        new_root = base / "new";
        fs::copy(DEMO / "tarvik-2023.4", old_root, fs::copy_options::recursive);
        fs::copy(DEMO / "tarvik-2025.1", new_root, fs::copy_options::recursive);
        // Covers a plain password, a quoted one and a token. The quoted value writes its inner
        // quote twice, and PLANTED holds it both with the doubled and with the single quote, so a
        // leak of either spelling is found.
        replaceIn(old_root / "Tarvik WebAPI" / "databases.xml", "Encrypt=True",
                  "Encrypt=True;Password=PlantedDbPw-Old;Pwd='Planted''Quoted-Old';Token=PlantedToken-Old");
        replaceIn(new_root / "Tarvik WebAPI" / "databases.xml", "SSL Mode=Prefer",
                  "SSL Mode=Prefer;Password=PlantedDbPw-New;AccountKey=PlantedKey-New==");
        // Planted twice in the same file, so that the pattern matches twice and the export logs a
        // warning about multiple matches for a secret parameter.
        const std::string smtp_old = "\n    <add key=\"SmtpPassword\" value=\"PlantedSmtp-Old\" />";
        replaceIn(old_root / "Tarvik WebAPI" / "web.config", "<appSettings>",
                  "<appSettings>" + smtp_old + smtp_old +
                      "\n    <add key=\"MapsCredential\" value=\"PlantedMaps-Old\" />"
                      "\n    <add key=\"StorageConnection\" value=\"AccountName=x;AccountKey=PlantedKey-OldA==;"
                      "SharedAccessSignature=PlantedSas-Old\" />");
        // These values differ from those in the WebAPI file. PLANTED needs no entries of their own
        // for them: PlantedKey-Old is part of both PlantedKey-OldA and PlantedKey-OldB, and
        // PlantedMaps-Old is part of PlantedMaps-OldB.
        replaceIn(old_root / "Tarvik Report Templates" / "web.config", "<appSettings>",
                  "<appSettings>\n    <add key=\"MapsCredential\" value=\"PlantedMaps-OldB\" />"
                  "\n    <add key=\"StorageConnection\" value=\"AccountName=x;AccountKey=PlantedKey-OldB== \" />");
        replaceIn(new_root / "Tarvik WebAPI" / "web.config", "<appSettings>",
                  "<appSettings>\n    <add key=\"SmtpPassword\" value=\"PlantedSmtp-New\" />"
                  "\n    <add key=\"MapsCredential\" value=\"PlantedMaps-New\" />"
                  "\n    <add key=\"StorageConnection\" value=\"AccountName=x;AccountKey=PlantedKey-New==\" />");
        // Both values end in a blank before the closing quote, which makes catalogue derive warn
        // about blanks and quote the found value in that warning.
        replaceIn(new_root / "Tarvik Report Templates" / "web.config", "<appSettings>",
                  "<appSettings>\n    <add key=\"MapsCredential\" value=\"PlantedMaps-NewB \" />"
                  "\n    <add key=\"StorageConnection\" value=\"AccountName=x;AccountKey=PlantedKey-NewB== \" />");
    }

    // Runs the command and checks that nothing it printed shows a secret.
    CliResult runShown(const std::vector<std::string>& args)
    {
        const CliResult result = run(args);
        // Joined only for the failure message, which has to tell which of the many runs printed
        // the secret.
        std::string command;
        for (const std::string& arg : args)
            command += arg + " ";
        // Both streams are searched for every secret with EXPECT, so one run reports all its leaks
        // and the caller still gets the result to check the exit code.
        for (const std::string& secret : PLANTED) {
            EXPECT_EQ(result.out.find(secret), std::string::npos) << secret << " printed by " << command << result.out;
            EXPECT_EQ(result.err.find(secret), std::string::npos) << secret << " printed by " << command << result.err;
        }
        return result;
    }

    // The copy of 2023.4 with the "-Old" secrets, which the tests export from.
    fs::path old_root;
    // The copy of 2025.1 with the "-New" secrets, which the tests import into.
    fs::path new_root;
};

TEST_F(SecretsTest, NoCommandPrintsOrLogsASecretAndTheFilesGetTheRealValues)
{
    const std::string old_dir = utf8(old_root);
    const std::string new_dir = utf8(new_root);
    // The first round runs the commands with text output, the second runs the same ones with
    // --json.
    for (const std::vector<std::string>& json : {std::vector<std::string>{}, std::vector<std::string>{"--json"}}) {
        // The export stands first because the dry run and the check after it compare the new
        // installation with the values that it stored.
        std::vector<std::vector<std::string>> commands{
            {"export", "--root", old_dir, "--version", "2023.4"},
            {"import", "--root", new_dir, "--version", "2025.1", "--dry-run"},
            {"check", "--root", new_dir, "--version", "2025.1", "--all"},
            {"catalogue", "check", "--version", "2025.1", "--root", new_dir},
            {"catalogue", "check", "--version", "2023.4", "--root", old_dir}};
        // Taken by value, since the JSON option is appended to the list.
        for (std::vector<std::string> args : commands) {
            args.insert(args.end(), json.begin(), json.end());
            const CliResult result = runShown(args);
            // Only the error code 1 is refused here, because a check that finds differences ends
            // with a code other than 0 as well.
            EXPECT_NE(result.code, 1) << args[0] << "\n" << result.err;
        }
    }
    // Derives from the patterns of 2023.4 on the new installation, whose Report Templates values
    // end in blanks, so the warnings have to quote secrets.
    const CliResult derived =
        runShown({"catalogue", "derive", "--from", "2023.4", "--root", new_dir, "--name", "2025.9"});
    EXPECT_NE(derived.err.find("the found value '********' has blanks"), std::string::npos) << derived.err;
    // The blank at the end belongs to the masked value.
    EXPECT_NE(derived.err.find("the found value 'AccountName=x;AccountKey=********' has blanks"), std::string::npos)
        << derived.err;

    const nlohmann::json preview = nlohmann::json::parse(
        runShown({"import", "--root", new_dir, "--version", "2025.1", "--dry-run", "--json"}).out);
    // A masked old value and a masked new value look alike, so the flag has to tell that the
    // secret differs. At least one changed file must carry it.
    bool secret_changed = false;
    for (const auto& change : preview.at("changes"))
        secret_changed = secret_changed || change.at("secret_changed").get<bool>();
    EXPECT_TRUE(secret_changed);
    // The counterpart of the masking: the stored values must be the real ones, or an import would
    // write asterisks into the product's files.
    const std::string exported = readFile(configPath());
    for (const char* real : {"PlantedSmtp-Old", "PlantedMaps-Old", "AccountKey=PlantedKey-OldA==", "PlantedDbPw-Old"})
        EXPECT_NE(exported.find(real), std::string::npos) << real << " belongs in configurations.xml";

    // The import with a backup, in text and as JSON (into a second copy), then each restored.
    const fs::path second = base / "new2";
    // Copied before the first import changes new_root, so the text run and the JSON run start from
    // the same files.
    fs::copy(new_root, second, fs::copy_options::recursive);
    const fs::path backup = base / "backup";
    const fs::path backup2 = base / "backup2";
    EXPECT_EQ(runShown({"import", "--root", new_dir, "--version", "2025.1", "--backup", utf8(backup)}).code, 0);
    EXPECT_EQ(
        runShown({"import", "--root", utf8(second), "--version", "2025.1", "--backup", utf8(backup2), "--json"}).code,
        0);
    const std::string imported = readFile(new_root / "Tarvik WebAPI" / "web.config");
    for (const char* real : {"PlantedSmtp-Old", "PlantedMaps-Old", "PlantedSas-Old"})
        EXPECT_NE(imported.find(real), std::string::npos) << real << " belongs in the imported web.config";
    // After the import the installation agrees with the stored values, so the check ends with 0,
    // even with --all.
    EXPECT_EQ(runShown({"check", "--root", new_dir, "--version", "2025.1", "--all", "--json"}).code, 0);
    runShown({"check", "--root", new_dir, "--version", "2025.1", "--all"});
    // The dry runs come before the real restores, while there is still something to restore.
    EXPECT_EQ(runShown({"restore", utf8(backup), "--dry-run"}).code, 0);
    EXPECT_EQ(runShown({"restore", utf8(backup2), "--dry-run", "--json"}).code, 0);
    EXPECT_EQ(runShown({"restore", utf8(backup)}).code, 0);
    EXPECT_EQ(runShown({"restore", utf8(backup2), "--json"}).code, 0);
    // The new installation's own secret is back, so the backup held the real value and not the
    // masked one.
    EXPECT_NE(readFile(new_root / "Tarvik WebAPI" / "web.config").find("PlantedSmtp-New"), std::string::npos);

    // Read after the last command, so that it covers every run of this test.
    const std::string log = readFile(logPath());
    // These two warnings quote or concern secret parameters. Finding them shows that the log was
    // written and masked, so the search below does not pass on a log that lacks them.
    EXPECT_NE(log.find("Multiple matches found for parameter SMTP Password"), std::string::npos) << log;
    EXPECT_NE(log.find("Different Values for parameter Maps Credential have been found: ['********', '********']"),
              std::string::npos)
        << log;
    for (const std::string& secret : PLANTED)
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in log.txt:\n" << log;
}

#ifndef _WIN32

// A stop asked for by a signal that is pending when the command starts (so that it comes before the first file):
// the run ends at once with a one-line message, exit code 130 for SIGINT and 1 for SIGTERM, and changes nothing.
TEST_F(SecretsTest, ASignalStopsExportImportAndRestoreWithAOneLineMessage)
{
    // Starts the real program with the signal already pending and returns its exit code and error
    // text. Standard output is not captured, so `out` of the result says nothing.
    const auto runSignalled = [this](const std::vector<std::string>& args, int signal) {
        ProgramStart program;
        program.arguments = {TARVIK_CLI_EXE};
        program.arguments.insert(program.arguments.end(), args.begin(), args.end());
        program.folder = app;
        program.err = base / "stderr.txt";
        // Blocked and raised: it stays pending through exec until the command takes the signals.
        program.pending_signal = signal;
        CliResult result;
        result.code = runProgram(program);
        result.err = readFile(base / "stderr.txt");
        return result;
    };
    // 130 is the usual 128 plus the signal's number, which is 2 for SIGINT.
    const CliResult exported = runSignalled({"export", "--root", utf8(old_root), "--version", "2023.4"}, SIGINT);
    EXPECT_EQ(exported.code, 130);
    EXPECT_EQ(exported.err, "interrupted: export interrupted: no value was stored in configurations.xml\n");

    const fs::path backup = base / "backup";
    // Kept as the state before any import: the stopped import must leave it equal, the completed
    // one must change it.
    const std::string web_config = readFile(new_root / "Tarvik WebAPI" / "web.config");
    const CliResult imported =
        runSignalled({"import", "--root", utf8(new_root), "--version", "2025.1", "--backup", utf8(backup)}, SIGTERM);
    EXPECT_EQ(imported.code, 1);
    EXPECT_EQ(imported.err, "interrupted: import interrupted before any file was written: nothing was changed\n");
    EXPECT_EQ(readFile(new_root / "Tarvik WebAPI" / "web.config"), web_config);
    EXPECT_FALSE(fs::exists(backup)) << "a backup that received nothing is not left";

    // A restore needs a real backup, so one import runs to its end first. ASSERT stops the test if
    // it fails, since the rest would then prove nothing.
    ASSERT_EQ(run({"import", "--root", utf8(new_root), "--version", "2025.1", "--backup", utf8(base / "b2")}).code, 0);
    const CliResult restored = runSignalled({"restore", utf8(base / "b2")}, SIGINT);
    EXPECT_EQ(restored.code, 130);
    EXPECT_EQ(restored.err, "interrupted: restore interrupted before any file was restored: nothing was changed\n");
    EXPECT_NE(readFile(new_root / "Tarvik WebAPI" / "web.config"), web_config) << "still as imported";
    // rfind with position 0 matches only at the start of the name, so npos means that the name
    // does not begin with the prefix of temporary files.
    for (const auto& entry : fs::recursive_directory_iterator(new_root))
        EXPECT_EQ(entry.path().filename().string().rfind(".tarvik-tmp-", 0), std::string::npos) << entry.path();
}

#endif

} // namespace
