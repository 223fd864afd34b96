// Tests of what differs on Windows: line ends, drive-letter and backslash paths, the atomic replace, the home folder.
// They run on every build; where the expected result differs, windowsBuild() picks it.
#include "full_disk.h"
#include "owner_only.h"
#include "transfer_fixture.h"

#include "configuration_parameter_manager.h"
#include "configuration_transfer.h"
#include "installer_utils.h"
#include "line_ends.h"
#include "platform.h"
#include "platform_files.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using installer_utils::writeStringToFile;

namespace {

// The reader of the test's application folder (the current folder), which logs a file it cannot read.
std::string getStringFromFile(const std::string& filepath, bool* ok = nullptr)
{
    return application::Application(".").getStringFromFile(filepath, ok);
}

// Sets (or with nullopt removes) an environment variable of this process; the value is UTF-8, which the Windows
// runtime keeps as UTF-16.
void setEnvironment(const std::string& name, const std::optional<std::string>& value)
{
#ifdef _WIN32
    _wputenv_s(platform::fsPath(name).wstring().c_str(), platform::fsPath(value.value_or("")).wstring().c_str());
#else
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
#endif
}

// Restores an environment variable when the test ends.
class SavedEnvironment
{
  public:
    explicit SavedEnvironment(std::string variable) : name(std::move(variable))
    {
        if (const char* value = std::getenv(name.c_str())) old = value;
    }
    ~SavedEnvironment() { setEnvironment(name, old); }
    SavedEnvironment(const SavedEnvironment&) = delete;
    SavedEnvironment& operator=(const SavedEnvironment&) = delete;

  private:
    std::string name;
    std::optional<std::string> old;
};

unsigned long thisProcess()
{
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(platform::utf8Path(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PlatformBuild, LineEndAndSeparatorMatchTheSystem)
{
    EXPECT_STREQ(platform::LINE_END, windowsBuild() ? "\r\n" : "\n");
    EXPECT_EQ(platform::PATH_SEPARATOR, windowsBuild() ? '\\' : '/');
}

struct RoundTripCase
{
    const char* name;
    std::string bytes;
    friend void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }
};

class LineEndRoundTrip : public AppFolderTest, public ::testing::WithParamInterface<RoundTripCase>
{
};

// Whatever line ends a file had, reading it and writing the text back gives the platform's line ends throughout.
TEST_P(LineEndRoundTrip, ReadAndWrittenBackGivesPlatformLineEnds)
{
    writeFile("web.config", GetParam().bytes);
    const std::string text = getStringFromFile("web.config");
    EXPECT_EQ(text, "<a>\n\tx\n</a>\n");
    writeStringToFile("web.config", text);
    EXPECT_EQ(readFile("web.config"), windowsBuild() ? "<a>\r\n\tx\r\n</a>\r\n" : "<a>\n\tx\n</a>\n");
    EXPECT_EQ(getStringFromFile("web.config"), text);
}

INSTANTIATE_TEST_SUITE_P(Files, LineEndRoundTrip,
                         ::testing::Values(RoundTripCase{"crlf", "<a>\r\n\tx\r\n</a>\r\n"},
                                           RoundTripCase{"lf", "<a>\n\tx\n</a>\n"},
                                           RoundTripCase{"mixed", "<a>\r\tx\n</a>\r\n"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(AppFolderTest, LogEntriesUseThePlatformLineEnd)
{
    appFolder().log("one\ntwo", false);
    EXPECT_EQ(readFile("log.txt"), windowsBuild() ? "\r\none\r\ntwo" : "\none\ntwo");
}

// An installation's root folder as the user types it on Windows (drive letter, backslashes, perhaps a closing
// backslash or forward slashes), joined as text with a catalogue path that starts with "/".
struct RootCase
{
    const char* name;
    bool closing_separator;
    bool forward_slashes;
    friend void PrintTo(const RootCase& c, std::ostream* os) { *os << c.name; }
};

class RootFolderJoin : public AppFolderTest, public ::testing::WithParamInterface<RootCase>
{
};

TEST_P(RootFolderJoin, CataloguePathUnderANativeRootIsReadAndWritten)
{
    const auto root = folder / platform::fsPath("Tarvik Zürich");
    std::filesystem::create_directories(root / "Tarvik WebAPI");
    writeFile(root / "Tarvik WebAPI" / "web.config", "<add key=\"Mail\" value=\"x\" />\r\n");

    std::string root_text = platform::utf8Path(root); // the system's own form: C:\users\...\Temp\... on Windows
    if (windowsBuild()) {
        ASSERT_EQ(root_text.substr(1, 2), ":\\") << root_text;
        ASSERT_EQ(root_text.find('/'), std::string::npos) << root_text;
    }
    if (GetParam().forward_slashes) std::replace(root_text.begin(), root_text.end(), '\\', '/');
    if (GetParam().closing_separator) root_text += platform::PATH_SEPARATOR;
    const std::string path = root_text + "/Tarvik WebAPI/web.config";

    bool ok = false;
    EXPECT_EQ(getStringFromFile(path, &ok), "<add key=\"Mail\" value=\"x\" />\n");
    EXPECT_TRUE(ok) << path;
    writeStringToFile(path, "<add key=\"Mail\" value=\"y\" />\n");
    EXPECT_EQ(getStringFromFile(path), "<add key=\"Mail\" value=\"y\" />\n");
    EXPECT_EQ(namesIn(root / "Tarvik WebAPI"), std::vector<std::string>{"web.config"});
    EXPECT_FALSE(std::filesystem::exists("log.txt")) << readFile("log.txt");
}

INSTANTIATE_TEST_SUITE_P(Roots, RootFolderJoin,
                         ::testing::Values(RootCase{"native", false, false}, RootCase{"closing_separator", true, false},
                                           RootCase{"forward_slashes", false, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// Export and import with both root folders given in the system's own form (on Windows a drive letter, backslashes
// and a non-ASCII name), joined with the catalogue's "/..." paths.
class NativeRootTransfer : public TransferTest
{
};

TEST_F(NativeRootTransfer, ExportAndImportFindTheFilesUnderTheRoots)
{
    const auto old_root = folder / platform::fsPath("Tarvik 2024 Zürich");
    const auto new_root = folder / platform::fsPath("Tarvik 2025");
    const std::string url = R"((<add key="Url" value=")([^"]*)("))";
    setUpTransfer({platform::utf8Path(old_root), platform::utf8Path(new_root) + platform::PATH_SEPARATOR, "V1", "V1"},
                  {{"Url", ""}}, {{"V1", {{"Url", {{"/Tarvik WebAPI/web.config", url}}}}}});
    writeFile(old_root / "Tarvik WebAPI" / "web.config",
              "<c>\r\n<add key=\"Url\" value=\"https://old.example\"/>\r\n</c>");
    writeFile(new_root / "Tarvik WebAPI" / "web.config", "<c>\n<add key=\"Url\" value=\"\"/>\n</c>");

    EXPECT_EQ(configuration_transfer::exportConfigurations(appFolder()), "Export completed with 0 Warnings.");
    EXPECT_EQ(configuration_transfer::importConfigurations(appFolder()), "Import completed with 0 Warnings.");
    EXPECT_EQ(readFile(new_root / "Tarvik WebAPI" / "web.config"),
              line_ends::toLineEnds("<c>\n<add key=\"Url\" value=\"https://old.example\"/>\n</c>"));
    EXPECT_EQ(namesIn(new_root / "Tarvik WebAPI"), std::vector<std::string>{"web.config"});
}

// The write goes to a temporary file beside the target and then replaces it (ReplaceFileW on Windows when the target
// exists, a move when it does not), for relative, absolute and backslash paths alike.
struct ReplaceCase
{
    const char* name;
    std::string path; // relative to the application folder; "@" stands for the folder's full path
    bool exists;
    friend void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }
};

class AtomicReplace : public AppFolderTest, public ::testing::WithParamInterface<ReplaceCase>
{
};

TEST_P(AtomicReplace, ReplacesWholeAndLeavesNoTemporary)
{
    std::string path = GetParam().path;
    if (path.starts_with("@")) path = platform::utf8Path(folder) + path.substr(1);
    if (!windowsBuild()) std::replace(path.begin(), path.end(), '\\', '/');
    const auto fs_path = platform::fsPath(path);
    if (fs_path.has_parent_path()) std::filesystem::create_directories(fs_path.parent_path());
    if (GetParam().exists) writeFile(fs_path, std::string(5000, 'o'));

    writeStringToFile(path, "new\ncontent");
    EXPECT_EQ(readFile(fs_path), std::string("new") + platform::LINE_END + "content");
    EXPECT_EQ(namesIn(fs_path.parent_path().empty() ? "." : fs_path.parent_path()),
              std::vector<std::string>{platform::utf8Path(fs_path.filename())});
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AtomicReplace,
    ::testing::Values(ReplaceCase{"relative_new", "configurations.xml", false},
                      ReplaceCase{"relative_existing", "configurations.xml", true},
                      ReplaceCase{"subfolder_existing", "powershell_scripts/IIS_Apps_create.ps1", true},
                      ReplaceCase{"backslash_existing", "powershell_scripts\\redirect_output.txt", true},
                      ReplaceCase{"absolute_existing", "@\\powershell_scripts\\x.ps1", true},
                      ReplaceCase{"absolute_new", "@\\powershell_scripts\\x.ps1", false},
                      ReplaceCase{"non_ascii_existing", "powershell_scripts/Zürich €.txt", true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(AppFolderTest, FailedReplaceKeepsTheOldContent)
{
    writeFile("configurations.xml", "old\r\n");
    {
        const FullDisk disk(3);
        EXPECT_THROW(writeStringToFile("configurations.xml", "new content"), platform::FileError);
    }
    EXPECT_EQ(readFile("configurations.xml"), "old\r\n");
    EXPECT_EQ(namesIn("."), std::vector<std::string>{"configurations.xml"});
}

// The temporary file may hold what the target's permissions protect (passwords): it is the user's alone until its
// content is complete, and the file that replaces the target then has the target's permissions.
TEST_F(AppFolderTest, TheTemporaryFileIsOwnerOnlyUntilItReplacesTheTarget)
{
    namespace fs = std::filesystem;
    writeFile("web.config", "old");
    const auto shared = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    fs::permissions("web.config", shared);
    const auto before = fs::status("web.config").permissions(); // Windows knows only the read-only attribute
    std::vector<std::string> temporaries;
    std::string problem = "not looked at";
    {
        const FullDisk watch([&](std::size_t requested) {
            for (const auto& entry : fs::directory_iterator(".")) {
                const std::string name = platform::utf8Path(entry.path().filename());
                if (!platform::isTemporaryName(name)) continue;
                temporaries.push_back(name);
                problem = ownerOnlyProblem(entry.path());
            }
            return requested;
        });
        writeStringToFile("web.config", "new");
    }
    ASSERT_EQ(temporaries.size(), 1U);
    EXPECT_TRUE(temporaries[0].starts_with(".tarvik-tmp-web.config.")) << temporaries[0];
    EXPECT_EQ(problem, "");
    EXPECT_EQ(readFile("web.config"), "new");
    EXPECT_EQ(fs::status("web.config").permissions(), before);
    EXPECT_EQ(namesIn("."), std::vector<std::string>{"web.config"});
}

// A run that was killed while writing leaves its temporary file; the next write into that folder removes it, and
// only it: the names carry the prefix, the target's name and the id of a process that no longer runs.
TEST_F(AppFolderTest, TheNextWriteRemovesTheTemporaryFilesOfAKilledRun)
{
    const std::vector<std::string> kept{".tarvik-tmp-notes.txt",                         // not one of ours
                                        ".web.config.tmp-0123456789ab",                  // not one of ours
                                        ".tarvik-tmp-web.config.99999999.0123456789abX", // not one of ours
                                        "web.config.99999999.0123456789ab",              // no prefix
                                        ".tarvik-tmp-web.config." + std::to_string(thisProcess()) +
                                            ".0123456789ab"}; // this process's own
    for (const std::string& name : kept)
        writeFile(name, "x");
    writeFile(".tarvik-tmp-web.config.99999999.0123456789ab", "a full copy");
    writeFile(".tarvik-tmp-app.json.99999998.abcdefabcdef", "another");
    EXPECT_TRUE(platform::isTemporaryName(".tarvik-tmp-web.config.99999999.0123456789ab"));
    EXPECT_FALSE(platform::isTemporaryName(kept[0]));

    writeStringToFile("web.config", "new");
    std::vector<std::string> expected = kept;
    expected.emplace_back("web.config");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn("."), expected);
}

// Runs action as a user without root's rights and returns its value: in a child process as "nobody" (who is given
// the folder and its files first) when the tests run as root, who may write any file; here otherwise.
int asUserWithoutRoot(const std::filesystem::path& folder, const std::function<int()>& action)
{
#ifndef _WIN32
    if (::geteuid() == 0) {
        constexpr uid_t NOBODY = 65534;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            EXPECT_EQ(::lchown(entry.path().c_str(), NOBODY, NOBODY), 0);
        EXPECT_EQ(::chown(folder.c_str(), NOBODY, NOBODY), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(99);
            ::_exit(action());
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
    }
#endif
    (void)folder;
    return action();
}

enum class Outcome { Replaced = 0, RefusedAsReadOnly = 1, OtherFailure = 2 };

struct ReadOnlyCase
{
    const char* name;
    bool read_only; // the file's write permission (Windows: its read-only attribute) removed
    Outcome expected;
    friend void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }
};

class ReadOnlyTarget : public AppFolderTest, public ::testing::WithParamInterface<ReadOnlyCase>
{
};

// A file its user made read-only is not replaced, although its folder would let a new file take its place; nothing
// is written, not even a temporary file.
TEST_P(ReadOnlyTarget, IsRefusedWhereTheUserMayNotWriteIt)
{
    writeFile("configurations.xml", "old");
    const auto write_bit = std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                           std::filesystem::perms::others_write;
    if (GetParam().read_only)
        std::filesystem::permissions("configurations.xml", write_bit, std::filesystem::perm_options::remove);

    const Outcome outcome = static_cast<Outcome>(asUserWithoutRoot(folder, [] {
        try {
            writeStringToFile("configurations.xml", "new");
            return static_cast<int>(Outcome::Replaced);
        } catch (const platform::FileError& e) {
            return static_cast<int>(std::string(e.what()) == "configurations.xml: is read-only"
                                        ? Outcome::RefusedAsReadOnly
                                        : Outcome::OtherFailure);
        }
    }));
    EXPECT_EQ(outcome, GetParam().expected);
    EXPECT_EQ(readFile("configurations.xml"), outcome == Outcome::Replaced ? "new" : "old");
    EXPECT_EQ(namesIn("."), std::vector<std::string>{"configurations.xml"});
    std::filesystem::permissions("configurations.xml", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadOnlyTarget,
                         ::testing::Values(ReadOnlyCase{"read_only", true, Outcome::RefusedAsReadOnly},
                                           ReadOnlyCase{"writable", false, Outcome::Replaced}),
                         [](const auto& row) { return std::string(row.param.name); });

#ifndef _WIN32
// A file without any write bit was made read-only on purpose: root, whom the system would let write it, leaves it as
// it is too, and the check before an import's first write says so without writing anything.
TEST_F(AppFolderTest, RootTooLeavesAFileWithoutWriteBitsAlone)
{
    if (::geteuid() != 0) GTEST_SKIP() << "runs as root only";
    writeFile("configurations.xml", "old");
    std::filesystem::permissions("configurations.xml", std::filesystem::perms(0444));
    EXPECT_EQ(platform::replaceProblem("configurations.xml"), "is read-only");
    try {
        writeStringToFile("configurations.xml", "new");
        ADD_FAILURE() << "a file without write bits must be refused";
    } catch (const platform::FileError& error) {
        EXPECT_EQ(std::string(error.what()), "configurations.xml: is read-only");
    }
    EXPECT_EQ(readFile("configurations.xml"), "old");
    EXPECT_EQ(namesIn("."), std::vector<std::string>{"configurations.xml"});
    // One write bit, the group's, is enough for root, as the system decides.
    std::filesystem::permissions("configurations.xml", std::filesystem::perms(0464));
    EXPECT_EQ(platform::replaceProblem("configurations.xml"), "");
    writeStringToFile("configurations.xml", "new");
    EXPECT_EQ(readFile("configurations.xml"), "new");
    EXPECT_EQ(std::filesystem::status("configurations.xml").permissions(), std::filesystem::perms(0464));
}
#endif

// Downloads go to the Downloads folder of the user's profile: USERPROFILE on Windows (HOME is not looked at), HOME
// elsewhere.
TEST_F(AppFolderTest, HomeFolderIsTheUsersProfile)
{
    SavedEnvironment saved_home("HOME");
    SavedEnvironment saved_profile("USERPROFILE");
    const auto profile = folder / platform::fsPath("Zoë");
    std::filesystem::create_directories(profile / "Downloads");
    const std::string profile_text = platform::utf8Path(profile);
    setEnvironment(windowsBuild() ? "USERPROFILE" : "HOME", profile_text);
    if (windowsBuild()) setEnvironment("HOME", platform::utf8Path(folder));
    EXPECT_EQ(platform::homeFolder(), profile_text);

    // The file name is built as the wizard shows it: home folder, "\Downloads\", name.
    if (windowsBuild()) {
        EXPECT_TRUE(platform::createNewFile(platform::homeFolder() + "\\Downloads\\log.txt", "x"));
        EXPECT_EQ(namesIn(profile / "Downloads"), std::vector<std::string>{"log.txt"});
    }
}

} // namespace
