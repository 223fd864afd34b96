// Tests of the secret references of configurations.xml: their syntax and escape, and their resolution from the
// environment and from files that are their owners' alone.
#include "core_seams.h"
#include "test_files.h"
#include "test_folder.h"

#include "platform_files.h"
#include "secret_references.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
namespace refs = secret_references;

// Resolves {secret:...} references against an environment variable and files that the fixture
// prepares afresh for each test. SetUp makes one file that may be read as a secret and one that
// others can read; TearDown removes them and the variable's value. The tests send values through
// resolve and compare the text, the referenced flag and the problems that come back.
class SecretReferencesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        folder = freshTestFolder("refs");
        // The semicolon shows that a resolved value is inserted as it is, without quoting, even
        // inside a connection string.
        core_seams::setEnvironmentVariable("TARVIK_TEST_SECRET", "s3cret;x");
        // The content ends in a line end, which resolving drops, while the one after "line one"
        // stays. Access for the owner alone is what lets the file be accepted.
        platform::replaceFileContent(utf8(folder / "key.txt"), "line one\nfrom file\r\n",
                                     platform::FileAccess::OwnerOnly);
        writeFile(folder / "open.txt", "x");
        // Sets the whole permission set, so the read right for others does not depend on the umask
        // of the test run.
        fs::permissions(folder / "open.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so the value would otherwise reach tests
        // that run later in it.
        core_seams::setEnvironmentVariable("TARVIK_TEST_SECRET", nullptr);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // The folder is the base for relative paths, so {secret:file:key.txt} finds the fixture's
    // file.
    refs::Resolved resolve(const std::string& value) const { return refs::resolve(value, utf8(folder)); }

    fs::path folder;
};

// Resolving takes one brace off an escape: {{{secret:x} reads as {{secret:x} and counts as no
// reference. In the last row the escape gives "a{secret:b" and the real reference after it still
// resolves to s3cret;x.
TEST_F(SecretReferencesTest, ReferencesResolveWhereTheyStandAndEscapesReadAsText)
{
    struct Case
    {
        const char* value;
        const char* text;
        bool referenced;
    };
    for (const Case& c : {Case{"plain {secret value}", "plain {secret value}", false},
                          Case{"{secret:env:TARVIK_TEST_SECRET}", "s3cret;x", true},
                          Case{"Server=db;Password={secret:env:TARVIK_TEST_SECRET};Encrypt=True",
                               "Server=db;Password=s3cret;x;Encrypt=True", true},
                          Case{"{secret:file:key.txt}", "line one\nfrom file", true},
                          Case{"{{secret:env:TARVIK_TEST_SECRET}", "{secret:env:TARVIK_TEST_SECRET}", false},
                          Case{"{{{secret:x}", "{{secret:x}", false},
                          Case{"a{{secret:b{secret:env:TARVIK_TEST_SECRET}", "a{secret:bs3cret;x", true}}) {
        const refs::Resolved resolved = resolve(c.value);
        EXPECT_EQ(resolved.text, c.text) << c.value;
        EXPECT_EQ(resolved.referenced, c.referenced) << c.value;
        EXPECT_EQ(refs::holdsReference(c.value), c.referenced) << c.value;
        // The streamed message is evaluated just when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(resolved.problems.empty()) << c.value << ": " << resolved.problems.front().reason;
    }
    // Any text comes back as itself through the escape.
    for (const char* literal : {"{secret:env:X}", "{{secret:", "x{secret:{secret:", "{secret", "{{{secret:a}"}) {
        const std::string stored = refs::escaped(literal);
        EXPECT_FALSE(refs::holdsReference(stored)) << stored;
        EXPECT_EQ(resolve(stored).text, literal) << stored;
    }
    // A reference leaves nothing behind and an escape turns into its text; X needs no value for
    // this.
    EXPECT_EQ(refs::clearText("Password={secret:env:X};{{secret:y"), "Password=;{secret:y");
}

TEST_F(SecretReferencesTest, WhatCannotBeResolvedIsNamedWithoutAValue)
{
    struct Case
    {
        const char* value;
        const char* reason;
    };
    // Each reason is a part of the expected message. An empty variable name gets the same answer
    // as an unknown kind, and an unclosed reference is a problem, not plain text.
    for (const Case& c :
         {Case{"{secret:env:TARVIK_TEST_UNSET}", "the environment variable TARVIK_TEST_UNSET is not set"},
          Case{"{secret:file:missing.txt}", "missing"}, Case{"{secret:file:open.txt}", "others may read it"},
          Case{"{secret:vault:x}", "neither {secret:env:NAME} nor {secret:file:PATH}"},
          Case{"{secret:env:}", "neither"}, Case{"x{secret:env:TARVIK_TEST_SECRET", "not closed"}}) {
        const refs::Resolved resolved = resolve(c.value);
        ASSERT_EQ(resolved.problems.size(), 1U) << c.value;
        EXPECT_NE(resolved.problems.front().reason.find(c.reason), std::string::npos)
            << c.value << ": " << resolved.problems.front().reason;
        EXPECT_EQ(resolved.problems.front().reason.find("s3cret"), std::string::npos);
        // A failed reference still counts as one, so it cannot be mistaken for a literal value.
        EXPECT_TRUE(resolved.referenced);
    }
    // The first failure does not end the work: both problems are collected in the order of the
    // text.
    const refs::Resolved two = resolve("{secret:env:TARVIK_TEST_UNSET} and {secret:file:missing.txt}");
    ASSERT_EQ(two.problems.size(), 2U);
    EXPECT_EQ(two.problems[1].reference, "{secret:file:missing.txt}");
}

} // namespace
