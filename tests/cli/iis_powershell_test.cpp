// "tarvik-installer-cli iis" end to end in a real PowerShell 7: the generated script, the outer command and the
// elevated command run against the stand-in WebAdministration module, and the tests read the IIS it leaves behind.
#include "cli_fixture.h"

#include "iis_apps_manager.h"
#include "iis_standin.h"
#include "platform.h"
#include "platform_process.h"
#include "process_util.h"
#include "xml_text.h"

#include <nlohmann/json.hpp>

namespace {

using iis_standin::Application;
using iis_standin::Pool;
using iis_standin::State;

const std::string ROOT = "C:\\inetpub\\Tarvik";
const std::string API_PATH = ROOT + "\\Tarvik WebAPI";
const std::string APP_PATH = ROOT + "\\Tarvik App";
const std::string REPORTS_PATH = ROOT + "\\Tarvik Report Templates";
const std::string SITE = "Default Web Site";

// An IIS with two sites and the installation's three folders, but neither the pool nor the applications.
State freshIis()
{
    return State{{SITE, "Intranet"}, {{"DefaultAppPool", false, "Integrated"}}, {}, {API_PATH, APP_PATH, REPORTS_PATH}};
}

// freshIis() after a successful set-up.
State setUpIis()
{
    State state = freshIis();
    state.appPools.push_back({"Tarvik", true, "Integrated"});
    state.applications = {{"TarvikWebAPI", SITE, "Tarvik", API_PATH},
                          {"TarvikApp", SITE, "Tarvik", APP_PATH},
                          {"TarvikReportTemplates", SITE, "Tarvik", REPORTS_PATH}};
    return state;
}

class IisInPowerShell : public CliTest
{
  protected:
    void SetUp() override
    {
        CliTest::SetUp();
        std::string reason;
        if (!iis_standin::StandIn::available(&reason)) GTEST_SKIP() << reason;
    }
    void TearDown() override
    {
        iis.reset();
        CliTest::TearDown();
    }

    void startIis(const State& state) { iis = std::make_unique<iis_standin::StandIn>(state); }

    // Runs the command and checks what every run must leave: the output file emptied, the command printing what the
    // script wrote, and the log's last two entries giving the exit code and that text.
    CliResult runIis(const std::string& site, const std::string& pool, const std::string& root = "C:/inetpub/Tarvik")
    {
        CliResult result = run({"iis", "--site", site, "--pool", pool, "--root", root});
        EXPECT_EQ(readFile(app / "powershell_scripts/redirect_output.txt"), "");
        const std::string log = readFile(logPath());
        const std::string exit_entry = "] IIS App creator exit code: " + std::to_string(result.code) + "\n[";
        const std::size_t at = log.rfind(exit_entry);
        EXPECT_NE(at, std::string::npos) << log;
        const std::string output_entry = "] IIS App creator script output: ";
        const std::size_t output_at = log.find(output_entry, at + exit_entry.size());
        EXPECT_NE(output_at, std::string::npos) << log;
        if (output_at != std::string::npos) {
            const std::string output = log.substr(output_at + output_entry.size());
            EXPECT_EQ(result.out, output.empty() || output.back() == '\n' ? output : output + "\n");
        }
        EXPECT_EQ(result.err, "");
        return result;
    }

    [[nodiscard]] std::string diagnostics() const { return "\nelevated console:\n" + iis->elevatedConsole(); }

    // Whether the tests run with administrator rights (as root, as CI does): then the command runs the script
    // directly; otherwise it asks the stand-in for elevation first.
    static bool administrator() { return platform::hasAdministratorRights(); }
    // The calls with which a run begins: the request for elevation, where one is made.
    static std::vector<std::string> withElevation(std::vector<std::string> calls)
    {
        if (!administrator()) calls.insert(calls.begin(), "Start-Process");
        return calls;
    }

    std::unique_ptr<iis_standin::StandIn> iis;
};

TEST_F(IisInPowerShell, FreshIisIsSetUpAndASecondRunChangesNothing)
{
    startIis(freshIis());
    CliResult result = runIis(SITE, "Tarvik");
    EXPECT_EQ(result.code, 0) << diagnostics();
    EXPECT_EQ(result.out, "AppPool Tarvik created.\nIIS App TarvikWebAPI created.\nIIS App TarvikApp created.\n"
                          "IIS App TarvikReportTemplates created.\n\n");
    EXPECT_EQ(iis->state(), setUpIis());
    const std::size_t first_run_calls = iis->calls().size();
    result = runIis(SITE, "Tarvik");
    EXPECT_EQ(result.code, 0) << diagnostics();
    std::string expected;
    for (const char* name : {"TarvikWebAPI", "TarvikApp", "TarvikReportTemplates"}) {
        expected += "IIS App " + std::string(name) + " is already part of the correct site.\n";
        expected += "IIS App " + std::string(name) + " is already part of the correct AppPool.\n";
        expected += "Physical path of " + std::string(name) + " is already correct.\n";
    }
    EXPECT_EQ(result.out, expected + "\n");
    EXPECT_EQ(iis->state(), setUpIis());
    const auto commands = iis->commands();
    EXPECT_EQ(std::vector<std::string>(commands.begin() + static_cast<std::ptrdiff_t>(first_run_calls), commands.end()),
              withElevation({"Get-Website", "Test-Path", "Get-Item", "Get-WebApplication", "Get-WebApplication",
                             "Get-WebApplication", "Get-WebApplication", "Get-WebApplication", "Get-WebApplication"}));
}

TEST_F(IisInPowerShell, MovesAnApplicationCorrectsPoolAndPathAndFixesThePool)
{
    State before = freshIis();
    before.appPools.push_back({"Tarvik", false, "Classic"});
    before.applications = {{"TarvikWebAPI", "Intranet", "Tarvik", API_PATH},
                           {"TarvikApp", SITE, "DefaultAppPool", APP_PATH},
                           {"TarvikReportTemplates", SITE, "Tarvik", "D:\\old\\Reports"}};
    startIis(before);
    const CliResult result = runIis(SITE, "Tarvik");
    EXPECT_EQ(result.code, 0) << diagnostics();
    EXPECT_EQ(result.out, "IIS App TarvikWebAPI is already part of the correct AppPool.\n"
                          "Physical path of TarvikWebAPI is already correct.\n"
                          "IIS App TarvikApp is already part of the correct site.\n"
                          "Physical path of TarvikApp is already correct.\n"
                          "IIS App TarvikReportTemplates is already part of the correct site.\n"
                          "IIS App TarvikReportTemplates is already part of the correct AppPool.\n"
                          "The settings of the existing AppPool Tarvik have been updated.\n"
                          "Site of existing IIS App TarvikWebAPI changed to Default Web Site.\n"
                          "AppPool of existing IIS App TarvikApp changed to Tarvik.\n"
                          "Physical path of existing IIS App TarvikReportTemplates changed to " +
                              REPORTS_PATH + ".\n\n");
    EXPECT_EQ(iis->state(), setUpIis());
}

// Get-WebApplication -Name finds an application in every site. A copy in another site must not make the one in the
// site look wrong, nor be touched.
TEST_F(IisInPowerShell, ACopyInAnotherSiteIsLeftAlone)
{
    State before = setUpIis();
    before.applications.push_back({"TarvikApp", "Intranet", "DefaultAppPool", "D:\\intranet\\App"});
    startIis(before);
    const CliResult result = runIis(SITE, "Tarvik");
    EXPECT_EQ(result.code, 0) << diagnostics();
    EXPECT_EQ(result.out.find("changed"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("IIS App TarvikApp is already part of the correct AppPool.\n"
                              "Physical path of TarvikApp is already correct.\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(iis->state(), before);
}

struct PoolNameCase
{
    const char* name;
    std::string pool;
    friend void PrintTo(const PoolNameCase& c, std::ostream* os) { *os << c.name; }
};

class IisInPowerShellPoolName : public IisInPowerShell, public ::testing::WithParamInterface<PoolNameCase>
{
};

// A pool name that ends in a blank or a dot is created whole: a provider path would lose that end, and the
// applications would point at a pool that does not exist.
TEST_P(IisInPowerShellPoolName, IsCreatedWholeAndRunsTheApplications)
{
    startIis(freshIis());
    const std::string pool = GetParam().pool;
    const CliResult result = runIis(SITE, pool);
    EXPECT_EQ(result.code, 0) << result.out << diagnostics();
    EXPECT_EQ(result.out, "AppPool " + pool +
                              " created.\nIIS App TarvikWebAPI created.\nIIS App TarvikApp created.\n"
                              "IIS App TarvikReportTemplates created.\n\n");
    State expected = setUpIis();
    expected.appPools.back().name = pool;
    for (Application& application : expected.applications)
        application.applicationPool = pool;
    EXPECT_EQ(iis->state(), expected);
}

INSTANTIATE_TEST_SUITE_P(Names, IisInPowerShellPoolName,
                         ::testing::Values(PoolNameCase{"trailing_blank", "Tarvik "},
                                           PoolNameCase{"trailing_dot", "Tarvik."}),
                         [](const auto& row) { return std::string(row.param.name); });

// An application whose creation failed is not reported as created: its error record stands in the output, the
// others are created, and the exit code counts the error.
TEST_F(IisInPowerShell, AFailedCreationIsNotReportedAsCreated)
{
    State before = freshIis();
    before.folders = {API_PATH, APP_PATH}; // the report templates' folder does not exist
    startIis(before);
    const CliResult result = runIis(SITE, "Tarvik");
    EXPECT_EQ(result.code, 1) << diagnostics();
    EXPECT_NE(result.out.find("Parameter 'PhysicalPath' should point to existing path."), std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("IIS App TarvikReportTemplates created."), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("AppPool Tarvik created.\nIIS App TarvikWebAPI created.\nIIS App TarvikApp created.\n\n"),
              std::string::npos)
        << result.out;
    State expected = setUpIis();
    expected.folders = before.folders;
    expected.applications.pop_back();
    EXPECT_EQ(iis->state(), expected);
}

struct MissingSiteCase
{
    const char* name;
    std::string site;
    friend void PrintTo(const MissingSiteCase& c, std::ostream* os) { *os << c.name; }
};

class IisInPowerShellMissingSite : public IisInPowerShell, public ::testing::WithParamInterface<MissingSiteCase>
{
};

// Only a site of exactly that name (in any case) counts: not one whose name merely contains it, nor one that a
// pattern would match.
TEST_P(IisInPowerShellMissingSite, FailsNamingTheSiteAndTouchesNothing)
{
    startIis(freshIis());
    const std::string site = GetParam().site;
    const CliResult result = runIis(site, "Tarvik");
    EXPECT_EQ(result.code, 1) << diagnostics();
    EXPECT_EQ(result.out, "The site " + site + " does not exist. Please create the site first and try again.\n\n");
    EXPECT_EQ(iis->state(), freshIis());
    EXPECT_EQ(iis->commands(), withElevation({"Get-Website"}));
}

INSTANTIATE_TEST_SUITE_P(Sites, IisInPowerShellMissingSite,
                         ::testing::Values(MissingSiteCase{"part_of_a_name", "web site"},
                                           MissingSiteCase{"pattern", "Default.*"}),
                         [](const auto& row) { return std::string(row.param.name); });

// Every value reaches IIS exactly as given, and nothing in them runs: the site, the pool, the three names from
// configurations.xml, the root folder and even the application folder are hostile.
TEST_F(IisInPowerShell, HostileValuesArriveUnchangedAndNothingInThemRuns)
{
    const std::string tail = " 'q' \xE2\x80\x98l\xE2\x80\x99 \xE2\x80\x9Alow\xE2\x80\x9B `t $env:HOME ; | & [x] * ? "
                             "Z\xC3\xBCrich \xD0\x94\n2nd ";
    const std::string site = "Site $(New-Item site_injected)" + tail;
    const std::string pool = "Pool $(New-Item pool_injected)" + tail;
    const std::vector<std::string> names = {"App $(New-Item app_injected)" + tail,
                                            "Api'; New-Item api_injected; '" + tail,
                                            "Reports\xE2\x80\x99; New-Item reports_injected; \xE2\x80\x98" + tail};
    const std::string root = "C:/Tarvik $(New-Item root_injected)" + tail + "/";
    const std::string windows_root = "C:\\Tarvik $(New-Item root_injected)" + tail + "\\";

    std::string config = readFile(configPath());
    const std::string shipped = "<parameter name=\"IIS App Name Web App\">TarvikApp</parameter>";
    const std::size_t at = config.find(shipped);
    ASSERT_NE(at, std::string::npos);
    config.replace(at, config.find("</p>", at) - at,
                   "<parameter name=\"Web App\">" + xmlEscaped(names[0]) + "</parameter><parameter name=\"API\">" +
                       xmlEscaped(names[1]) + "</parameter><parameter name=\"Reports\">" + xmlEscaped(names[2]) +
                       "</parameter>");
    writeFile(configPath(), config);
    // The application folder's name goes into the elevated command.
    const std::filesystem::path hostile_app = base / "app 'o' \xE2\x80\x99q $(New-Item folder_injected) [f] `";
    std::filesystem::rename(app, hostile_app);
    app = hostile_app;
    cli = app / cli.filename();

    const std::string api_path = windows_root + "\\Tarvik WebAPI";
    const std::string app_path = windows_root + "\\Tarvik App";
    const std::string reports_path = windows_root + "\\Tarvik Report Templates";
    startIis(State{{"Default Web Site", site}, {}, {}, {api_path, app_path, reports_path}});
    const CliResult result = runIis(site, pool, root);
    EXPECT_EQ(result.code, 0) << diagnostics();
    EXPECT_EQ(result.out, "AppPool " + pool + " created.\nIIS App " + names[1] + " created.\nIIS App " + names[0] +
                              " created.\nIIS App " + names[2] + " created.\n\n");
    EXPECT_EQ(iis->state(), (State{{"Default Web Site", site},
                                   {{pool, true, "Integrated"}},
                                   {{names[1], site, pool, api_path},
                                    {names[0], site, pool, app_path},
                                    {names[2], site, pool, reports_path}},
                                   {api_path, app_path, reports_path}}));
    EXPECT_EQ(iis->commands(),
              withElevation({"Get-Website", "Test-Path", "New-Item", "Set-ItemProperty", "Set-ItemProperty",
                             "Get-WebApplication", "New-WebApplication", "Get-WebApplication", "New-WebApplication",
                             "Get-WebApplication", "New-WebApplication"}));
    for (const auto& folder : {base, iis->folder}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            EXPECT_FALSE(entry.path().filename().string().ends_with("_injected")) << entry.path();
    }
}

// ---- how the rights are had -------------------------------------------------------------------------------------

// A process that holds administrator rights (a scheduled task, a service, a remote session) has no desktop for the
// consent prompt: the command runs the script directly, without asking, and says so.
TEST_F(IisInPowerShell, HeldRightsRunTheScriptDirectlyWithoutADesktop)
{
    if (!administrator()) GTEST_SKIP() << "needs administrator rights (root), as CI has";
    startIis(freshIis());
    iis->removeDesktop();
    const CliResult result = run({"iis", "--site", SITE, "--pool", "Tarvik", "--root", ROOT, "--json"});
    EXPECT_EQ(result.code, 0) << result.err << diagnostics();
    const nlohmann::json document = nlohmann::json::parse(result.out);
    EXPECT_EQ(document.at("elevation").get<std::string>(), "already-held");
    EXPECT_EQ(document.at("exit_code").get<int>(), 0);
    EXPECT_EQ(document.at("output").get<std::string>(),
              "AppPool Tarvik created.\nIIS App TarvikWebAPI created.\n"
              "IIS App TarvikApp created.\nIIS App TarvikReportTemplates created.\n\n");
    EXPECT_EQ(iis->state(), setUpIis());
    EXPECT_EQ(iis->commands().front(), "Get-Website") << "no elevation was asked for";
    EXPECT_EQ(readFile(app / "powershell_scripts/redirect_output.txt"), "");
}

// Without the rights the command asks for elevation, waits for the elevated process and takes its exit code.
TEST_F(IisInPowerShell, WithoutRightsElevationIsRequested)
{
    startIis(freshIis());
    if (administrator()) runAsNobody({iis->folder});
    const CliResult result = run({"iis", "--site", SITE, "--pool", "Tarvik", "--root", ROOT, "--json"});
    EXPECT_EQ(result.code, 0) << result.err << diagnostics();
    EXPECT_EQ(nlohmann::json::parse(result.out).at("elevation").get<std::string>(), "requested");
    EXPECT_EQ(iis->state(), setUpIis());
    const auto calls = iis->calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].command, "Start-Process");
    EXPECT_EQ(calls[0].arguments.at("Verb"), "RunAs");
    EXPECT_EQ(calls[0].arguments.at("Wait"), "True");
    EXPECT_EQ(calls[0].arguments.at("PassThru"), "True");
}

struct StartFailureCase
{
    const char* name;
    void (iis_standin::StandIn::*arrange)() const;
    std::string message_start;
    std::string cause;
    friend void PrintTo(const StartFailureCase& c, std::ostream* os) { *os << c.name; }
};

class IisInPowerShellStartFailure : public IisInPowerShell, public ::testing::WithParamInterface<StartFailureCase>
{
};

// A refused elevation and an elevated PowerShell that cannot start each say so in one line, and in the JSON error
// with their cause; the script does not run and IIS is untouched.
TEST_P(IisInPowerShellStartFailure, SaysWhyInOneLineAndTouchesNothing)
{
    const StartFailureCase& c = GetParam();
    startIis(freshIis());
    ((*iis).*c.arrange)();
    if (administrator()) runAsNobody({iis->folder});
    const CliResult result = run({"iis", "--site", SITE, "--pool", "Tarvik", "--root", ROOT, "--json"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err.rfind("error: " + c.message_start, 0), 0U) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    const nlohmann::json document = nlohmann::json::parse(result.out);
    EXPECT_EQ("error: " + document.at("error").get<std::string>() + "\n", result.err);
    EXPECT_EQ(document.at("cause").get<std::string>(), c.cause);
    // The command's one error document, as every other failure's.
    EXPECT_EQ(document.at("format"), 2);
    EXPECT_EQ(document.at("command"), "iis");
    EXPECT_EQ(document.at("exit_code"), 1);
    EXPECT_EQ(iis->state(), freshIis());
    EXPECT_EQ(iis->commands(), std::vector<std::string>{"Start-Process"});
    EXPECT_NE(readFile(logPath()).find("] IIS App creator: " + c.message_start), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, IisInPowerShellStartFailure,
    ::testing::Values(StartFailureCase{"declined", &iis_standin::StandIn::refuseElevation,
                                       "the elevation to administrator rights was refused", "elevation-refused"},
                      StartFailureCase{"no_desktop", &iis_standin::StandIn::removeDesktop,
                                       "the elevation to administrator rights was refused", "elevation-refused"},
                      StartFailureCase{"elevated_start_fails", &iis_standin::StandIn::failElevatedStart,
                                       "powershell.exe could not be started with administrator rights",
                                       "powershell-not-started"}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- the elevated command on its own ---------------------------------------------------------------------------

struct ElevatedCase
{
    const char* name;
    bool write_script;
    const char* folder; // below the test's base folder
    friend void PrintTo(const ElevatedCase& c, std::ostream* os) { *os << c.name; }
};

class IisElevatedCommandInPowerShell : public IisInPowerShell, public ::testing::WithParamInterface<ElevatedCase>
{
};

// A script that cannot be found or a folder that cannot be entered is a failure (exit code 1). The command starts
// elsewhere (as an elevated process starts in System32), in a folder with a script of its own that must not run.
TEST_P(IisElevatedCommandInPowerShell, FailsWhenTheScriptCannotRun)
{
    const ElevatedCase& c = GetParam();
    startIis(freshIis());
    if (c.write_script) writeFile(app / "powershell_scripts/IIS_Apps_create.ps1", "'ran'\nexit 0\n");
    writeFile(base / "a_file", "");
    const std::filesystem::path start = base / "start";
    writeFile(start / "powershell_scripts/IIS_Apps_create.ps1", "'wrong folder'\nexit 0\n");
    const std::string command = iis_apps_manager::elevatedCommand((base / c.folder).string());

    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(start);
    const int code =
        platform::runProcess("powershell.exe", {"-ExecutionPolicy", "Bypass", "-noprofile", "-EncodedCommand",
                                                iis_apps_manager::encodeCommand(command)});
    std::filesystem::current_path(previous);

    EXPECT_EQ(code, 1);
    EXPECT_FALSE(std::filesystem::exists(start / "powershell_scripts/redirect_output.txt"));
    // The error of a script that cannot be found is in the output file, which the "Error" window shows; a folder
    // that cannot be entered has no output file.
    const std::filesystem::path output = app / "powershell_scripts/redirect_output.txt";
    if (c.write_script) {
        EXPECT_FALSE(std::filesystem::exists(output));
    } else {
        ASSERT_TRUE(std::filesystem::exists(output));
        EXPECT_NE(readFile(output).find("IIS_Apps_create.ps1"), std::string::npos) << readFile(output);
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, IisElevatedCommandInPowerShell,
                         ::testing::Values(ElevatedCase{"no_script", false, "app"},
                                           ElevatedCase{"missing_folder", true, "no such folder"},
                                           ElevatedCase{"folder_is_a_file", true, "a_file"}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
