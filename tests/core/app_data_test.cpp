// Tests of the parameter catalogue.
#include "app_folder_fixture.h"

#include "app_data.h"
#include "installer_utils.h"
#include "platform_files.h"

namespace {

// The tests write configurations.xml and app_data.xml into the fresh current folder, call
// loadApp() and read the parsed result through appFolder().catalogue(). The files must be in place
// before loadApp(), and a changed catalogue needs another loadApp() to be seen.
class CatalogueTest : public AppFolderTest
{
};

// The order Url, Mail, Broken, NoFiles matters: the tests index parameter_data_list by it, 0 to 3,
// although the catalogue below names Mail after NoFiles.
const char* CONFIGURATION = R"(<configurations><parameters><priority name="A"><p name="B">
<parameter name="Url">x</parameter><parameter name="Mail">y</parameter><parameter name="Broken"/>
<parameter name="NoFiles"/></p></priority></parameters></configurations>)";

// Holds the reader's edge cases: a repeated parameter, a second pattern in one file, a file
// without a pattern, an empty path and a pattern that spans two lines.
const char* CATALOGUE = R"(<app_data>
<version name="2024.2">
  <parameter name="Url"><file><filepath>/a.config</filepath><regex_pattern>(u=")([^"]*)(")</regex_pattern></file>
    <file><filepath>/b.json</filepath><regex_pattern>(x)(y)(z)</regex_pattern><regex_pattern>ignored</regex_pattern></file></parameter>
  <parameter name="Url"><file><filepath>/ignored</filepath><regex_pattern>()()()</regex_pattern></file></parameter>
  <parameter name="Broken"><file><filepath>/a</filepath><regex_pattern>()()()</regex_pattern></file>
    <file><filepath>/b</filepath></file></parameter>
  <parameter name="NoFiles"/>
</version>
<version name="2023.4">
  <parameter name="Mail"><file><filepath>/m</filepath><regex_pattern> (a)
(b)(c) </regex_pattern></file></parameter>
  <parameter name="Broken"><file><filepath/><regex_pattern>()()()</regex_pattern></file></parameter>
</version>
</app_data>)";

TEST_F(CatalogueTest, BuildsEntriesPerVersion)
{
    writeFile("configurations.xml", CONFIGURATION);
    writeFile("app_data.xml", CATALOGUE);
    loadApp();
    EXPECT_EQ(appFolder().catalogue().versions_list, (std::vector<std::string>{"2024.2", "2023.4"}));
    ASSERT_EQ(appFolder().catalogue().parameter_data_list.size(), 4U);
    const auto& url = appFolder().catalogue().parameter_data_list[0];
    EXPECT_EQ(url.getParameterName(), "Url");
    // Of the two Url elements in 2024.2 the first counts, so /ignored does not appear here.
    EXPECT_EQ(url.getFilepathList("2024.2"), (std::vector<std::string>{"/a.config", "/b.json"}));
    // Patterns pair with paths by index: (x)(y)(z) belongs to /b.json, whose second pattern is
    // dropped.
    EXPECT_EQ(url.getFilesRegexPatternList("2024.2"), (std::vector<std::string>{"(u=\")([^\"]*)(\")", "(x)(y)(z)"}));
    EXPECT_EQ(url.getFilepathList("2023.4"), std::nullopt) << "not mentioned in that version";
    EXPECT_EQ(url.getFilepathList(""), std::nullopt) << "unknown version";
    EXPECT_EQ(appFolder().catalogue().parameter_data_list[1].getFilesRegexPatternList("2023.4"),
              (std::vector<std::string>{" (a)\n(b)(c) "}))
        << "the pattern is the element's text exactly";
    // One incomplete file voids the parameter for that version: /a has both path and pattern, yet
    // it is not kept either.
    EXPECT_EQ(appFolder().catalogue().parameter_data_list[2].getFilepathList("2024.2"), std::nullopt)
        << "a file lacks a pattern";
    EXPECT_EQ(appFolder().catalogue().parameter_data_list[2].getFilepathList("2023.4"), std::nullopt)
        << "a path has no text";
    // An empty list differs from std::nullopt: the version names the parameter but gives it no
    // files.
    EXPECT_EQ(appFolder().catalogue().parameter_data_list[3].getFilepathList("2024.2"), std::vector<std::string>{})
        << "present without files";
}

TEST_F(CatalogueTest, MissingOrMalformedFilesAreRaised)
{
    writeFile("configurations.xml", CONFIGURATION);
    // app_data.xml does not exist yet at this point.
    EXPECT_THROW(loadApp(), platform::FileError);
    writeFile("app_data.xml", "<app_data><version name=\"1\"></app_data>");
    EXPECT_THROW(loadApp(), platform::FileError);
    // A pattern held in an entity of the catalogue's own would be read as empty.
    writeFile("app_data.xml", "<!DOCTYPE a [<!ENTITY p \"(a)(b)(c)\">]>\n<app_data><version name=\"1\"><parameter "
                              "name=\"x\"><file><filepath>/f</filepath><regex_pattern>&p;</regex_pattern></file>"
                              "</parameter></version></app_data>");
    // EXPECT_THROW would not check the message, so the exception is caught by hand; ADD_FAILURE
    // runs if loading succeeds.
    try {
        loadApp();
        ADD_FAILURE() << "a catalogue with entities must be refused";
    } catch (const platform::FileError& error) {
        EXPECT_EQ(std::string(error.what()), "app_data.xml: line 1: entity declarations are not supported");
    }
}

TEST_F(CatalogueTest, ShippedDataIsCoherent)
{
    const std::filesystem::path resources = TARVIK_RESOURCES_DIR;
    if (!std::filesystem::exists(resources / "app_data.xml")) GTEST_SKIP() << "no shipped catalogue yet";
    // loadApp() reads the current folder, so the shipped files are copied into it first.
    std::filesystem::copy_file(resources / "app_data.xml", "app_data.xml");
    std::filesystem::copy_file(resources / "configurations.xml", "configurations.xml");
    loadApp();
    EXPECT_GE(appFolder().catalogue().versions_list.size(), 3U);
    std::size_t catalogued = 0;
    for (const auto& parameter : appFolder().catalogue().parameter_data_list) {
        // getVersionEntry() gives null for a parameter that the version lacks, so this counts the
        // parameters present in the last listed version.
        if (parameter.getVersionEntry(appFolder().catalogue().versions_list.back())) ++catalogued;
    }
    EXPECT_GE(catalogued, 15U);
}

} // namespace
