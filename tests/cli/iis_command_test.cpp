// Tests of "tarvik-installer-cli iis", run as a program in a fresh application folder with a stand-in powershell.exe.
#include "cli_fixture.h"

#include <nlohmann/json.hpp>

#include "fake_powershell_fixture.h"

#include "iis_apps_manager.h"
#include "line_ends.h"
#include "platform.h"

namespace {

// Runs the iis command against a fake PowerShell and checks the script it writes, the output it
// passes on, its log and its exit code. A test first tells the fake which exit code and output to
// give, or hides it, and then calls run(). Usage errors and help must end before PowerShell is
// started, and the failure rows must end with 1 and a message naming the cause.
class IisCommand : public WithFakePowerShell<CliTest>
{
  protected:
    // Builds the text with the program's own createScriptText, so a comparison proves that the
    // names, root, site and pool arrived in the right places, not that the script works. The
    // leading bytes are the UTF-8 byte order mark, without which Windows PowerShell reads a script
    // in the ANSI code page.
    static std::string expectedScript(const std::string& root, const std::string& site, const std::string& pool)
    {
        return "\xEF\xBB\xBF" + line_ends::toLineEnds(iis_apps_manager::createScriptText(
                                    {"TarvikApp", "TarvikWebAPI", "TarvikReportTemplates"}, root, site, pool));
    }
};

TEST_F(IisCommand, RunsTheScriptWithTheConfiguredNamesAndTheStoredImportRoot)
{
    fake->behave(0, "\xEF\xBB\xBFIIS App TarvikApp created.\r\nIIS App TarvikWebAPI created.\r\n");
    const CliResult result = run({"iis", "--site", "Default Web Site", "--pool", "Tarvik"});
    EXPECT_EQ(result.code, 0) << result.err;
    // The byte order mark is gone and each CR LF has become a single line feed.
    EXPECT_EQ(result.out, "IIS App TarvikApp created.\nIIS App TarvikWebAPI created.\n");
    EXPECT_EQ(result.err, "");
    // No --root was given, so the folder must come from the import path stored in
    // configurations.xml.
    EXPECT_EQ(readFile(app / "powershell_scripts/IIS_Apps_create.ps1"),
              expectedScript("C:/inetpub/Tarvik 2025.1", "Default Web Site", "Tarvik"));
    EXPECT_EQ(readFile(app / "powershell_scripts/redirect_output.txt"), "");
    EXPECT_NE(readFile(logPath()).find("IIS App creator exit code: 0"), std::string::npos);
}

TEST_F(IisCommand, RootOptionAndTheScriptsExitCode)
{
    fake->behave(5, "Get-WebApplication : failed");
    // Quotes and $(x) have a meaning in PowerShell and must reach the script builder unchanged.
    // The --root option takes precedence over the stored import path.
    const CliResult result = run({"iis", "--site=It's \"mine\"", "--pool=Pool $(x)", "--root", "D:/other/Tarvik"});
    EXPECT_EQ(result.code, 5);
    // The fake's text has no line end, so the command must add one.
    EXPECT_EQ(result.out, "Get-WebApplication : failed\n");
    EXPECT_EQ(readFile(app / "powershell_scripts/IIS_Apps_create.ps1"),
              expectedScript("D:/other/Tarvik", "It's \"mine\"", "Pool $(x)"));
}

TEST_F(IisCommand, JsonHoldsTheScriptsOutputAndExitCode)
{
    fake->behave(5, "\xEF\xBB\xBFIIS App TarvikApp created.\r\nGet-WebApplication : failed\r\n");
    const CliResult result = run({"iis", "--site", "Default Web Site", "--pool", "Tarvik", "--json"});
    EXPECT_EQ(result.code, 5) << "the same exit status as without --json";
    EXPECT_EQ(result.err, "");
    // The elevation depends on the rights of the process running the tests, so the expected value
    // is worked out at run time. The script's 5 appears in the document as well as in the exit
    // status.
    EXPECT_EQ(nlohmann::json::parse(result.out),
              nlohmann::json({{"format", 2},
                              {"command", "iis"},
                              {"site", "Default Web Site"},
                              {"pool", "Tarvik"},
                              {"root", "C:/inetpub/Tarvik 2025.1"},
                              {"applications", {"TarvikApp", "TarvikWebAPI", "TarvikReportTemplates"}},
                              {"elevation", platform::hasAdministratorRights() ? "already-held" : "requested"},
                              {"exit_code", 5},
                              {"output", "IIS App TarvikApp created.\nGet-"
                                         "WebApplication : failed\n"}}));
}

struct UsageCase
{
    const char* name;
    std::vector<std::string> args;
    // GoogleTest finds this function through the argument's type and prints the case name on a
    // failure; without it, it would print the raw bytes of the struct.
    friend void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
};

class IisCommandUsage : public IisCommand, public ::testing::WithParamInterface<UsageCase>
{
};

TEST_P(IisCommandUsage, ExitsWithTwoAndStartsNothing)
{
    // The rows leave out the command name, so {"--pool", "P", "--site"} runs as iis --pool P
    // --site.
    std::vector<std::string> args = {"iis"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const CliResult result = run(args);
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.err.rfind("error: ", 0), 0U) << result.err;
    EXPECT_NE(result.err.find("usage: tarvik-installer-cli iis"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fake->wasStarted());
}

// An option given with an empty value is refused just like a missing one, including --root, which
// may otherwise be left out.
INSTANTIATE_TEST_SUITE_P(Errors, IisCommandUsage,
                         ::testing::Values(UsageCase{"nothing", {}}, UsageCase{"no_pool", {"--site", "S"}},
                                           UsageCase{"no_site", {"--pool", "P"}},
                                           UsageCase{"unknown", {"--site", "S", "--pool", "P", "-x"}},
                                           UsageCase{"missing_value", {"--pool", "P", "--site"}},
                                           UsageCase{"twice", {"--site", "S", "--site", "T", "--pool", "P"}},
                                           UsageCase{"empty_site", {"--site=", "--pool", "P"}},
                                           UsageCase{"empty_root", {"--site", "S", "--pool", "P", "--root", ""}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(IisCommand, Help)
{
    const CliResult result = run({"iis", "--help"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out.rfind("usage: tarvik-installer-cli iis --site NAME --pool NAME [--root FOLDER] [--json]\n", 0),
              0U);
    EXPECT_FALSE(fake->wasStarted());
}

struct FailureCase
{
    const char* name;
    std::string configuration; // replaces configurations.xml unless empty
    bool powershell_missing;
    // The text expected directly after "error: "; what follows it is not compared.
    std::string message_start;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class IisCommandFailure : public IisCommand, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(IisCommandFailure, ExitsWithOneAndSaysWhy)
{
    const FailureCase& c = GetParam();
    if (!c.configuration.empty()) writeFile(configPath(), c.configuration);
    if (c.powershell_missing) fake->hide();
    const CliResult result = run({"iis", "--site", "S", "--pool", "P"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err.rfind("error: " + c.message_start, 0), 0U) << result.err;
    EXPECT_EQ(result.out, "");
}

// Has an import folder but only the names A and B, so the missing third name is the one thing that
// can stop the run.
const std::string TWO_NAMES = R"(<configurations>
	<folderpaths><folderpath name="folderpath for import">C:/T</folderpath></folderpaths>
	<parameters><priority name="R"><p name="IIS-Applications">
		<parameter name="Web App">A</parameter><parameter name="Web API">B</parameter>
	</p></priority></parameters>
</configurations>
)";

// The no_root row is the counterpart of TWO_NAMES: three names, but neither a stored import folder
// nor a --root option. The no_powershell row leaves the configuration empty, which keeps the
// fixture's valid file, so that the run gets as far as starting PowerShell.
INSTANTIATE_TEST_SUITE_P(
    Errors, IisCommandFailure,
    ::testing::Values(FailureCase{"no_paragraph", "<configurations><parameters/></configurations>", false,
                                  "configurations.xml: there is no \"IIS-Applications\" paragraph"},
                      FailureCase{"two_names", TWO_NAMES, false, "The IIS set-up needs three IIS application names"},
                      FailureCase{"no_root",
                                  "<configurations><parameters><priority name=\"R\"><p name=\"IIS-Applications\">"
                                  "<a>A</a><b>B</b><c>C</c></p></priority></parameters></configurations>",
                                  false, "no root folder"},
                      FailureCase{"no_powershell", "", true, "powershell.exe could not be started: "},
                      FailureCase{"broken_configuration", "<configurations>", false, "configurations.xml: "}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
