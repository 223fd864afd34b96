// Tests of the secrets that the command must never show, in the forms .NET applications keep them (JSON members,
// appSettings and connectionStrings pairs, parameters named so), and of the secret references of configurations.xml:
// resolved from the environment and from a file only into the product's files and backups, an unresolvable one
// refusing the import before any write, export keeping them; on copies of both demo installations.
#include "cli_fixture.h"
#include "owner_only.h"
#include "platform_files.h"

#include <nlohmann/json.hpp>

#include <regex>

namespace {

namespace fs = std::filesystem;

const fs::path DEMO = demoFolder();

// Planted in the product files and the environment; none may show in any output or in log.txt. The resolved ones
// may stand only in the product files and the backups.
const std::vector<std::string> RESOLVED{"PlantedRefEnv-1", "PlantedRefFile-1"};
const std::vector<std::string> PLANTED{"PlantedJson-New", "PlantedAppSetting-New", "PlantedCs-New",   "PlantedJwt-Old",
                                       "PlantedJwt-New",  "PlantedRefEnv-1",       "PlantedRefFile-1"};

void replaceIn(const fs::path& file, const std::string& what, const std::string& with)
{
    std::string text = readFile(file);
    const std::size_t at = text.find(what);
    ASSERT_NE(at, std::string::npos) << what << " in " << file;
    text.replace(at, what.size(), with);
    writeFile(file, text);
}

// Whether text holds what, as printed or inside a JSON string.
bool holds(const std::string& text, const std::string& what)
{
    const std::string in_json = std::regex_replace(what, std::regex("\""), "\\\"");
    return text.find(what) != std::string::npos || text.find(in_json) != std::string::npos;
}

void expectNone(const std::string& text, const std::vector<std::string>& secrets, const std::string& where)
{
    for (const std::string& secret : secrets)
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << where << ":\n" << text;
}

class ReferencesTest : public CliTest
{
  protected:
    void SetUp() override
    {
        CliTest::SetUp();
        // "JWT Signing Key" is sensitive by its name alone.
        const std::string parameter = "<parameter name=\"JWT Signing Key\"><file><filepath>/Tarvik WebAPI/web.config"
                                      "</filepath><regex_pattern>(&lt;add key=\"JwtSigningKey\" value=\")([^\"]*)(\")"
                                      "</regex_pattern></file></parameter>\n";
        std::string catalogue = readFile(app / "app_data.xml");
        for (std::size_t at = catalogue.find("</version>"); at != std::string::npos;
             at = catalogue.find("</version>", at + parameter.size() + 10))
            catalogue.insert(at, parameter);
        writeFile(app / "app_data.xml", catalogue);
        replaceIn(configPath(), "<p name=\"Mail\">",
                  "<p name=\"Mail\"><parameter name=\"JWT Signing Key\"></parameter>");

        old_root = base / "old";
        new_root = base / "new";
        fs::copy(DEMO / "tarvik-2023.4", old_root, fs::copy_options::recursive);
        fs::copy(DEMO / "tarvik-2025.1", new_root, fs::copy_options::recursive);
        replaceIn(old_root / "Tarvik WebAPI" / "web.config", "<appSettings>",
                  "<appSettings>\n    <add key=\"JwtSigningKey\" value=\"PlantedJwt-Old\" />");
        // Beside the lines that the import changes, so that the diffs' context shows them.
        const fs::path web_config = new_root / "Tarvik WebAPI" / "web.config";
        replaceIn(web_config, "<appSettings>",
                  "<connectionStrings>\n    <add name=\"Reports\" connectionString=\"Server=r;Password=PlantedCs-New\" "
                  "/>\n  </connectionStrings>\n  <appSettings>\n    <add key=\"JwtSigningKey\" "
                  "value=\"PlantedJwt-New\" />\n    <add value=\"PlantedAppSetting-New\" key=\"SmtpPassword\" />");
        replaceIn(new_root / "Tarvik WebAPI" / "appsettings.json", "\"SenderAddress\"",
                  "\"SmtpPassword\": \"PlantedJson-New\",\n    \"SenderAddress\"");
    }

    // Sets a parameter's stored text in configurations.xml.
    void setParameter(const std::string& name, const std::string& text) const
    {
        const std::regex element("(<parameter name=\"" + name + "\">)[^<]*(</parameter>)");
        writeFile(configPath(), std::regex_replace(readFile(configPath()), element, "$1" + text + "$2"));
    }

    // A file of the application folder that holds a secret, its owner's alone unless open is set.
    void writeSecretFile(const std::string& name, const std::string& content, bool open = false) const
    {
        writeFile(app / name, content);
        fs::permissions(app / name, open ? fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                               fs::perms::others_read
                                         : fs::perms::owner_read | fs::perms::owner_write);
    }

    // Runs the command; nothing it prints may show a planted secret.
    CliResult runShown(const std::vector<std::string>& args)
    {
        const CliResult result = run(args);
        expectNone(result.out, PLANTED, args.front() + " (stdout)");
        expectNone(result.err, PLANTED, args.front() + " (stderr)");
        return result;
    }

    fs::path old_root;
    fs::path new_root;
};

TEST_F(ReferencesTest, SecretsOfEveryFormStayMaskedAndReferencesResolveOnlyIntoTheFiles)
{
    const std::string old_dir = utf8(old_root);
    const std::string new_dir = utf8(new_root);
    ASSERT_EQ(runShown({"export", "--root", old_dir, "--version", "2023.4"}).code, 0);
    EXPECT_NE(readFile(configPath()).find("PlantedJwt-Old"), std::string::npos);
    EXPECT_EQ(ownerOnlyProblem(configPath()), "") << "configurations.xml holds a password";

    // The signing key from the environment, the sender address (a name that says nothing) from a file.
    environment = {{"TARVIK_TEST_JWT", "PlantedRefEnv-1"}};
    writeSecretFile("sender.txt", "PlantedRefFile-1\n");
    setParameter("JWT Signing Key", "{secret:env:TARVIK_TEST_JWT}");
    // Wine keeps a file's access list only for the process that set it (another one derives it from the Unix mode):
    // there the file's secret comes through the environment, and the core tests read the file in one process.
    const std::string sender = underWine() ? "{secret:env:TARVIK_TEST_SENDER}" : "{secret:file:sender.txt}";
    if (underWine()) environment.emplace_back("TARVIK_TEST_SENDER", "PlantedRefFile-1");
    setParameter("Sender Address", sender);
    for (const std::string json : {"", "--json"}) {
        std::vector<std::vector<std::string>> commands{
            {"import", "--root", new_dir, "--version", "2025.1", "--dry-run"},
            {"check", "--root", new_dir, "--version", "2025.1", "--all"},
            {"catalogue", "check", "--version", "2025.1", "--root", new_dir}};
        for (std::vector<std::string> args : commands) {
            if (!json.empty()) args.push_back(json);
            const CliResult result = runShown(args);
            EXPECT_NE(result.code, 1) << args.front() << "\n" << result.err;
            if (args.front() == "import") {
                EXPECT_TRUE(holds(result.out, "\"SmtpPassword\": \"********\"")) << "the diff's context:\n"
                                                                                 << result.out;
                EXPECT_TRUE(holds(result.out, "<add value=\"********\" key=\"SmtpPassword\" />")) << result.out;
            }
        }
    }

    const fs::path backup = base / "backup";
    ASSERT_EQ(runShown({"import", "--root", new_dir, "--version", "2025.1", "--backup", utf8(backup)}).code, 0);
    EXPECT_NE(readFile(new_root / "Tarvik WebAPI" / "web.config").find("value=\"PlantedRefEnv-1\""), std::string::npos);
    EXPECT_NE(readFile(new_root / "Tarvik WebAPI" / "appsettings.json").find("\"PlantedRefFile-1\""),
              std::string::npos);
    std::string backups;
    for (const auto& [path, content] : snapshot(backup))
        backups += content;
    EXPECT_NE(backups.find("PlantedJwt-New"), std::string::npos) << "the backup holds the file as it was";
    expectNone(readFile(configPath()), RESOLVED, "configurations.xml");
    EXPECT_EQ(runShown({"check", "--root", new_dir, "--version", "2025.1", "--all"}).code, 0)
        << "the installation holds what the references give";
    EXPECT_EQ(runShown({"restore", utf8(backup), "--dry-run"}).code, 0);
    EXPECT_EQ(runShown({"restore", utf8(backup), "--dry-run", "--json"}).code, 0);

    // Export keeps the references; a value that differs from the one a reference gives is told, masked.
    ASSERT_EQ(runShown({"export", "--root", new_dir, "--version", "2025.1"}).code, 0);
    environment.front().second = "PlantedRefEnv-2";
    const CliResult exported = runShown({"export", "--root", new_dir, "--version", "2025.1", "--json"});
    EXPECT_EQ(exported.code, 0) << exported.err;
    EXPECT_NE(exported.out.find("reference-kept"), std::string::npos) << exported.out;
    const std::string configuration = readFile(configPath());
    EXPECT_NE(configuration.find(">{secret:env:TARVIK_TEST_JWT}<"), std::string::npos) << configuration;
    EXPECT_NE(configuration.find(">" + sender + "<"), std::string::npos) << configuration;
    expectNone(configuration, RESOLVED, "configurations.xml");

    const std::string log = readFile(logPath());
    EXPECT_NE(log.find("WARNING: The installed value of parameter JWT Signing Key differs from the value that its "
                       "secret reference in configurations.xml gives. The reference is kept."),
              std::string::npos)
        << log;
    expectNone(log, PLANTED, "log.txt");
}

TEST_F(ReferencesTest, AnUnresolvableReferenceStopsTheImportBeforeAnyWrite)
{
    ASSERT_EQ(run({"export", "--root", utf8(old_root), "--version", "2023.4"}).code, 0);
    writeSecretFile("open.txt", "PlantedRefFile-1", true);
    setParameter("JWT Signing Key", "{secret:env:TARVIK_TEST_UNSET}");
    setParameter("Sender Address", "{secret:file:open.txt}");
    const auto before = snapshot(new_root);
    const std::string log = readFile(logPath());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"import", "--root", utf8(new_root), "--version", "2025.1"},
          {"import", "--root", utf8(new_root), "--version", "2025.1", "--dry-run"},
          {"import", "--root", utf8(new_root), "--version", "2025.1", "--json"},
          {"import", "--root", utf8(new_root), "--version", "2025.1", "--backup-under", utf8(base / "backups")},
          {"check", "--root", utf8(new_root), "--version", "2025.1"}}) {
        const CliResult result = runShown(args);
        EXPECT_EQ(result.code, 1) << args.back() << "\n" << result.out << result.err;
        const std::string shown = result.out + result.err;
        EXPECT_TRUE(holds(shown, "the parameter \"JWT Signing Key\": the secret reference "
                                 "{secret:env:TARVIK_TEST_UNSET} cannot be resolved: the environment variable "
                                 "TARVIK_TEST_UNSET is not set"))
            << shown;
        EXPECT_NE(shown.find("{secret:file:open.txt} cannot be resolved"), std::string::npos) << shown;
        EXPECT_NE(shown.find("others may read it"), std::string::npos) << shown;
    }
    EXPECT_EQ(snapshot(new_root), before) << "no product file was written";
    EXPECT_FALSE(fs::exists(base / "backups") && !fs::is_empty(base / "backups")) << "no backup was taken";
    expectNone(readFile(logPath()), PLANTED, "log.txt");
    EXPECT_GE(readFile(logPath()).size(), log.size());
}

// A literal value that begins as a reference is stored escaped by export and written as itself by import; a
// password that breaks the XML file it goes into is told by line and column, never by its text, and the dry run's
// diff of that file shows none of its changed lines.
TEST_F(ReferencesTest, TheEscapeCarriesALiteralAndABrokenFileIsToldWithoutItsText)
{
    replaceIn(old_root / "Tarvik WebAPI" / "web.config", "value=\"PlantedJwt-Old\"", "value=\"{secret:env:X}\"");
    ASSERT_EQ(run({"export", "--root", utf8(old_root), "--version", "2023.4"}).code, 0);
    EXPECT_NE(readFile(configPath()).find(">{{secret:env:X}<"), std::string::npos) << readFile(configPath());
    ASSERT_EQ(run({"import", "--root", utf8(new_root), "--version", "2025.1"}).code, 0);
    EXPECT_NE(readFile(new_root / "Tarvik WebAPI" / "web.config").find("value=\"{secret:env:X}\""), std::string::npos);

    environment = {{"TARVIK_TEST_JWT", "Pw\"Leak<Me123"}};
    setParameter("JWT Signing Key", "{secret:env:TARVIK_TEST_JWT}");
    for (const std::string json : {"--dry-run", "--json"}) {
        const CliResult result = run({"import", "--root", utf8(new_root), "--version", "2025.1", json});
        // The import, and so its dry run, is refused: the file would not be valid XML.
        EXPECT_EQ(result.code, 1) << result.err;
        EXPECT_NE((result.out + result.err).find("not valid XML (line "), std::string::npos) << result.out;
        expectNone(result.out + result.err, {"Leak", "Me123"}, json);
    }
    expectNone(readFile(logPath()), {"Leak", "Me123"}, "log.txt");
}

} // namespace
