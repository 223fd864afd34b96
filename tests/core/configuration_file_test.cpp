// Tests of the transfer settings in configurations.xml and of the whole-document rewrite.
#include "app_folder_fixture.h"
#include "full_disk.h"

#include "configuration_parameter_manager.h"
#include "installer_utils.h"
#include "line_ends.h"
#include "platform_files.h"

#include <functional>

namespace cpm = configuration_parameter_manager;

namespace {

// Checks how the two folder paths and the two versions in configurations.xml are read and written,
// and the form the whole document has after a write. Reads trim the values, while writes store
// them as given, skip those passed as nullopt and rewrite the document with tab indentation. A
// version that is not found or a setting that cannot be inserted ends in a log warning, whereas a
// missing or malformed file, or one with entities, raises FileError. The tests therefore look at
// both the file's text and log.txt.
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
    // Each pattern ends in a tag, so the tabs that belong to the value of Multi line are not
    // touched.
    for (const char* indent : {"\n\t\t\t\t<parameter", "\n\t\t\t<p ", "\n\t\t<priority", "\n\t</folderpaths>"}) {
        const std::string from(indent);
        std::string to = from;
        to.erase(1, to.find_first_not_of('\t', 1) - 1);
        to.insert(1, "   ");
        for (std::size_t at = messy.find(from); at != std::string::npos; at = messy.find(from, at + to.size()))
            messy.replace(at, from.size(), to);
    }
    // If no pattern had matched, the document would already be in its final form and the test
    // would prove nothing.
    ASSERT_NE(messy, INDENTED);
    writeFile("configurations.xml", messy);
    // No new values are passed, so this write only restores the layout.
    cpm::writeRootFolderpaths(appFolder());
    EXPECT_EQ(readFile("configurations.xml"), line_ends::toLineEnds(INDENTED));
    cpm::writeTRVVersions(appFolder());
    EXPECT_EQ(readFile("configurations.xml"), line_ends::toLineEnds(INDENTED)) << "a second rewrite changes nothing";
}

TEST_F(ConfigurationFileTest, ReadsTrimmedSettings)
{
    writeFile("configurations.xml", INDENTED);
    // The import path stands on a line of its own between line feeds and tabs and must come back
    // as D:\new alone.
    EXPECT_EQ(cpm::readRootFolderpaths(appFolder()),
              std::make_pair(std::string("C:/inetpub/Tarvik"), std::string("D:\\new")));
    EXPECT_EQ(cpm::readTRVVersions(appFolder()), std::make_pair(std::string("2024.2"), std::string("2025.1")));
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
}

TEST_F(ConfigurationFileTest, SettingInALaterGroupElementIsFound)
{
    // The first folderpaths and the first versions element lack the wanted setting, so a search
    // that stopped at the first group would miss it, both when reading and when writing.
    writeFile("configurations.xml", "<c><folderpaths><folderpath name=\"other\">x</folderpath></folderpaths>"
                                    "<folderpaths><folderpath name=\"folderpath for import\">D:/b</folderpath>"
                                    "</folderpaths><versions/><versions><version name=\"version for export\">1"
                                    "</version></versions></c>");
    EXPECT_EQ(cpm::readRootFolderpaths(appFolder()).second, "D:/b");
    EXPECT_EQ(cpm::readTransferSettings(appFolder()).TRV_version_export, "1");
    cpm::writeTRVVersions(appFolder(), std::string("2"), std::nullopt);
    EXPECT_EQ(cpm::readTransferSettings(appFolder()).TRV_version_export, "2");
    EXPECT_FALSE(std::filesystem::exists("log.txt")) << "no insert warning";
}

TEST_F(ConfigurationFileTest, WritesValuesUnchangedAndOnlyThoseGiven)
{
    writeFile("configurations.xml", INDENTED);
    // The blanks at the ends are written too; only the reads trim them. The last check therefore
    // looks at the raw text, where &, < and > are escaped and the quotes are not.
    cpm::writeRootFolderpaths(appFolder(), std::string("  E:\\Tarvik & <Co> \"x\" "), std::nullopt);
    cpm::writeTRVVersions(appFolder(), std::nullopt, std::string("2023.4"));
    EXPECT_EQ(cpm::readRootFolderpaths(appFolder()).first, "E:\\Tarvik & <Co> \"x\"");
    EXPECT_EQ(cpm::readRootFolderpaths(appFolder()).second, "D:\\new");
    EXPECT_EQ(cpm::readTRVVersions(appFolder()), std::make_pair(std::string("2024.2"), std::string("2023.4")));
    EXPECT_NE(readFile("configurations.xml").find(">  E:\\Tarvik &amp; &lt;Co&gt; \"x\" </folderpath>"),
              std::string::npos);
}

TEST_F(ConfigurationFileTest, MissingVersionsWarnInOrderAndInsertFailuresAreLogged)
{
    writeFile("configurations.xml", "<c><folderpaths><folderpath name=\"folderpath for export\"/></folderpaths>"
                                    "<parameters/></c>");
    // Missing versions give empty strings and one warning each; the empty folder paths read next
    // add nothing to the log.
    EXPECT_EQ(cpm::readTRVVersions(appFolder()), std::make_pair(std::string(), std::string()));
    EXPECT_EQ(cpm::readRootFolderpaths(appFolder()), std::make_pair(std::string(), std::string()));
    cpm::writeTRVVersions(appFolder(), std::string("2024.2"), std::string("2025.1"));
    // XML cannot hold U+0001, so the first value fails although its element exists; C:/x fails for
    // want of an element. Both end as warnings and do not raise.
    cpm::writeRootFolderpaths(appFolder(), std::string("bad\x01value"), std::string("C:/x"));
    EXPECT_EQ(logEntries(),
              (std::vector<std::string>{"WARNING: No value found for export TRV version in configurations.xml .",
                                        "WARNING: No value found for import TRV version in configurations.xml .",
                                        "WARNING: Inserting: \"2024.2\" into configurations.xml failed",
                                        "WARNING: Inserting: \"2025.1\" into configurations.xml failed",
                                        "WARNING: Inserting: \"bad\x01value\" into configurations.xml failed",
                                        "WARNING: Inserting: \"C:/x\" into configurations.xml failed"}));
    // Even with four failed inserts the document is rewritten: it gains indentation and a final
    // line feed, and the export element stays empty.
    EXPECT_EQ(readFile("configurations.xml"),
              line_ends::toLineEnds("<c>\n\t<folderpaths>\n\t\t<folderpath name=\"folderpath for export\"/>"
                                    "\n\t</folderpaths>\n\t<parameters/>\n</c>\n"));
}

struct StoreCase
{
    const char* name;
    std::string document;
    // nullopt stands for a setting that is not given, whereas an empty string is a value to write.
    cpm::TransferSettingsUpdate settings;
};

class StoreAllFour : public AppFolderTest, public ::testing::WithParamInterface<StoreCase>
{
};

// One write of all four gives the bytes and the log of the two writes, folders first.
TEST_P(StoreAllFour, WritesWhatTheTwoWritesWrite)
{
    const StoreCase& c = GetParam();
    writeFile("configurations.xml", c.document);
    // These two writes make the reference result. Their order matters for the log, where folder
    // warnings must come before version warnings.
    cpm::writeRootFolderpaths(appFolder(), c.settings.root_folderpath_export, c.settings.root_folderpath_import);
    cpm::writeTRVVersions(appFolder(), c.settings.TRV_version_export, c.settings.TRV_version_import);
    const std::string two_writes = readFile("configurations.xml");
    const std::vector<std::string> two_writes_log =
        std::filesystem::exists("log.txt") ? logEntries() : std::vector<std::string>{};
    // Clears the log so that the second round starts without entries; remove just returns false
    // when there is no file.
    std::filesystem::remove("log.txt");

    // The starting document is put back, or the combined write would begin from values already
    // stored.
    writeFile("configurations.xml", c.document);
    cpm::writeTransferSettings(appFolder(), c.settings);
    EXPECT_EQ(readFile("configurations.xml"), two_writes);
    EXPECT_EQ(std::filesystem::exists("log.txt") ? logEntries() : std::vector<std::string>{}, two_writes_log);
}

// In the unformatted case only the import version and the export path have elements, so the other
// two settings must warn. The versions stand before the folder paths there, yet the folder warning
// still has to come first.
INSTANTIATE_TEST_SUITE_P(
    Documents, StoreAllFour,
    ::testing::Values(
        StoreCase{"indented", INDENTED, {"E:/a", "F:\\b", "2023.4", "2024.2"}},
        StoreCase{"values_kept_as_typed", INDENTED, {"  E:\\T & <Co> \"x\"\n", "\tD:/x\r\n", " 1 ", ""}},
        StoreCase{"only_some_given", INDENTED, {std::nullopt, "D:/b", "2025.1", std::nullopt}},
        StoreCase{"unformatted_settings_after_parameters",
                  "<c><parameters><priority name=\"P\"><p name=\"Q\"><parameter name=\"v\">a\n\tb</parameter>"
                  "</p></priority></parameters><versions><version name=\"version for import\">1</version></versions>"
                  "<folderpaths>  <folderpath name=\"folderpath for export\"/></folderpaths></c>",
                  {"C:/x", "C:/y", "2", "3"}},
        StoreCase{"missing_elements_and_a_bad_character",
                  "<c><folderpaths><folderpath name=\"folderpath for export\"/></folderpaths><parameters/></c>",
                  {"bad\x01value", "C:/x", "2024.2", "2025.1"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ConfigurationFileTest, FailedWriteOfAllFourLeavesTheFileAsItWas)
{
    writeFile("configurations.xml", INDENTED);
    {
        const FullDisk disk(3);
        EXPECT_THROW(cpm::writeTransferSettings(appFolder(), {"E:/a", "E:/b", "2023.4", "2023.4"}),
                     platform::FileError);
    }
    // Compared with INDENTED itself, without toLineEnds: the file must hold the bytes the test
    // wrote, not a rewritten form.
    EXPECT_EQ(readFile("configurations.xml"), INDENTED);
    EXPECT_EQ(cpm::readTransferSettings(appFolder()).root_folderpath_export, "C:/inetpub/Tarvik");
    EXPECT_EQ(cpm::readTransferSettings(appFolder()).TRV_version_import, "2025.1");
}

TEST_F(ConfigurationFileTest, MissingOrMalformedFileIsRaisedWithPlace)
{
    EXPECT_THROW(cpm::readRootFolderpaths(appFolder()), platform::FileError);
    writeFile("configurations.xml", "<c>\n<versions>\n</c>");
    try {
        cpm::readTRVVersions(appFolder());
        FAIL() << "a malformed document must raise";
    } catch (const platform::FileError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("configurations.xml: line 3, column"), std::string::npos) << message;
        EXPECT_NE(message.find(": an element that is not closed"), std::string::npos) << message;
        EXPECT_EQ(message.find("versions"), std::string::npos) << "the parser's reason quotes nothing of the file";
    }
    EXPECT_FALSE(std::filesystem::exists("log.txt")) << "nothing is logged before the parse succeeds";
}

struct EntityCase
{
    const char* name;
    std::string document;
    std::string place; // what the error names after "configurations.xml: "
};

class EntityDocuments : public ConfigurationFileTest, public ::testing::WithParamInterface<EntityCase>
{
};

// A document's own entities are never read or expanded: a declaration or a reference to anything but the five
// predefined entities refuses the whole document, naming the line, before anything is logged or written.
TEST_P(EntityDocuments, AreRefusedNamingTheLine)
{
    const EntityCase& c = GetParam();
    // Some cases name this file as an external entity or DTD, so it has to exist for a parser that
    // follows such names to have something to read.
    writeFile("secret.txt", "TOP SECRET");
    writeFile("configurations.xml", c.document);
    // A read and a write must both refuse the document. The lambdas differ in type, so each is
    // wrapped in std::function to share one list.
    for (const auto& operation :
         {std::function<void()>([this] { cpm::readTRVVersions(appFolder()); }),
          std::function<void()>([this] { cpm::writeRootFolderpaths(appFolder(), "C:/x", "D:/y"); })}) {
        try {
            operation();
            // ADD_FAILURE records the failure and goes on, so the write is still tried when the
            // read was not refused; FAIL would leave the test.
            ADD_FAILURE() << "a document with entities must be refused";
        } catch (const platform::FileError& error) {
            // rfind with start 0 can only match at the beginning, so a result of 0 means that the
            // message starts with this prefix.
            EXPECT_EQ(std::string(error.what()).rfind("configurations.xml: " + c.place, 0), 0U) << error.what();
        }
    }
    EXPECT_EQ(readFile("configurations.xml"), c.document);
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
}

// Leaves folderpath and folderpaths open, so each case adds its own text and closes them. It holds
// no line feed and so does not shift the expected line numbers.
const std::string SETTINGS = "<folderpaths><folderpath name=\"folderpath for export\">";

INSTANTIATE_TEST_SUITE_P(
    Cases, EntityDocuments,
    ::testing::Values(
        EntityCase{"internal",
                   "<!DOCTYPE c [\n<!ENTITY x \"C:/evil\">\n]>\n<c>" + SETTINGS + "&x;</folderpath></folderpaths></c>",
                   "line 2: entity declarations are not supported"},
        EntityCase{"external_file", "<!DOCTYPE c [<!ENTITY x SYSTEM \"secret.txt\">]><c/>",
                   "line 1: entity declarations are not supported"},
        EntityCase{"parameter_entity", "<!DOCTYPE c [<!ENTITY % p SYSTEM \"http://example.com/p.dtd\"> %p;]><c/>",
                   "line 1: entity declarations are not supported"},
        EntityCase{"unparsed", "<!DOCTYPE c [<!NOTATION n SYSTEM \"n\"><!ENTITY u SYSTEM \"u\" NDATA n>]><c/>",
                   "line 1: entity declarations are not supported"},
        EntityCase{"predefined_redeclared", "<!DOCTYPE c [<!ENTITY lt \"&#38;#60;\">]><c>&lt;</c>",
                   "line 1: entity declarations are not supported"},
        EntityCase{"undeclared_reference", "<c>\n" + SETTINGS + "\n&x;</folderpath></folderpaths></c>",
                   "line 3: an entity reference is not supported (only &amp; &lt; &gt; &quot; &apos; and character "
                   "references are)"},
        EntityCase{"reference_with_external_dtd",
                   "<!DOCTYPE c SYSTEM \"secret.txt\">\n<c>" + SETTINGS + "&x;</folderpath></folderpaths></c>",
                   "line 2: an entity reference is not supported (only &amp; &lt; &gt; &quot; &apos; and character "
                   "references are)"},
        EntityCase{"reference_in_attribute", "<c>\n<folderpaths><folderpath name=\"&x;\"/></folderpaths></c>",
                   "line 2: an entity reference is not supported (only &amp; &lt; &gt; &quot; &apos; and character "
                   "references are)"},
        EntityCase{"parameter_reference", "<!DOCTYPE c [%p;]><c/>",
                   "line 1: a parameter entity reference is not supported"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ConfigurationFileTest, PredefinedEntitiesCharacterReferencesAndAPlainDoctypeAreRead)
{
    // The doctype declares an element but no entity, so the document is accepted.
    writeFile("configurations.xml", "<!DOCTYPE c [<!ELEMENT c ANY>]>\n<c>" + SETTINGS +
                                        "&lt;&gt;&amp;&quot;&apos;&#65;&#x42;</folderpath><folderpath "
                                        "name=\"folderpath for import\">&#x10000;</folderpath></folderpaths></c>");
    // &#65; and &#x42; are A and B; &#x10000; lies above the 16-bit range and becomes the four
    // UTF-8 bytes F0 90 80 80.
    EXPECT_EQ(cpm::readRootFolderpaths(appFolder()),
              std::make_pair(std::string("<>&\"'AB"), std::string("\xF0\x90\x80\x80")));
}

} // namespace
