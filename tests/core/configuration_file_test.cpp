// Tests of the transfer settings in configurations.xml and of the whole-document rewrite.
#include "app_folder_fixture.h"

#include "configuration_parameter_manager.h"
#include "installer_utils.h"

namespace cpm = configuration_parameter_manager;

namespace {

class ConfigurationFileTest : public AppFolderTest
{
};

// What the rewrite must produce: tab indentation, elements in any order, values kept byte for byte.
const std::string INDENTED = R"(<configurations>
	<!-- kept as written -->
	<parameters>
		<priority name="Required">
			<p name="URLs">
				<parameter name="Empty line">
</parameter>
				<parameter name="Multi line">first
		second	with tab
</parameter>
				<parameter name="Plain">  blanks kept  </parameter>
				<parameter name="No text"/>
				<parameter name="Commented">new<!-- was old --></parameter>
				<parameter name="Instruction"><?note x?></parameter>
			</p>
		</priority>
	</parameters>
	<folderpaths>
		<folderpath name="folderpath for export">C:/inetpub/Tarvik</folderpath>
		<folderpath name="folderpath for import">
			D:\new
		</folderpath>
	</folderpaths>
	<versions>
		<version name="version for export">2024.2</version>
		<version name="version for import">2025.1</version>
	</versions>
</configurations>
)";

TEST_F(ConfigurationFileTest, RewriteReindentsAndKeepsValuesCommentsAndOrder)
{
    // The same document with its white space between elements mangled.
    std::string messy = INDENTED;
    for (const char* indent : {"\n\t\t\t\t<parameter", "\n\t\t\t<p ", "\n\t\t<priority", "\n\t</folderpaths>"}) {
        const std::string from(indent);
        std::string to = from;
        to.erase(1, to.find_first_not_of('\t', 1) - 1);
        to.insert(1, "   ");
        for (std::size_t at = messy.find(from); at != std::string::npos; at = messy.find(from, at + to.size()))
            messy.replace(at, from.size(), to);
    }
    ASSERT_NE(messy, INDENTED);
    writeFile("configurations.xml", messy);
    cpm::writeRootFolderpaths();
    EXPECT_EQ(readFile("configurations.xml"), platform::toLineEnds(INDENTED));
    cpm::writeTRVVersions();
    EXPECT_EQ(readFile("configurations.xml"), platform::toLineEnds(INDENTED)) << "a second rewrite changes nothing";
}

TEST_F(ConfigurationFileTest, ReadsTrimmedSettings)
{
    writeFile("configurations.xml", INDENTED);
    EXPECT_EQ(cpm::readRootFolderpaths(), std::make_pair(std::string("C:/inetpub/Tarvik"), std::string("D:\\new")));
    EXPECT_EQ(cpm::readTRVVersions(), std::make_pair(std::string("2024.2"), std::string("2025.1")));
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
}

TEST_F(ConfigurationFileTest, SettingInALaterGroupElementIsFound)
{
    writeFile("configurations.xml", "<c><folderpaths><folderpath name=\"other\">x</folderpath></folderpaths>"
                                    "<folderpaths><folderpath name=\"folderpath for import\">D:/b</folderpath>"
                                    "</folderpaths><versions/><versions><version name=\"version for export\">1"
                                    "</version></versions></c>");
    EXPECT_EQ(cpm::readRootFolderpaths().second, "D:/b");
    EXPECT_EQ(cpm::readTransferSettings().TRV_version_export, "1");
    cpm::writeTRVVersions(std::string("2"), std::nullopt);
    EXPECT_EQ(cpm::readTransferSettings().TRV_version_export, "2");
    EXPECT_FALSE(std::filesystem::exists("log.txt")) << "no insert warning";
}

TEST_F(ConfigurationFileTest, WritesValuesUnchangedAndOnlyThoseGiven)
{
    writeFile("configurations.xml", INDENTED);
    cpm::writeRootFolderpaths(std::string("  E:\\Tarvik & <Co> \"x\" "), std::nullopt);
    cpm::writeTRVVersions(std::nullopt, std::string("2023.4"));
    EXPECT_EQ(cpm::readRootFolderpaths().first, "E:\\Tarvik & <Co> \"x\"");
    EXPECT_EQ(cpm::readRootFolderpaths().second, "D:\\new");
    EXPECT_EQ(cpm::readTRVVersions(), std::make_pair(std::string("2024.2"), std::string("2023.4")));
    EXPECT_NE(readFile("configurations.xml").find(">  E:\\Tarvik &amp; &lt;Co&gt; \"x\" </folderpath>"),
              std::string::npos);
}

TEST_F(ConfigurationFileTest, MissingVersionsWarnInOrderAndInsertFailuresAreLogged)
{
    writeFile("configurations.xml", "<c><folderpaths><folderpath name=\"folderpath for export\"/></folderpaths>"
                                    "<parameters/></c>");
    EXPECT_EQ(cpm::readTRVVersions(), std::make_pair(std::string(), std::string()));
    EXPECT_EQ(cpm::readRootFolderpaths(), std::make_pair(std::string(), std::string()));
    cpm::writeTRVVersions(std::string("2024.2"), std::string("2025.1"));
    cpm::writeRootFolderpaths(std::string("bad\x01value"), std::string("C:/x"));
    EXPECT_EQ(logEntries(),
              (std::vector<std::string>{"WARNING: No value found for export TRV version in configurations.xml .",
                                        "WARNING: No value found for import TRV version in configurations.xml .",
                                        "WARNING: Inserting: \"2024.2\" into configurations.xml failed",
                                        "WARNING: Inserting: \"2025.1\" into configurations.xml failed",
                                        "WARNING: Inserting: \"bad\x01value\" into configurations.xml failed",
                                        "WARNING: Inserting: \"C:/x\" into configurations.xml failed"}));
    EXPECT_EQ(readFile("configurations.xml"),
              platform::toLineEnds("<c>\n\t<folderpaths>\n\t\t<folderpath name=\"folderpath for export\"/>"
                                   "\n\t</folderpaths>\n\t<parameters/>\n</c>\n"));
}

TEST_F(ConfigurationFileTest, MissingOrMalformedFileIsRaisedWithPlace)
{
    EXPECT_THROW(cpm::readRootFolderpaths(), installer_utils::FileError);
    writeFile("configurations.xml", "<c>\n<versions>\n</c>");
    try {
        cpm::readTRVVersions();
        FAIL() << "a malformed document must raise";
    } catch (const installer_utils::FileError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("configurations.xml: line 3, column"), std::string::npos) << message;
        EXPECT_NE(message.find("Premature end of data"), std::string::npos) << message;
    }
    EXPECT_FALSE(std::filesystem::exists("log.txt")) << "nothing is logged before the parse succeeds";
}

TEST_F(ConfigurationFileTest, ExternalEntityIsNeitherLoadedNorExpanded)
{
    writeFile("secret.txt", "TOP SECRET");
    const std::string secret = (folder / "secret.txt").string();
    writeFile("configurations.xml", "<!DOCTYPE c [<!ENTITY xxe SYSTEM \"file://" + secret +
                                        "\"><!ENTITY local SYSTEM \"secret.txt\">]>\n"
                                        "<c><folderpaths><folderpath name=\"folderpath for export\">&xxe;"
                                        "</folderpath><folderpath name=\"folderpath for import\">&local;"
                                        "</folderpath></folderpaths></c>");
    EXPECT_EQ(cpm::readRootFolderpaths(), std::make_pair(std::string(), std::string()));
    cpm::writeTRVVersions();
    const std::string rewritten = readFile("configurations.xml");
    EXPECT_EQ(rewritten.find("TOP SECRET"), std::string::npos);
    EXPECT_NE(rewritten.find("&xxe;"), std::string::npos) << rewritten;
}

} // namespace
