// Tests of the log, the whole-file text helpers and the platform's line ends and safe file replacing.
#include "app_folder_fixture.h"
#include "full_disk.h"

#include "installer_utils.h"
#include "line_ends.h"
#include "platform.h"
#include "platform_files.h"

#include <random>

using installer_utils::writeStringToFile;

namespace {

// The log and the reader of the test's application folder (the current folder).
void log(const std::string& text, bool log_time = true)
{
    // Each call works through a temporary Application on the current folder, so the fixture's
    // folder has to be the current one when this runs.
    application::Application(".").log(text, log_time);
}

std::string getStringFromFile(const std::string& filepath, bool* ok = nullptr)
{
    return application::Application(".").getStringFromFile(filepath, ok);
}

class LogTest : public AppFolderTest
{
};

TEST_F(LogTest, FirstEntryCreatesFileAndEntriesStartWithALineEnd)
{
    log("first");
    // The second argument drops the time stamp but not the line end in front, which is why banner
    // starts on a line of its own below.
    log("banner\nline two", false);
    const std::string text = logText();
    ASSERT_TRUE(isStamp(text, 1)) << text;
    EXPECT_EQ(text.substr(0, 1), "\n");
    // Index 0 is the line end and indexes 1 to 22 are the stamp, so the entry's own text begins at
    // 23.
    EXPECT_EQ(text.substr(23), "first\nbanner\nline two"); // the line end and the 22-character stamp
    const std::string raw = readFile("log.txt");
    // Going to plain line feeds and back changes the bytes unless each line end already had the
    // platform's form. On Windows a lone line feed would come back as CR LF and differ from raw.
    EXPECT_EQ(line_ends::toLineEnds(line_ends::normaliseLineEnds(raw)), raw) << "every line end is the platform's";
}

TEST_F(LogTest, UnwritableLogThrows)
{
    // A folder that already has the log's name makes opening it as a file fail for root too, whom
    // permission bits would not stop.
    std::filesystem::create_directory("log.txt");
    EXPECT_THROW(log("x"), platform::FileError);
}

struct ReadCase
{
    const char* name;
    std::string bytes;
    std::string expected;
    // GoogleTest finds this friend by argument-dependent lookup and prints the short name instead
    // of the raw bytes of the case.
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class ReadNormalises : public AppFolderTest, public ::testing::WithParamInterface<ReadCase>
{
};

TEST_P(ReadNormalises, LineEndsAndByteOrderMark)
{
    writeFile("in.txt", GetParam().bytes);
    // Starts as the opposite of the expected result, so a reader that forgets to set it fails the
    // test.
    bool ok = false;
    EXPECT_EQ(getStringFromFile("in.txt", &ok), GetParam().expected);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(std::filesystem::exists("log.txt")) << "a successful read logs nothing";
}

// In lone_cr, the CR after a, the CR after b and the following CR LF pair each become one line
// feed, giving two in a row before c. The byte order mark counts as content and stays in the text.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadNormalises,
    ::testing::Values(ReadCase{"crlf", "a\r\nb\r\n", "a\nb\n"}, ReadCase{"lone_cr", "a\rb\r\r\nc", "a\nb\n\nc"},
                      ReadCase{"lf", "a\nb", "a\nb"}, ReadCase{"empty", "", ""},
                      ReadCase{"bom_kept", "\xEF\xBB\xBFx\r\ny", "\xEF\xBB\xBFx\ny"},
                      ReadCase{"non_ascii", "Z\xC3\xBCrich\t\xE2\x82\xAC", "Z\xC3\xBCrich\t\xE2\x82\xAC"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(AppFolderTest, FailedReadsWarnWithThePathAsGiven)
{
    // The byte E9 announces a three-byte character in UTF-8, but the text ends right after it.
    writeFile("bad.txt", "caf\xE9"); // Latin-1, not UTF-8
    std::filesystem::create_directory("folder");
    for (const std::string path : {"missing/../nowhere.txt", "bad.txt", "folder"}) {
        bool ok = true;
        EXPECT_EQ(getStringFromFile(path, &ok), "");
        EXPECT_FALSE(ok) << path;
    }
    // A missing file, bad encoding and a folder all give the same wording, in the order of the
    // loop. The first path keeps its dots, so the warning shows what the caller passed and not a
    // resolved form.
    EXPECT_EQ(logEntries(), (std::vector<std::string>{"WARNING: Filepath: \"missing/../nowhere.txt\" not found",
                                                      "WARNING: Filepath: \"bad.txt\" not found",
                                                      "WARNING: Filepath: \"folder\" not found"}));
}

TEST(LineEnds, ConversionBothWaysIsPure)
{
    EXPECT_EQ(line_ends::toLineEnds("a\nb\n\n", "\r\n"), "a\r\nb\r\n\r\n");
    EXPECT_EQ(line_ends::toLineEnds("a\nb", "\n"), "a\nb");
    EXPECT_EQ(line_ends::normaliseLineEnds(line_ends::toLineEnds("x\ny\n", "\r\n")), "x\ny\n");
    // The first CR stands alone, the second pairs with the line feed after it, and the last line
    // feed stands alone, which makes three line ends.
    EXPECT_EQ(line_ends::normaliseLineEnds("\r\r\n\n"), "\n\n\n");
}

// Whole files are checked and normalised by a block-wise routine; it must agree with the plain definitions on every
// mix of ASCII runs, CRs, line feeds and multi-byte characters, wherever they fall against its 8- and 16-byte blocks.
TEST(LineEnds, WholeFileNormalisingAgreesWithThePlainDefinitions)
{
    // The 16-character piece fills a whole block, while the pieces of one to four bytes shift
    // whatever follows against the block borders. A CR piece followed by a line feed piece also
    // forms a pair that may straddle a border.
    const std::vector<std::string> pieces = {
        "a",    "0123456789abcdef", "\r", "\n", "\r\n", "\r\r", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
        "\x7F", "\xEF\xBB\xBF"};
    // In order: two characters cut short, a continuation byte without a start, an overlong form, a
    // surrogate, a value above U+10FFFF and a byte that UTF-8 never uses.
    const std::vector<std::string> broken = {"\xC3",         "\xE2\x82",         "\x80", "\xC0\xAF",
                                             "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"};
    // The fixed seed makes a failing text come up again on the next run.
    std::mt19937 random(7);
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        const int count = static_cast<int>(random() % 24);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % pieces.size()];
        // One round in three gets a broken sequence at a random byte offset, from the very start
        // to the very end, and possibly inside a multi-byte character.
        if (round % 3 == 0) text.insert(random() % (text.size() + 1), broken[random() % broken.size()]);
        std::string fast = text;
        // The routine changes its argument in place, so it works on a copy and text stays as input
        // for the plain definitions. The result is compared for valid input only; what a rejected
        // text looks like afterwards is left open.
        const bool valid = line_ends::normaliseText(fast);
        ASSERT_EQ(valid, line_ends::isValidUtf8(text)) << ::testing::PrintToString(text);
        if (valid) {
            ASSERT_EQ(fast, line_ends::normaliseLineEnds(text)) << ::testing::PrintToString(text);
        }
    }
}

class WriteTest : public AppFolderTest
{
  protected:
    static std::vector<std::string> folderContent()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives names in no specified order, so they are sorted to compare
        // with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(WriteTest, WritesPlatformLineEndsWithoutByteOrderMarkAndReadsBack)
{
    // The byte order mark here is part of the text: it is written as given and comes back on
    // reading, and the writer adds none of its own.
    writeStringToFile("out.txt", "\xEF\xBB\xBFone\ntwo\n");
    EXPECT_EQ(readFile("out.txt"), std::string("\xEF\xBB\xBFone") + platform::LINE_END + "two" + platform::LINE_END);
    EXPECT_EQ(getStringFromFile("out.txt"), "\xEF\xBB\xBFone\ntwo\n");
    writeStringToFile("out.txt", "");
    EXPECT_EQ(readFile("out.txt"), "");
}

TEST_F(WriteTest, FullDiskHalfWayLeavesOldFileAndNoTemporary)
{
    writeFile("target.xml", "old content\r\n");
    const FullDisk disk(5);
    EXPECT_THROW(writeStringToFile("target.xml", std::string(10000, 'x')), platform::FileError);
    EXPECT_EQ(readFile("target.xml"), "old content\r\n");
    // Listing the whole folder catches a leftover temporary file under whatever name it was given.
    EXPECT_EQ(folderContent(), std::vector<std::string>{"target.xml"});
}

TEST_F(WriteTest, FailuresThrowNamingTheFile)
{
    std::filesystem::create_directory("a_folder");
    try {
        writeStringToFile("a_folder", "x");
        // Without this line a write that wrongly succeeds would skip the handler and the test
        // would go on as if it had thrown.
        FAIL() << "writing over a folder must fail";
    } catch (const platform::FileError& error) {
        EXPECT_NE(std::string(error.what()).find("a_folder"), std::string::npos) << error.what();
    }
    EXPECT_THROW(writeStringToFile("missing_folder/x.txt", "x"), platform::FileError);
    EXPECT_EQ(folderContent(), std::vector<std::string>{"a_folder"});
    EXPECT_FALSE(std::filesystem::exists("log.txt")) << "writing logs nothing";
}

TEST_F(WriteTest, ReplacingKeepsPermissions)
{
    if (windowsBuild()) GTEST_SKIP() << "Windows has no permission bits; ReplaceFileW keeps the access rights";
    writeFile("script.sh", "old");
    // A newly created file normally has no execute bits, so this mode can only survive if it is
    // carried over to the replacement.
    std::filesystem::permissions("script.sh", std::filesystem::perms(0750));
    writeStringToFile("script.sh", "new");
    EXPECT_EQ(readFile("script.sh"), "new");
    EXPECT_EQ(std::filesystem::status("script.sh").permissions() & std::filesystem::perms::mask,
              std::filesystem::perms(0750));
}

TEST_F(WriteTest, CreateNewFileNeverOverwrites)
{
    // The three outcomes are kept apart: true when the file was created, false when the name is
    // already taken, and an exception when it cannot be created, as in a missing folder.
    EXPECT_TRUE(platform::createNewFile("new.txt", "one"));
    EXPECT_FALSE(platform::createNewFile("new.txt", "two"));
    EXPECT_EQ(readFile("new.txt"), "one");
    EXPECT_THROW(platform::createNewFile("no/such/folder.txt", "x"), platform::FileError);
}

} // namespace
