// Tests of an import that changes all of its files or none, on copies of the demo installations: targets that cannot
// be replaced found before the first write (also by the dry run), a full file system and a file that cannot be
// replaced part-way, each leaving the installation byte for byte as it was and no backup folder behind.
#include "cli_fixture.h"

#include "platform.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <optional>

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr bool WINDOWS = true;
#else
constexpr bool WINDOWS = false;
#endif

bool runsAsRoot()
{
#ifdef _WIN32
    return false;
#else
    return ::geteuid() == 0;
#endif
}

class WholeImportTest : public DemoImportTest
{
  protected:
    void TearDown() override
    {
        // What the test mounted goes first, the last mounted first, so that its folder can be removed.
        for (auto mounted = mounts.rbegin(); mounted != mounts.rend(); ++mounted) {
            ProgramStart start;
            start.arguments = {"/bin/umount", utf8(*mounted)};
            start.folder = base;
            runProgram(start);
        }
        DemoImportTest::TearDown();
    }

    // Runs mount with the arguments, the last of which is the mount point; false when it did not mount.
    bool mount(const std::vector<std::string>& args)
    {
        ProgramStart start;
        start.arguments = {"/bin/mount"};
        start.arguments.insert(start.arguments.end(), args.begin(), args.end());
        start.folder = base;
        start.err = base / "mount.txt";
        if (runProgram(start) != 0) return false;
        mounts.emplace_back(args.back());
        return true;
    }

    CliResult import(const std::vector<std::string>& extra = {}) const
    {
        std::vector<std::string> args{"import", "--root", utf8(target), "--version", "2025.1"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }

    fs::path file(const std::string& relative) const { return target / fs::path(relative); }
    // The file as the command names it: the root folder as given, then the catalogue's relative path.
    std::string shown(const std::string& relative) const { return utf8(target) + "/" + relative; }

#ifndef _WIN32
    // A run of the command held before each file it replaces (tests/cli/cli_under_test_main.cpp): it says which
    // ("write <path>") and waits for a step.
    struct HeldRun
    {
        pid_t pid = -1;
        int events = -1;
        int steps = -1;
        ProgramStart program;

        // The next file it is about to replace; nullopt once it has ended.
        std::optional<std::string> next() const
        {
            std::string line;
            char c = 0;
            for (;;) {
                const ssize_t got = read(events, &c, 1);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) return std::nullopt;
                if (c == '\n') return line.rfind("write ", 0) == 0 ? line.substr(6) : line;
                line += c;
            }
        }
        void step() const
        {
            const char byte = 's';
            EXPECT_EQ(write(steps, &byte, 1), 1);
        }
        // Lets it run to its end (or kills it first) and returns its exit code.
        int end(bool killed = false)
        {
            if (killed) ::kill(pid, SIGKILL);
            close(steps);
            while (next()) {
            }
            close(events);
            return waitForExit(pid);
        }
    };

    HeldRun startHeld(const std::vector<std::string>& args)
    {
        const fs::path wrapper = TARVIK_CLI_UNDER_TEST_EXE;
        if (!fs::exists(app / wrapper.filename())) fs::copy_file(wrapper, app / wrapper.filename());
        HeldRun run;
        int events[2];
        int steps[2];
        EXPECT_EQ(pipe2(events, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(steps, O_CLOEXEC), 0);
        run.program = commandStart(app, args);
        run.program.arguments.front() = utf8(app / wrapper.filename());
        run.program.inherited = {events[1], steps[0]};
        run.program.environment = {{"TARVIK_TEST_EVENTS_FD", std::to_string(events[1])},
                                   { "TARVIK_TEST_STEP_FD",
                                     std::to_string(steps[0]) }};
        run.pid = startProgram(run.program);
        close(events[1]);
        close(steps[0]);
        run.events = events[0];
        run.steps = steps[1];
        return run;
    }
#endif

    std::vector<fs::path> mounts;
};

struct TargetCase
{
    const char* name;
    bool as_root; // as root (skipped otherwise), else as a plain user (nobody when the tests run as root)
    bool posix_only;
    std::function<void(const fs::path& target)> spoil;
    std::vector<std::pair<const char*, const char*>> problems; // relative path, reason
};

class RefusedTarget : public WholeImportTest, public ::testing::WithParamInterface<TargetCase>
{
};

// The checks before the first write find every file that could not be replaced safely: the import writes nothing,
// leaves no backup folder, and names each file and why; the dry run finds the same and ends as the import does.
TEST_P(RefusedTarget, IsNamedAndNothingIsWritten)
{
    const TargetCase& row = GetParam();
    if (row.posix_only && WINDOWS) GTEST_SKIP() << "POSIX permissions";
    if (row.as_root && !runsAsRoot()) GTEST_SKIP() << "runs as root only";
    if (!row.as_root && runsAsRoot()) runAsNobody();
    row.spoil(target);
    const auto before = snapshot(target);
    std::string listed;
    for (const auto& [relative, reason] : row.problems)
        listed += (row.problems.size() == 1 ? "" : "\n  ") + shown(relative) + ": " + reason;
    const std::string found = row.problems.size() == 1 ? listed
                                                       : std::to_string(row.problems.size()) +
                                                             " problems were found before the "
                                                             "first write:" +
                                                             listed;

    const CliResult dry = import({"--dry-run"});
    EXPECT_EQ(dry.code, 1);
    EXPECT_EQ(dry.err, "error: the import would be refused; nothing was changed: " + found + "\n");
    EXPECT_TRUE(dry.out.ends_with("Dry run: 5 files would change, 0 warnings.\n")) << dry.out;

    const fs::path backup = base / "backup";
    const CliResult refused = import({"--backup", utf8(backup), "--json"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "error: nothing was changed: " + found + "\n");
    const nlohmann::json document = nlohmann::json::parse(refused.out);
    ASSERT_EQ(document.at("problems").size(), row.problems.size()) << document;
    for (std::size_t i = 0; i < row.problems.size(); ++i) {
        EXPECT_EQ(document.at("problems")[i].at("file"), shown(row.problems[i].first));
        EXPECT_EQ(document.at("problems")[i].at("reason"), row.problems[i].second);
    }
    EXPECT_EQ(document.at("rolled_back"), false);
    EXPECT_EQ(snapshot(target), before) << "not one file written";
    EXPECT_FALSE(fs::exists(backup));
    // So that the test's folder can be removed by whoever runs it.
    for (const auto& entry : fs::recursive_directory_iterator(target))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
}

void readOnly(const fs::path& path)
{
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

const char* const REPORT_CONFIG = "Tarvik Report Templates/web.config";
const char* const APP_CONFIG = "Tarvik App/config/app-config.json";

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTarget,
    ::testing::Values(TargetCase{"read_only_as_root",
                                 true,
                                 true,
                                 [](const fs::path& target) { readOnly(target / REPORT_CONFIG); },
                                 {{REPORT_CONFIG, "is read-only"}}},
                      TargetCase{"read_only",
                                 false,
                                 false,
                                 [](const fs::path& target) { readOnly(target / REPORT_CONFIG); },
                                 {{REPORT_CONFIG, "is read-only"}}},
                      TargetCase{"two_files_and_a_folder_without_room",
                                 false,
                                 true,
                                 [](const fs::path& target) {
                                     readOnly(target / REPORT_CONFIG);
                                     readOnly(target / APP_CONFIG);
                                     readOnly(target / "Tarvik App" / "config");
                                 },
                                 {{APP_CONFIG, "is read-only"}, {REPORT_CONFIG, "is read-only"}}},
                      TargetCase{"folder_without_room",
                                 false,
                                 true,
                                 [](const fs::path& target) { readOnly(target / "Tarvik App" / "config"); },
                                 {{APP_CONFIG,
                                   "its folder does not allow new files, and each file is replaced through a new one "
                                   "beside it"}}}),
    [](const auto& row) { return std::string(row.param.name); });

#ifndef _WIN32

// Dates the file back a year and returns its time: a file replaced and put back has its bytes, but not that time.
fs::file_time_type datedBack(const fs::path& path)
{
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(24 * 365));
    return fs::last_write_time(path);
}

// A file system that fills up part-way: the file that does not fit fails, the files replaced before it are put back
// from their originals, and the backup, taken on another disk, goes again. With room again, the same import works.
TEST_F(WholeImportTest, AFullFileSystemChangesNothing)
{
    if (!runsAsRoot()) GTEST_SKIP() << "mounting a small file system needs root";
    const fs::path disk = base / "disk";
    fs::create_directories(disk);
    if (!mount({"-t", "tmpfs", "-o", "size=256k,mode=0755", "tmpfs", utf8(disk)}))
        GTEST_SKIP() << "mount is not permitted here: " << readFile(base / "mount.txt");
    fs::copy(target, disk / "Tarvik", fs::copy_options::recursive);
    target = disk / "Tarvik";
    // The third file the import writes is made large (8 KiB more of blanks at its end, still well-formed), the
    // others take a page each: two pages of room let them through and stop it.
    const fs::path large = file("Tarvik WebAPI/web.config");
    writeFile(large, readFile(large) + std::string(8192, ' '));
    const auto before = snapshot(target);
    const auto long_ago = datedBack(file("Tarvik WebAPI/appsettings.json"));
    const auto room = fs::space(disk).available;
    ASSERT_GT(room, 8192U);
    writeFile(disk / "filler", std::string(room - 8192, 'x'));

    const fs::path backup = base / "backup";
    const CliResult full = import({"--backup", utf8(backup), "--json"});
    EXPECT_EQ(full.code, 1);
    EXPECT_EQ(full.err, "error: nothing was changed: " + utf8(large) + ": No space left on device\n");
    const nlohmann::json document = nlohmann::json::parse(full.out);
    EXPECT_EQ(document.at("rolled_back"), true);
    EXPECT_EQ(document.at("problems"),
              nlohmann::json::array({{{"file", utf8(large)}, {"reason", "No space left on device"}}}));
    EXPECT_EQ(snapshot(target), before) << "every file as it was, no temporary file left";
    EXPECT_NE(fs::last_write_time(file("Tarvik WebAPI/appsettings.json")), long_ago) << "replaced, then put back";
    EXPECT_FALSE(fs::exists(backup)) << "the import changed nothing: no backup is left";

    fs::remove(disk / "filler");
    const CliResult roomy = import({"--backup", utf8(backup)});
    EXPECT_EQ(roomy.code, 0) << roomy.err;
    EXPECT_NE(snapshot(target), before);
    EXPECT_TRUE(fs::exists(backup / "tarvik-backup.xml"));
}

// A file that cannot be replaced once the writes have begun (here a file mounted over the product's, which rename
// cannot replace, as Windows cannot replace a file that IIS holds open): the files replaced before are put back.
TEST_F(WholeImportTest, AFileThatCannotBeReplacedPutsBackTheOthers)
{
    if (!runsAsRoot()) GTEST_SKIP() << "mounting over a file needs root";
    const fs::path held = file(REPORT_CONFIG);
    const fs::path same = base / "held web.config";
    fs::copy_file(held, same);
    if (!mount({"--bind", utf8(same), utf8(held)}))
        GTEST_SKIP() << "mount is not permitted here: " << readFile(base / "mount.txt");
    const auto before = snapshot(target);
    const auto long_ago = datedBack(file("Tarvik WebAPI/appsettings.json"));

    const CliResult held_run = import();
    EXPECT_EQ(held_run.code, 1);
    EXPECT_EQ(held_run.out, "");
    EXPECT_EQ(held_run.err, "error: nothing was changed: " + utf8(held) + ": Device or resource busy\n");
    EXPECT_EQ(snapshot(target), before) << "the three files replaced before it are put back";
    EXPECT_NE(fs::last_write_time(file("Tarvik WebAPI/appsettings.json")), long_ago) << "replaced, then put back";
}

// The worst case: a replace fails, and a file replaced before it cannot be put back either (made read-only while the
// import ran). The command names the file left changed and the restore that undoes it, which then does.
TEST_F(WholeImportTest, AFileThatCannotBePutBackIsNamedWithTheRestoreThatUndoesIt)
{
    if (!runsAsRoot()) GTEST_SKIP() << "mounting over a file needs root";
    const fs::path held = file(REPORT_CONFIG);
    const fs::path first = file("Tarvik WebAPI/appsettings.json");
    const fs::path same = base / "held web.config";
    fs::copy_file(held, same);
    const auto before = snapshot(target);
    const fs::path backup = base / "backup";

    HeldRun held_run =
        startHeld({"import", "--root", utf8(target), "--version", "2025.1", "--backup", utf8(backup), "--json"});
    bool spoiled = false;
    while (const std::optional<std::string> replacing = held_run.next()) {
        // Before the fourth product file: it becomes one that rename cannot replace, the first one read-only.
        if (!spoiled && *replacing == utf8(held)) {
            spoiled = mount({"--bind", utf8(same), utf8(held)});
            fs::permissions(first, fs::perms(0444));
        }
        held_run.step();
    }
    const int code = held_run.end();
    const ProgramStart& program = held_run.program;
    if (!spoiled) GTEST_SKIP() << "mount is not permitted here: " << readFile(base / "mount.txt");

    EXPECT_EQ(code, 1);
    const std::string err = readFile(program.err);
    const std::string restore = "tarvik-installer-cli restore " + platform::shellQuoted(utf8(backup));
    EXPECT_EQ(err, "error: " + utf8(held) +
                       ": Device or resource busy; putting back the files replaced before failed "
                       "too:\n  " +
                       utf8(first) + ": is read-only\nThe import left 1 file changed:\n  " + utf8(first) + "\n" +
                       restore + " puts it back.\n");
    const nlohmann::json document = nlohmann::json::parse(readFile(program.out));
    EXPECT_EQ(document.at("changed_files"), nlohmann::json::array({utf8(first)}));
    EXPECT_EQ(document.at("restore_command"), restore);

    fs::permissions(first, fs::perms(0644));
    const CliResult restored = run({"restore", utf8(backup)});
    EXPECT_EQ(restored.code, 0) << restored.err;
    EXPECT_EQ(snapshot(target), before) << "byte for byte as before the import";
}

// A run killed at any moment of an import with a backup, or of the restore after it, leaves every file wholly as it
// was or wholly as the import makes it, and the backup (once it holds a file) restores the installation.
TEST_F(WholeImportTest, AKilledRunLeavesEveryFileWhole)
{
    const auto before = snapshot(target);
    const fs::path pristine = base / "pristine";
    fs::copy(target, pristine, fs::copy_options::recursive);
    ASSERT_EQ(import({"--backup", utf8(base / "reference")}).code, 0);
    const auto after = snapshot(target);
    const auto wholeFiles = [&before, &after](const std::map<std::string, std::string>& now) {
        std::string broken;
        for (const auto& [relative, bytes] : now) {
            if (!before.contains(relative) || (bytes != before.at(relative) && bytes != after.at(relative)))
                broken += relative + " ";
        }
        return broken;
    };
    for (int moment = 0;; ++moment) {
        fs::remove_all(target);
        fs::copy(pristine, target, fs::copy_options::recursive);
        const fs::path backup = base / ("backup " + std::to_string(moment));
        HeldRun held_run =
            startHeld({"import", "--root", utf8(target), "--version", "2025.1", "--backup", utf8(backup)});
        int seen = 0;
        while (seen < moment && held_run.next()) {
            ++seen;
            held_run.step();
        }
        const bool reached = seen == moment && held_run.next();
        held_run.end(reached);
        if (!reached) break; // the import ended before that moment: every one was tried
        EXPECT_EQ(wholeFiles(snapshot(target)), "") << "killed before write " << moment;
        if (!fs::exists(backup / "tarvik-backup.xml")) continue;
        // The restore, killed at each of its moments too, then run to its end.
        for (int restore_moment = 0; restore_moment < 3; ++restore_moment) {
            HeldRun restore_run = startHeld({"restore", utf8(backup)});
            for (int step = 0; step < restore_moment && restore_run.next(); ++step)
                restore_run.step();
            // Killed while it waits before its next file (or after its end).
            restore_run.next();
            restore_run.end(true);
            EXPECT_EQ(wholeFiles(snapshot(target)), "") << "restore killed at " << restore_moment;
        }
        const CliResult restored = run({"restore", utf8(backup), "--force"});
        EXPECT_EQ(restored.code, 0) << restored.err;
        EXPECT_EQ(snapshot(target), before) << "killed before write " << moment;
    }
}

#endif

} // namespace
