// Tests of starting programs: exit codes, arguments as the started program receives them (also through the Windows
// command-line quoting), and finding a program on the search path.
#include "app_folder_fixture.h"
#include "fake_powershell.h"
#include "test_process.h"

#include "iis_apps_manager.h"
#include "platform.h"
#include "platform_process.h"
#include "process_util.h"

#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace iam = iis_apps_manager;

namespace {

TEST(Process, ExitCodesAndSignals)
{
    if (!FakePowerShell::shellAvailable()) GTEST_SKIP() << "needs a POSIX shell";
    EXPECT_EQ(platform::runProcess("sh", {"-c", "exit 0"}), 0);
    EXPECT_EQ(platform::runProcess("sh", {"-c", "exit 200"}), 200);
    EXPECT_EQ(platform::runProcess("sh", {"-c", "kill -9 $$"}), 128 + 9);
    // Standard input is empty, so a program that reads it ends at once.
    EXPECT_EQ(platform::runProcess("sh", {"-c", "cat; exit 4"}), 4);
    // Arguments arrive unchanged, one each.
    EXPECT_EQ(platform::runProcess("sh", {"-c",
                                          "[ $# -eq 3 ] && [ \"$1\" = 'a b\"c' ] && [ -z \"$2\" ] && "
                                          "[ \"$3\" = '$(x)' ]",
                                          "sh", "a b\"c", "", "$(x)"}),
              0);
}

#ifndef _WIN32
// A stopped program ends at once, with the program it started, which would otherwise outlive it.
TEST_F(AppFolderTest, StopEndsTheProgramAndWhatItStarted)
{
    if (!FakePowerShell::shellAvailable()) GTEST_SKIP() << "needs a POSIX shell";
    ASSERT_EQ(::mkfifo("child", 0600), 0);
    process_util::StopSignal stop;
    auto run = std::async(std::launch::async, [&stop] {
        return platform::runProcess("sh", {"-c", "sleep 1000 & echo $! > child; wait"}, &stop);
    });
    int child = 0;
    std::ifstream("child") >> child; // waits until the program has started its child
    ASSERT_GT(child, 0);
    EXPECT_FALSE(processEnded(child));
    stop.stop();
    ASSERT_EQ(run.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(run.get(), 128 + 9);
    EXPECT_TRUE(stop.stopped());
    // SIGKILL reached the whole group at once; each member dies as soon as it is scheduled.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!processEnded(child) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(processEnded(child));
}

// A stop that comes before the program has started ends it as soon as it starts; without a stop, a program runs in
// the caller's process group as before.
TEST(Process, StopBeforeTheStartAndRunsWithoutOne)
{
    if (!FakePowerShell::shellAvailable()) GTEST_SKIP() << "needs a POSIX shell";
    process_util::StopSignal stop;
    stop.stop();
    EXPECT_EQ(platform::runProcess("sh", {"-c", "sleep 1000"}, &stop), 128 + 9);
    process_util::StopSignal unused;
    EXPECT_EQ(platform::runProcess("sh", {"-c", "[ \"$(cut -d' ' -f5 /proc/$$/stat)\" -ne $$ ]"}), 0);
    EXPECT_EQ(platform::runProcess("sh", {"-c", "[ \"$(cut -d' ' -f5 /proc/$$/stat)\" -eq $$ ]"}, &unused), 0);
}
#endif

// Every argument reaches the started program unchanged, one each (on Windows as CommandLineToArgvW splits the
// command line that the quoting built), and the program's exit code comes back.
TEST(Process, ArgumentsReachTheProgramUnchangedAndItsExitCodeComesBack)
{
    if (!FakePowerShell::available()) GTEST_SKIP() << "the stand-in powershell.exe needs a POSIX shell";
    FakePowerShell fake;
    fake.behave(7, std::nullopt);
    const std::vector<std::string> arguments = {"-noprofile",
                                                "",
                                                "a b",
                                                "a\tb",
                                                "a\nb",
                                                "a\"b",
                                                "a\\\"b",
                                                "C:\\a b\\",
                                                "x y\\\\",
                                                "\"\"",
                                                "Z\xC3\xBCrich \xE2\x82\xAC",
                                                "$(x) & | < > ^ %PATH% 'it''s'"};
    EXPECT_EQ(platform::runProcess("powershell.exe", arguments), 7);
    EXPECT_EQ(fake.arguments(), arguments);
}

TEST(Process, UnknownProgramIsAClearError)
{
    try {
        platform::runProcess("tarvik-no-such-program", {});
        ADD_FAILURE() << "no error";
    } catch (const platform::ProcessError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("tarvik-no-such-program could not be started: ", 0), 0U) << e.what();
    }
}

// Splits a command line the way CommandLineToArgvW does: the program name up to a blank (or between quotes), then
// arguments where 2n backslashes before a quote give n and the quote toggles quoting, 2n+1 give n and a literal
// quote, backslashes elsewhere stand for themselves, and "" inside quotes gives a quote.
std::vector<std::string> commandLineToArgv(const std::string& line)
{
    std::vector<std::string> argv;
    std::size_t i = 0;
    std::string program;
    if (i < line.size() && line[i] == '"') {
        for (++i; i < line.size() && line[i] != '"'; ++i)
            program += line[i];
        ++i;
    } else {
        for (; i < line.size() && line[i] != ' ' && line[i] != '\t'; ++i)
            program += line[i];
    }
    argv.push_back(program);
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size()) break;
        std::string argument;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    argument += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                argument.append(backslashes, '\\');
                if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) argument += line[i++];
            }
        }
        argv.push_back(argument);
    }
    return argv;
}

struct QuoteCase
{
    const char* name;
    std::string argument;
    std::string quoted;
    friend void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }
};

class WindowsQuoting : public ::testing::TestWithParam<QuoteCase>
{
};

TEST_P(WindowsQuoting, QuotesAndComesBackUnchanged)
{
    const QuoteCase& c = GetParam();
    EXPECT_EQ(process_util::quoteWindowsArgument(c.argument), c.quoted);
    EXPECT_EQ(commandLineToArgv("p.exe " + c.quoted), (std::vector<std::string>{"p.exe", c.argument}));
}

INSTANTIATE_TEST_SUITE_P(Arguments, WindowsQuoting,
                         ::testing::Values(QuoteCase{"plain", "-noprofile", "-noprofile"},
                                           QuoteCase{"empty", "", "\"\""}, QuoteCase{"blank", "a b", "\"a b\""},
                                           QuoteCase{"tab", "a\tb", "\"a\tb\""},
                                           QuoteCase{"line_feed", "a\nb", "\"a\nb\""},
                                           QuoteCase{"quote", "a\"b", "\"a\\\"b\""},
                                           QuoteCase{"backslash_before_quote", "a\\\"b", "\"a\\\\\\\"b\""},
                                           QuoteCase{"backslashes_inside_stay", "C:\\a\\b", "C:\\a\\b"},
                                           QuoteCase{"backslashes_inside_quoted_stay", "C:\\a b\\c", "\"C:\\a b\\c\""},
                                           QuoteCase{"trailing_backslash", "C:\\a b\\", "\"C:\\a b\\\\\""},
                                           QuoteCase{"trailing_backslashes", "x y\\\\", "\"x y\\\\\\\\\""},
                                           QuoteCase{"only_quotes", "\"\"", "\"\\\"\\\"\""},
                                           QuoteCase{"non_ascii", "Z\xC3\xBCrich", "Z\xC3\xBCrich"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(WindowsCommandLine, WholeLineComesBackAsTheArgumentVector)
{
    const std::vector<std::string> arguments = {"-ExecutionPolicy", "Bypass", "-noprofile", "-c",
                                                iam::outerCommand("C:\\it's \"odd\\\" $(x)\\")};
    std::vector<std::string> expected = {"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(commandLineToArgv(process_util::windowsCommandLine(expected[0], arguments)), expected);

    expected[0] = "C:\\Program Files\\Power Shell\\pwsh.exe";
    EXPECT_EQ(commandLineToArgv(process_util::windowsCommandLine(expected[0], arguments)), expected);
}

class FindOnPath : public AppFolderTest
{
};

TEST_F(FindOnPath, FirstFolderThatHoldsTheFile)
{
    writeFile("second/tool.exe", "");
    writeFile("third/tool.exe", "");
    std::filesystem::create_directories("first/tool.exe/inside"); // a folder of that name does not count
    const std::string here = platform::utf8Path(std::filesystem::current_path());
    const std::string list = ";missing;" + here + "/first;\"" + here + "/second\";" + here + "/third";
    // The folder as listed, joined with the name by the system's separator.
    EXPECT_EQ(process_util::findOnPath("tool.exe", list, ';'),
              platform::utf8Path(platform::fsPath(here + "/second") / "tool.exe"));
    EXPECT_EQ(process_util::findOnPath("other.exe", list, ';'), std::nullopt);
    EXPECT_EQ(process_util::findOnPath("tool.exe", "", ':'), std::nullopt);
}

} // namespace
