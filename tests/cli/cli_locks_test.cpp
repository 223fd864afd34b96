// Tests of two runs of the command at once: each run that writes configurations.xml or an installation holds the
// locks for the whole operation, so the other waits for it or is refused, and neither loses the other's work. A run
// is held part-way through the pipes that the command follows for tests (before each file it replaces, it says so
// and waits for a step), so the races happen in the same order every time, without sleeping.
#include "cli_fixture.h"

#include "operation_lock.h"

#include <nlohmann/json.hpp>

#ifndef _WIN32

#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace {

const std::filesystem::path DEMO = demoFolder();
// What a run says before it rewrites configurations.xml (named as the command, in its application folder, does).
const std::string CONFIG_WRITE = "write configurations.xml";

// A run of the command that the test follows event by event.
struct Started
{
    pid_t pid = -1;
    int events = -1; // what the run says, line by line
    int step = -1;   // a byte lets it write its next file; closed, it runs freely
    std::filesystem::path out;
    std::filesystem::path err;
};

class LockTest : public DemoImportTest
{
  protected:
    void SetUp() override
    {
        DemoImportTest::SetUp();
        if (HasFatalFailure()) return;
        // The command held through its test pipes, beside it in the application folder.
        const std::filesystem::path wrapper = TARVIK_CLI_UNDER_TEST_EXE;
        held_cli = app / wrapper.filename();
        std::error_code error;
        std::filesystem::create_hard_link(wrapper, held_cli, error);
        if (error) std::filesystem::copy_file(wrapper, held_cli);
    }

    void TearDown() override
    {
        for (Started& run : started)
            finish(run);
        DemoImportTest::TearDown();
    }

    // Starts the command in the application folder; with stepped, it waits for a step before each file it writes.
    // extra_environment is set beside the test pipes'; with user, it runs as that user.
    Started& start(const std::vector<std::string>& args, bool stepped, const std::string& lock_wait_ms = "",
                   const std::vector<std::pair<std::string, std::string>>& extra_environment = {},
                   std::optional<uid_t> user = std::nullopt)
    {
        Started& run = started.emplace_back();
        const std::string n = std::to_string(started.size());
        run.out = base / ("stdout-" + n + ".txt");
        run.err = base / ("stderr-" + n + ".txt");
        int events[2];
        int step[2];
        if (pipe2(events, O_CLOEXEC) != 0 || pipe2(step, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipe";
            return run;
        }
        ProgramStart program;
        program.arguments = {utf8(held_cli)};
        program.arguments.insert(program.arguments.end(), args.begin(), args.end());
        program.folder = app;
        program.out = run.out;
        program.err = run.err;
        // Only the run's own ends of the pipes reach the command.
        program.inherited = {events[1]};
        program.environment = {{"TARVIK_TEST_EVENTS_FD", std::to_string(events[1])}};
        if (stepped) {
            program.inherited.push_back(step[0]);
            program.environment.emplace_back("TARVIK_TEST_STEP_FD", std::to_string(step[0]));
        }
        if (!lock_wait_ms.empty()) program.environment.emplace_back("TARVIK_TEST_LOCK_WAIT_MS", lock_wait_ms);
        program.environment.insert(program.environment.end(), extra_environment.begin(), extra_environment.end());
        program.user = user;
        run.pid = startProgram(program);
        close(events[1]);
        close(step[0]);
        run.events = events[0];
        run.step = step[1];
        return run;
    }

    // The run's next line; nullopt once it has ended.
    static std::optional<std::string> nextEvent(Started& run)
    {
        std::string line;
        char c = 0;
        for (;;) {
            const ssize_t got = run.events >= 0 ? read(run.events, &c, 1) : 0;
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
            if (c == '\n') return line;
            line += c;
        }
    }

    // The run's next line that is not about configurations.xml (which an import writes first, storing its root).
    static std::optional<std::string> nextEventBesideTheConfiguration(Started& run)
    {
        for (;;) {
            std::optional<std::string> event = nextEvent(run);
            if (!event || *event != CONFIG_WRITE) return event;
        }
    }

    // The run's next line that is not a wait: other tests export from the same demo installation at the same time.
    static std::optional<std::string> nextEventAfterWaits(Started& run)
    {
        for (;;) {
            std::optional<std::string> event = nextEvent(run);
            if (!event || event->rfind("wait ", 0) != 0) return event;
        }
    }

    static void step(const Started& run)
    {
        const char byte = 's';
        EXPECT_EQ(write(run.step, &byte, 1), 1);
    }

    static void release(Started& run)
    {
        if (run.step >= 0) close(run.step);
        run.step = -1;
    }

    // Lets the run go, waits for its end and returns what it printed and its exit code.
    static CliResult finish(Started& run)
    {
        release(run);
        while (nextEvent(run)) {
        }
        if (run.events >= 0) close(run.events);
        run.events = -1;
        CliResult result;
        result.code = waitForExit(run.pid);
        run.pid = -1;
        result.out = readFile(run.out);
        result.err = readFile(run.err);
        return result;
    }

    std::filesystem::path held_cli; // the command that follows the test pipes
    std::deque<Started> started;
};

// A restore held after its first file while an import (with or without its own backup) starts on the installation:
// the import waits for the restore and then imports into the whole restored installation.
class RestoreThenImport : public LockTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(RestoreThenImport, EndsWithTheWholeImportAfterTheWholeRestore)
{
    const bool with_backup = GetParam();
    const auto before = snapshot(target);
    const std::filesystem::path first_backup = base / "erste Sicherung";
    const std::vector<std::string> import{"import", "--root", utf8(target), "--version", "2025.1"};
    std::vector<std::string> with_first = import;
    with_first.insert(with_first.end(), {"--backup", utf8(first_backup)});
    ASSERT_EQ(run(with_first).code, 0);
    const auto imported = snapshot(target);
    ASSERT_NE(imported, before);

    Started& restore = start({"restore", utf8(first_backup)}, true);
    ASSERT_EQ(nextEvent(restore).value_or("").rfind("write ", 0), 0U);
    step(restore);
    const std::optional<std::string> held = nextEvent(restore);
    ASSERT_EQ(held.value_or("").rfind("write ", 0), 0U) << "held before its second file";

    const std::filesystem::path second_backup = base / "zweite Sicherung";
    std::vector<std::string> second = import;
    if (with_backup) second.insert(second.end(), {"--backup", utf8(second_backup)});
    second.emplace_back("--json");
    Started& importing = start(second, false);
    const std::optional<std::string> seen = nextEventBesideTheConfiguration(importing);
    EXPECT_EQ(seen.value_or("").rfind("wait ", 0), 0U) << "the import must wait, not write: " << seen.value_or("");

    const CliResult restored = finish(restore);
    const CliResult second_import = finish(importing);
    EXPECT_EQ(restored.code, 0) << restored.err;
    ASSERT_EQ(second_import.code, 0) << second_import.err;
    EXPECT_EQ(snapshot(target), imported) << "every file as the import, after the restore, leaves it";
    const auto document = nlohmann::json::parse(second_import.out);
    EXPECT_EQ(document.at("changed_files").size(), 5U) << "it imported into the whole restored installation";
    EXPECT_GE(document.at("lock_wait_ms").get<long long>(), 0);
    if (with_backup) {
        // The second backup holds the restored installation, so restoring it gives the original back.
        ASSERT_EQ(run({"restore", utf8(second_backup)}).code, 0);
        EXPECT_EQ(snapshot(target), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreThenImport, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "with_backup" : "without_backup"; });

// An export held before it writes configurations.xml while an import with a root of its own starts: the import
// waits, and configurations.xml keeps both the exported values and the root that the import stored.
TEST_F(LockTest, ExportAndImportWithAnotherRootKeepBothInConfigurations)
{
    const std::filesystem::path other = base / "other";
    std::filesystem::copy(DEMO / "tarvik-2025.1", other, std::filesystem::copy_options::recursive);
    std::string config = readFile(configPath());
    const std::string value_tag = "<parameter name=\"API Base URL\">";
    const std::size_t at = config.find(value_tag);
    ASSERT_NE(at, std::string::npos) << config;
    const std::size_t value_at = at + value_tag.size();
    const std::string exported_value = config.substr(value_at, config.find('<', value_at) - value_at);
    config.replace(value_at, exported_value.size(), "overwritten by the export");
    writeFile(configPath(), config);

    Started& exporting = start({"export"}, true);
    ASSERT_EQ(nextEventAfterWaits(exporting), CONFIG_WRITE) << "held before it writes configurations.xml";

    Started& importing = start({"import", "--root", utf8(other), "--version", "2025.1"}, false);
    const std::optional<std::string> seen = nextEvent(importing);
    EXPECT_EQ(seen.value_or("").rfind("wait ", 0), 0U) << "the import must wait, not write: " << seen.value_or("");

    const CliResult exported = finish(exporting);
    const CliResult imported = finish(importing);
    EXPECT_EQ(exported.code, 0) << exported.err;
    EXPECT_EQ(imported.code, 0) << imported.err;
    const std::string after = readFile(configPath());
    EXPECT_NE(after.find("<folderpath name=\"folderpath for import\">" + utf8(other) + "</folderpath>"),
              std::string::npos)
        << after;
    EXPECT_NE(after.find(value_tag + exported_value + "<"), std::string::npos) << after;
}

struct OtherRunCase
{
    const char* name;
    bool other_user; // the holding run is the user nobody's (the test must run as root)
};

class AnotherRunOnTheMachine : public LockTest, public ::testing::WithParamInterface<OtherRunCase>
{
};

// Runs with temporary folders of their own, or of another user, see one lock of the installation: an import waits
// while a restore holds it, says once on standard error whom it waits for, and runs when the restore has ended.
TEST_P(AnotherRunOnTheMachine, WaitsForTheInstallationsLock)
{
    const OtherRunCase& c = GetParam();
    if (c.other_user && geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
    const std::filesystem::path backup = base / "backup";
    const std::vector<std::string> import{"import", "--root", utf8(target), "--version", "2025.1"};
    std::vector<std::string> with_backup = import;
    with_backup.insert(with_backup.end(), {"--backup", utf8(backup)});
    ASSERT_EQ(run(with_backup).code, 0);
    const auto imported = snapshot(target);
    std::optional<uid_t> user;
    if (c.other_user) {
        // A copy of the command, so that making the test's folder nobody's leaves the built one as it is.
        std::filesystem::remove(held_cli);
        std::filesystem::copy_file(TARVIK_CLI_UNDER_TEST_EXE, held_cli);
        runAsNobody();
        user = 65534;
    }
    for (const char* folder : {"tmp-restore", "tmp-import"}) {
        std::filesystem::create_directories(base / folder);
        std::filesystem::permissions(base / folder, std::filesystem::perms::all);
    }

    Started& restore = start({"restore", utf8(backup)}, true, "", {{"TMPDIR", utf8(base / "tmp-restore")}}, user);
    ASSERT_EQ(nextEvent(restore).value_or("").rfind("write ", 0), 0U);
    const pid_t holder = restore.pid;
    Started& importing = start(import, false, "", {{"TMPDIR", utf8(base / "tmp-import")}});
    const std::optional<std::string> seen = nextEventBesideTheConfiguration(importing);
    EXPECT_EQ(seen.value_or("").rfind("wait ", 0), 0U) << "the import must wait, not write: " << seen.value_or("");

    const CliResult restored = finish(restore);
    const CliResult second = finish(importing);
    EXPECT_EQ(restored.code, 0) << restored.err;
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(second.err, "waiting for another operation on " + utf8(target) + " (process " + std::to_string(holder) +
                              ") to end, for at most 10 seconds\n");
    EXPECT_EQ(snapshot(target), imported) << "imported again after the whole restore";
}

INSTANTIATE_TEST_SUITE_P(Cases, AnotherRunOnTheMachine,
                         ::testing::Values(OtherRunCase{"own_temporary_folders", false},
                                           OtherRunCase{"another_user", true}),
                         [](const auto& row) { return std::string(row.param.name); });

// A run that finds the installation taken beyond its wait is refused, naming the folder, and changes nothing.
TEST_F(LockTest, ASecondRunIsRefusedAfterItsWait)
{
    const std::filesystem::path backup = base / "backup";
    ASSERT_EQ(run({"import", "--root", utf8(target), "--version", "2025.1", "--backup", utf8(backup)}).code, 0);
    const auto imported = snapshot(target);
    const std::string config = readFile(configPath());

    Started& restore = start({"restore", utf8(backup)}, true);
    ASSERT_EQ(nextEvent(restore).value_or("").rfind("write ", 0), 0U);
    const auto held = snapshot(target);

    Started& importing =
        start({"import", "--root", utf8(base / "." / "Tarvik Prüfung"), "--version", "2024.2", "--json"}, false, "100");
    const CliResult refused = finish(importing);
    EXPECT_EQ(refused.code, 1);
    // It says once what it waits for, and when it gives up, who holds the installation.
    const std::string folder = utf8(base / "." / "Tarvik Prüfung");
    const std::string holder = " (process " + std::to_string(restore.pid) + ")";
    EXPECT_EQ(refused.err, "waiting for another operation on " + folder + holder + " to end, for at most 100 ms\n" +
                               "error: another operation is running on " + folder + holder + "\n");
    const auto document = nlohmann::json::parse(refused.out);
    EXPECT_EQ(document.at("error"), "another operation is running on " + folder + holder);
    EXPECT_EQ(document.at("lock_holder_pid"), restore.pid);
    EXPECT_EQ(document.at("exit_code"), 1);
    EXPECT_GE(document.at("lock_wait_ms").get<long long>(), 100);
    EXPECT_EQ(readFile(configPath()), config) << "the refused run stored nothing";
    EXPECT_EQ(snapshot(target), held);

    const CliResult restored = finish(restore);
    EXPECT_EQ(restored.code, 0) << restored.err;
    EXPECT_NE(snapshot(target), imported);
}

} // namespace

#endif
