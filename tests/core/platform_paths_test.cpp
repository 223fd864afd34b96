// platform_paths_test.cpp: the identity of a path however it is spelled, and a product file's path under its root.
#include "app_folder_fixture.h"

#include "platform.h"
#include "platform_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// One row per spelling. The last flag matters only when same_as_inst is true, because the test
// combines the two with a logical and.
struct IdentityCase
{
    const char* name;
    const char* spelling; // relative to the application folder, which holds the folders inst/sub and other
    bool same_as_inst;    // whether it names the folder inst
    bool only_on_windows; // the same there only, where file names ignore case
};

class PathIdentity : public AppFolderTest, public ::testing::WithParamInterface<IdentityCase>
{
};

TEST_P(PathIdentity, SpellingsOfOneFolderAreOnePath)
{
    std::filesystem::create_directories("inst/sub");
    std::filesystem::create_directories("other");
    const IdentityCase& row = GetParam();
    // For INST this is true on Windows and false elsewhere; for other it is false everywhere.
    const bool expected = row.same_as_inst && (!row.only_on_windows || windowsBuild());
    EXPECT_EQ(platform::pathIdentity("inst") == platform::pathIdentity(row.spelling), expected);
    // The second comparison uses the absolute path of inst, so a relative spelling must also match
    // the full one.
    EXPECT_EQ(platform::pathIdentity(row.spelling) == platform::pathIdentity(platform::utf8Path(folder / "inst")),
              expected)
        << platform::pathIdentity(row.spelling);
}

// The folder inst/missing is never created, so that row shows that a step into a missing folder
// and back out still leads to inst. The row for inst/sub guards against taking a folder for its
// parent.
INSTANTIATE_TEST_SUITE_P(Spellings, PathIdentity,
                         ::testing::Values(IdentityCase{"as_given", "inst", true, false},
                                           IdentityCase{"trailing_separator", "inst/", true, false},
                                           IdentityCase{"dot_and_dot_dot", "./inst/sub/..", true, false},
                                           IdentityCase{"through_another_folder", "other/../inst", true, false},
                                           IdentityCase{"missing_below", "inst/missing/..", true, false},
                                           IdentityCase{"letter_case", "INST", true, true},
                                           IdentityCase{"letter_case_below", "Inst/SUB/..", true, true},
                                           IdentityCase{"another_folder", "other", false, false},
                                           IdentityCase{"a_folder_inside", "inst/sub", false, false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(AppFolderTest, PathIdentityIsAbsoluteWithoutATrailingSeparatorAndCanonicalKeepsTheCase)
{
    // The capital letter is there for the canonical path below, which must give the name back as
    // Inst, whereas an identity may disregard case on Windows.
    std::filesystem::create_directories("Inst");
    const std::string identity = platform::pathIdentity("Inst/");
    EXPECT_TRUE(platform::fsPath(identity).is_absolute()) << identity;
    EXPECT_NE(identity.back(), platform::PATH_SEPARATOR) << identity;
    // An empty path stands for the current folder, which the fixture has made the application
    // folder.
    EXPECT_EQ(platform::pathIdentity(""), platform::pathIdentity(platform::utf8Path(folder)));
    const std::string canonical = platform::canonicalPath("Inst/../Inst");
    EXPECT_EQ(platform::fsPath(canonical).filename(), "Inst") << canonical;
    // This asks the file system whether both paths reach the same folder, so a different but equal
    // spelling of the parent folders does no harm.
    EXPECT_TRUE(std::filesystem::equivalent(platform::fsPath(canonical), folder / "Inst"));
}

TEST(ProductFilePath, IsTheRootFollowedByTheCataloguedPathAsWritten)
{
    // The two parts are joined as plain text: the catalogued path brings its own leading
    // separator, and backslashes stay as they are on every platform. With an empty root the result
    // is the catalogued path alone.
    EXPECT_EQ(platform::productFilePath("C:\\Tarvik", "\\App\\web.config"), "C:\\Tarvik\\App\\web.config");
    EXPECT_EQ(platform::productFilePath("/srv/tarvik", "/app/appsettings.json"), "/srv/tarvik/app/appsettings.json");
    EXPECT_EQ(platform::productFilePath("", "/app/a.xml"), "/app/a.xml");
}

} // namespace
