// Tests of the database list: its written form, the comparison with the stored list and the structural edits.
#include "app_folder_fixture.h"

#include "database_parameter_manager.h"
#include "installer_utils.h"
#include "line_ends.h"
#include "platform_files.h"
#include "xml_text.h"

#include <functional>
#include <optional>

namespace dpm = database_parameter_manager;
using dpm::DatabaseRecord;
using dpm::DatabasesList;
using dpm::ReportType;

namespace {

// The name is relative, yet the text tests write under it and read back through appFolder(). They
// rely on the fixture making the application folder the current directory.
constexpr const char* WORKING_COPY = "configurations_databases.xml";
constexpr const char* CONFIG = "configurations.xml";

// The text is compared directly with what createTreeFromDatabasesList returns, so the golden file
// has to hold that function's own line ends. Comparisons with a file on disk pass it through
// toLineEnds first.
std::string golden()
{
    return readFile(std::filesystem::path(TARVIK_TEST_DATA_DIR) / "databases_written_form.xml");
}

// The list that the golden file shows: every character that needs escaping, an absent attribute, a database
// without services or report types.
// clang-format off
DatabasesList goldenList()
{
    // The values stand in member order: alias, type, model path, connection string, user, then the
    // flags dialog, report and map, then the report types as alias and prefix pairs. A new member
    // in the middle of DatabaseRecord would shift every such list in these tests.
    DatabaseRecord cadastre{"Cadastre", "MSSQL", "C:\\models\\DM01.ili", "Server=db1;Database=\"cad\" & more <x>", "sa",
                            true, true, true, {{"Extract", "EX"}, {"", ""}}};
    // An XML parser turns a raw line feed, tab or carriage return inside an attribute into a
    // space, so this alias survives only if the writer uses character references. The user is
    // nullopt, which stands for an absent attribute and differs from the empty string in the next
    // record.
    DatabaseRecord multi{"Multi\nline\tvalue\r", "PostGIS", "", "", std::nullopt, false, false, true, {}};
    // The two escaped bytes are the UTF-8 form of one letter. The r that follows is no hexadecimal
    // digit, so the second escape ends where it should.
    DatabaseRecord plain{"Z\xC3\xBCrich", "", "", "", "", false, false, false, {}};
    return {cadastre, multi, plain};
}
// clang-format on

DatabaseRecord newDatabase()
{
    // This has to equal the record that addDatabase appends: all three services switched on and
    // one report type whose alias and prefix are empty but present. Changing the defaults in the
    // editor means changing this record and the text in AddDatabaseTwiceGivesTwoNewDatabases.
    return {"New Database", "MSSQL", "", "", "", true, true, true, {{"", ""}}};
}

// Builds a configuration whose parameter holds the list as text, not as child elements. Escaping
// turns the opening bracket of "<databases/>" into "&lt;", so parsing the configuration gives back
// a string, which then has to be parsed as a document of its own. Without it the list would become
// part of the outer tree, and a malformed list would break the whole file.
std::string configurationWith(const std::string& stored_list)
{
    return "<configurations>\n\t<parameters>\n\t\t<priority name=\"Required\">\n\t\t\t<p name=\"URLs\">\n"
           "\t\t\t\t<parameter name=\"WebApp\">https://x</parameter>\n\t\t\t</p>\n\t\t\t<p name=\"Databases\">\n"
           "\t\t\t\t<parameter name=\"Databases\">" +
           xmlEscaped(stored_list) + "</parameter>\n\t\t\t</p>\n\t\t</priority>\n\t</parameters>\n</configurations>";
}

class DatabaseListTest : public AppFolderTest
{
};

TEST_F(DatabaseListTest, WrittenFormMatchesTheGoldenFileAndReadsBackExactly)
{
    const DatabasesList list = goldenList();
    // Both sides are in memory, so no line end conversion takes part here, unlike the file
    // comparison below.
    EXPECT_EQ(dpm::createTreeFromDatabasesList(list), golden());

    dpm::updateDatabasesConfigurationsFile(WORKING_COPY, list);
    EXPECT_EQ(readFile(WORKING_COPY), line_ends::toLineEnds(golden())) << "platform line ends, no trailing line end";
    // Comparing whole records also checks the absent user of the second database: it has to come
    // back as nullopt and not as an empty string.
    EXPECT_EQ(dpm::readDatabasesList(WORKING_COPY), list)
        << "line feed, tab, carriage return, quote and ampersand survive";
    EXPECT_EQ(dpm::parseDatabasesList(golden()), list);
    EXPECT_EQ(dpm::createTreeFromDatabasesList(dpm::readDatabasesList(WORKING_COPY)), golden())
        << "a rewrite is stable";

    // Without children the root collapses to one self-closing element, with no line feed inside.
    EXPECT_EQ(dpm::createTreeFromDatabasesList({}), "<databases />");
}

TEST_F(DatabaseListTest, ValueThatXmlCannotHoldIsRefusedAndTheWorkingCopyKept)
{
    dpm::updateDatabasesConfigurationsFile(WORKING_COPY, goldenList());
    const std::string before = readFile(WORKING_COPY);
    // XML 1.0 does not allow the bell character even as a character reference, and the byte FF
    // occurs in no UTF-8 text. Escaping can help with neither, so refusing the value is the one
    // way to keep the file readable.
    for (const std::string& bad : {std::string("bell\x07"), std::string("broken \xFF utf-8")}) {
        DatabasesList list = goldenList();
        // The bad value sits in a report type of the second database, after content that is fine.
        // The unchanged file below therefore shows that no partial list reaches the disk when a
        // late value is refused.
        list[1].reportTypes.push_back({"ok", bad});
        EXPECT_THROW(dpm::createTreeFromDatabasesList(list), platform::FileError);
        EXPECT_THROW(dpm::updateDatabasesConfigurationsFile(WORKING_COPY, list), platform::FileError);
        EXPECT_EQ(readFile(WORKING_COPY), before);
    }
    // The message names the box as the editor labels it.
    DatabasesList list = goldenList();
    // Index 1 appears as "database 2" in the message, because messages count from one while the
    // code counts from zero.
    list[1].interlisModelPath = "bell\x07";
    try {
        dpm::createTreeFromDatabasesList(list);
        // Reached only if nothing was thrown. It records a failure, where a bare try block would
        // let the test pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const platform::FileError& e) {
        EXPECT_NE(std::string(e.what()).find("the value of \"Interlis Model Path\" of database 2 holds"),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(DatabaseListTest, TextHelpersWriteUnchangedAndReadBack)
{
    // The comment and the trailing line feed would both be lost if the text went through a list of
    // records, so finding them again shows that these helpers pass the text on as it is.
    const std::string text = "<databases>\n\t<!-- kept -->\n</databases>\n";
    dpm::writeToDatabasesConfigurations(WORKING_COPY, text);
    EXPECT_EQ(readFile(WORKING_COPY), line_ends::toLineEnds(text));
    // The reader takes the folder and not the file path. It also turns the platform's line ends
    // back into line feeds, so the result equals the original text on every platform.
    EXPECT_EQ(dpm::writeFromDatabasesConfigurations(appFolder()), text);

    // A missing file gives an empty text and a warning here, while readDatabasesList raises for
    // the same situation. Callers of the text helper cannot tell a missing file from an empty one
    // by the result alone.
    std::filesystem::remove(WORKING_COPY);
    EXPECT_EQ(dpm::writeFromDatabasesConfigurations(appFolder()), "");
    // The comparison covers the whole log, so it also shows that the successful write and read
    // before it logged nothing.
    EXPECT_EQ(logEntries(), std::vector<std::string>{"WARNING: Filepath: \"configurations_databases.xml\" not found"});
}

TEST_F(DatabaseListTest, WriteFailuresRaise)
{
    // A directory that already bears the file's name makes the write fail without depending on
    // file permissions, which would not stop a privileged user.
    std::filesystem::create_directory(WORKING_COPY);
    EXPECT_THROW(dpm::writeToDatabasesConfigurations(WORKING_COPY, "<databases />"), platform::FileError);
    EXPECT_THROW(dpm::updateDatabasesConfigurationsFile(WORKING_COPY, goldenList()), platform::FileError);
}

TEST_F(DatabaseListTest, MalformedOrMissingWorkingCopyRaisesNamingTheFile)
{
    // Each operation has to read the working copy before it can do its work, so a bad file must
    // stop all of them in the same way. The arguments would fit a list with a database "A" at
    // position 0, so the error comes from reading and not from a failed lookup.
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"read", [] { dpm::readDatabasesList(WORKING_COPY); }},
        {"addDatabase", [] { dpm::addDatabase(WORKING_COPY); }},
        {"removeDatabase", [] { (void)dpm::removeDatabase(WORKING_COPY, "A"); }},
        {"addReportType", [] { (void)dpm::addReportType(WORKING_COPY, "A"); }},
        {"removeReportType", [] { (void)dpm::removeReportType(WORKING_COPY, "A", "r"); }},
        {"removeDatabaseAt", [] { (void)dpm::removeDatabaseAt(WORKING_COPY, 0); }},
        {"addReportTypeAt", [] { (void)dpm::addReportTypeAt(WORKING_COPY, 0); }},
        {"removeReportTypeAt", [] { (void)dpm::removeReportTypeAt(WORKING_COPY, 0, 0); }},
    };
    // Three states of the file are tried: an element that is not closed, a document type that
    // declares an entity, and no file at all, for which the null pointer stands. The cast is
    // needed because the elements of a braced list must agree on one type, and a bare nullptr has
    // a type of its own.
    for (const char* content :
         {"<databases><database alias=\"A\"></databases>",
          "<!DOCTYPE databases [<!ENTITY a \"A\">]><databases><database alias=\"&a;\"/></databases>",
          static_cast<const char*>(nullptr)}) {
        if (content) {
            writeFile(WORKING_COPY, content);
        } else {
            std::filesystem::remove(WORKING_COPY);
        }
        // The operations run one after another on the same file without restoring it. That works
        // because a failed operation must leave it alone, which the check after the loop confirms.
        for (const auto& [name, operation] : operations) {
            try {
                operation();
                ADD_FAILURE() << name << " did not raise";
            } catch (const platform::FileError& e) {
                // The user sees this message, so it has to say which file is at fault, whichever
                // operation met the problem.
                EXPECT_NE(std::string(e.what()).find(WORKING_COPY), std::string::npos) << name << ": " << e.what();
            }
        }
        if (content) {
            EXPECT_EQ(readFile(WORKING_COPY), content);
        }
    }
    EXPECT_THROW(dpm::parseDatabasesList("not xml"), platform::FileError);
}

// An empty value (or one of white space only) is the list without databases, in the working copy and as a text.
TEST_F(DatabaseListTest, BlankListIsTheEmptyList)
{
    // An empty text is no well-formed XML document, so blank input has to be recognised before it
    // is parsed. Other text that is not XML still raises, as "not xml" does in the test above.
    EXPECT_TRUE(dpm::parseDatabasesList("").empty());
    EXPECT_TRUE(dpm::parseDatabasesList(" \n\t").empty());
    writeFile(WORKING_COPY, "");
    EXPECT_TRUE(dpm::readDatabasesList(WORKING_COPY).empty());
    // Adding to a blank file works like adding to an empty list and leaves a proper document with
    // one database.
    dpm::addDatabase(WORKING_COPY);
    EXPECT_EQ(dpm::readDatabasesList(WORKING_COPY), DatabasesList{newDatabase()});
    // The stored value is blank while the working copy now holds one database, so they differ.
    // Once the working copy is a lone line feed, both sides are blank and count as equal although
    // their texts differ.
    writeFile("configurations.xml", configurationWith(""));
    EXPECT_TRUE(dpm::hasChanged(CONFIG, WORKING_COPY));
    dpm::writeToDatabasesConfigurations(WORKING_COPY, "\n");
    EXPECT_FALSE(dpm::hasChanged(CONFIG, WORKING_COPY));
}

// ---- comparison ------------------------------------------------------------------------------------------------

struct CompareCase
{
    // Also used as the name of the generated test, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::string a;
    std::string b;
    bool different;
    // GoogleTest finds this function by argument type and uses it to print the parameter. Without
    // it, a failing test would show the raw bytes of the struct.
    friend void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }
};

// No application folder is needed, because differentDocuments works on two texts and these tests
// touch no file.
class Compare : public ::testing::TestWithParam<CompareCase>
{
};

TEST_P(Compare, OnlyElementsAttributesAndChildOrderCount)
{
    EXPECT_EQ(dpm::differentDocuments(GetParam().a, GetParam().b), GetParam().different);
    // Running each pair both ways catches a comparison that walks the attributes or children of
    // one side only. In the row missing_attribute_against_empty_one, for instance, such a walk
    // over the side without "user" would find nothing wrong.
    EXPECT_EQ(dpm::differentDocuments(GetParam().b, GetParam().a), GetParam().different) << "symmetric";
}

// One database in the layout that createTreeFromDatabasesList writes, with Dialog and Map but
// without Report and without report types. Several rows below compare a differently written
// document with it.
const std::string REWRITTEN = "<databases>\n\t<database alias=\"A\" type=\"MSSQL\" interlisModelPath=\"\" "
                              "connectionString=\"\" user=\"\">\n\t\t<services>\n\t\t\t<service type=\"Dialog\" />\n"
                              "\t\t\t<service type=\"Map\" />\n\t\t</services>\n\t\t<reportTypes />\n\t</database>\n"
                              "</databases>";

// Declaration, comments, processing instructions, quotes, attribute order, white space and text do
// not count. Child order, letter case and a missing against an empty attribute do. The rows with
// Map before Dialog and with the extra port show why documents are compared and not records: a
// record keeps neither service order nor unknown attributes, so both pairs would look equal.
// Escapes are resolved first: "A&amp;&#66;" and "A&amp;B" both give A&B.
INSTANTIATE_TEST_SUITE_P(
    Documents, Compare,
    ::testing::Values(
        CompareCase{"same", REWRITTEN, REWRITTEN, false},
        CompareCase{"other_indentation_and_a_comment",
                    "<?xml version=\"1.0\"?><databases><!-- note --><database user=\"\" connectionString=\"\" "
                    "interlisModelPath=\"\" type='MSSQL' alias=\"A\"><services><service type=\"Dialog\"/>"
                    "<?pi x?>\n   <service type=\"Map\"></service></services><reportTypes>  </reportTypes>"
                    "</database></databases>\n",
                    REWRITTEN, false},
        CompareCase{"text_inside_elements", "<databases>x<database alias=\"A\">y</database></databases>",
                    "<databases><database alias=\"A\"/></databases>", false},
        CompareCase{"map_before_dialog",
                    "<databases><database alias=\"A\" type=\"MSSQL\" interlisModelPath=\"\" connectionString=\"\" "
                    "user=\"\"><services><service type=\"Map\"/><service type=\"Dialog\"/></services><reportTypes/>"
                    "</database></databases>",
                    REWRITTEN, true},
        CompareCase{"unknown_attribute_on_stored_database",
                    "<databases><database alias=\"A\" type=\"MSSQL\" interlisModelPath=\"\" connectionString=\"\" "
                    "user=\"\" port=\"1433\"><services><service type=\"Dialog\"/><service type=\"Map\"/></services>"
                    "<reportTypes/></database></databases>",
                    REWRITTEN, true},
        CompareCase{"missing_attribute_against_empty_one", "<databases><database alias=\"A\"/></databases>",
                    "<databases><database alias=\"A\" user=\"\"/></databases>", true},
        CompareCase{"value_differs", "<databases><database alias=\"A\"/></databases>",
                    "<databases><database alias=\"a\"/></databases>", true},
        CompareCase{"escaped_value_equals_plain", "<databases><database alias=\"A&amp;&#66;\"/></databases>",
                    "<databases><database alias='A&amp;B'/></databases>", false},
        CompareCase{"extra_child", "<databases><database/><database/></databases>",
                    "<databases><database/></databases>", true},
        CompareCase{"deep_child_differs",
                    "<databases><database><reportTypes><reportType alias=\"x\"/>"
                    "</reportTypes></database></databases>",
                    "<databases><database><reportTypes><reportType alias=\"y\"/></reportTypes></database></databases>",
                    true},
        CompareCase{"root_tag", "<databases/>", "<database/>", true},
        CompareCase{"empty_text_is_the_empty_list", "", "<databases>\n</databases>", false},
        CompareCase{"blank_text_against_a_list", " \n", REWRITTEN, true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CompareFailures, MalformedTextRaises)
{
    // A text that cannot be parsed raises and is not reported as "different", so a caller cannot
    // mistake a broken list for an edited one.
    EXPECT_THROW(dpm::differentDocuments("<databases>", "<databases/>"), platform::FileError);
}

// ---- hasChanged ------------------------------------------------------------------------------------------------

TEST_F(DatabaseListTest, HasChangedComparesTheWorkingCopyWithTheStoredList)
{
    // This differs from the editor's form in its comment, attribute order and indentation, but not
    // in its content. Dialog stands before Map on purpose: the writer uses that order, and since
    // child order counts, the opposite order would make the rewrite below look like a change.
    const std::string stored = "<databases>\n  <!-- as typed by hand -->\n  <database user=\"\" alias=\"A\" "
                               "type=\"MSSQL\" interlisModelPath=\"\" connectionString=\"\">\n    <services>"
                               "<service type=\"Dialog\"/><service type=\"Map\"/></services>\n    <reportTypes/>\n"
                               "  </database>\n</databases>\n";
    writeFile("configurations.xml", configurationWith(stored));
    dpm::writeToDatabasesConfigurations(WORKING_COPY, stored);
    EXPECT_FALSE(dpm::hasChanged(CONFIG, WORKING_COPY));

    // Reading into records and writing back drops the comment and reorders the attributes, so the
    // file's text changes while the answer must stay false.
    dpm::updateDatabasesConfigurationsFile(WORKING_COPY, dpm::readDatabasesList(WORKING_COPY));
    EXPECT_FALSE(dpm::hasChanged(CONFIG, WORKING_COPY)) << "rewriting in the editor's form changes nothing";

    // The check must stop the test on failure, because the next expectation means something only
    // if the edit took place. Even a report type with empty values counts as a change, since it
    // adds a child element.
    ASSERT_EQ(dpm::addReportType(WORKING_COPY, "A"), dpm::EditResult::Done);
    EXPECT_TRUE(dpm::hasChanged(CONFIG, WORKING_COPY));

    // What saving stores: the working copy's text as the parameter's text; values with special characters included.
    dpm::updateDatabasesConfigurationsFile(WORKING_COPY, goldenList());
    EXPECT_TRUE(dpm::hasChanged(CONFIG, WORKING_COPY));
    // The list is escaped twice on this path: an ampersand in a connection string is "&amp;" in
    // the working copy and "&amp;amp;" in the configuration. Parsing the configuration removes one
    // layer and parsing the list removes the other, so the golden list must compare as equal.
    writeFile("configurations.xml", configurationWith(dpm::writeFromDatabasesConfigurations(appFolder())));
    EXPECT_FALSE(dpm::hasChanged(CONFIG, WORKING_COPY));
}

TEST_F(DatabaseListTest, HasChangedFindsTheFirstStoredListAtAnyDepth)
{
    const std::string wanted = "<databases><database alias=\"wanted\"/></databases>";
    const std::string other = "<databases><database alias=\"other\"/></databases>";
    // The two names are set apart from each other, so a decoy can have the right paragraph with
    // the wrong parameter, or the reverse.
    auto paragraph = [](const char* p_name, const char* parameter_name, const std::string& list) {
        return std::string("<p name=\"") + p_name + "\"><parameter name=\"" + parameter_name + "\">" +
               xmlEscaped(list) + "</parameter></p>";
    };
    // Lists in the wrong places come first; the right one stands three levels below the root.
    writeFile("configurations.xml",
              "<root><parameter name=\"Databases\">" + xmlEscaped(other) + "</parameter><parameters><priority>" +
                  paragraph("Other", "Databases", other) + paragraph("Databases", "Other", other) +
                  "</priority></parameters><group><sub><parameters><priority name=\"x\">" +
                  paragraph("Databases", "Databases", wanted) + paragraph("Databases", "Databases", other) +
                  "</priority></parameters></sub></group></root>");
    // The search must pass over a parameter directly below the root, a wrong paragraph name and a
    // wrong parameter name, and then stop at the first full match. A further full match holding
    // the other list follows it, so taking the last one would fail here as well.
    dpm::writeToDatabasesConfigurations(WORKING_COPY, wanted);
    EXPECT_FALSE(dpm::hasChanged(CONFIG, WORKING_COPY));
    // With the other list in the working copy the answer turns to true, although that list occurs
    // four times in the configuration. Only the first full match counts.
    dpm::writeToDatabasesConfigurations(WORKING_COPY, other);
    EXPECT_TRUE(dpm::hasChanged(CONFIG, WORKING_COPY));
}

TEST_F(DatabaseListTest, HasChangedRaisesWithoutAStoredList)
{
    // The working copy is well formed, so each error below can come only from the configuration.
    dpm::writeToDatabasesConfigurations(WORKING_COPY, "<databases/>");
    struct Case
    {
        const char* name;
        std::string configuration;
    };
    // The rows cover a list that is not found, a file that cannot be parsed and a list text that
    // cannot be parsed. A "parameters" element counts only below the root, so the row where it is
    // the root itself finds nothing. In the last row the entity is declared but not used, so the
    // declaration alone is enough for refusal.
    const std::vector<Case> cases = {
        {"no_parameter", "<configurations><parameters><priority><p name=\"Databases\"><parameter name=\"Other\"/>"
                         "</p></priority></parameters></configurations>"},
        {"parameters_is_the_root", "<parameters><priority><p name=\"Databases\"><parameter name=\"Databases\">"
                                   "&lt;databases/&gt;</parameter></p></priority></parameters>"},
        {"malformed_text", configurationWith("<databases>")},
        {"malformed_file", "<configurations>"},
        {"entity_in_text", configurationWith("<!DOCTYPE d [<!ENTITY a \"A\">]><databases/>")},
    };
    for (const auto& c : cases) {
        writeFile("configurations.xml", c.configuration);
        try {
            dpm::hasChanged(CONFIG, WORKING_COPY);
            ADD_FAILURE() << c.name << " did not raise";
        } catch (const platform::FileError& e) {
            // The message has to name the configuration even where the file itself is well formed
            // and the fault lies in the list text inside it.
            EXPECT_NE(std::string(e.what()).find("configurations.xml"), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
    std::filesystem::remove("configurations.xml");
    EXPECT_THROW(dpm::hasChanged(CONFIG, WORKING_COPY), platform::FileError);
    // With both files in place and equal, the call succeeds. The errors before and after it are
    // therefore due to the one file that is missing at the time.
    writeFile("configurations.xml", configurationWith("<databases/>"));
    EXPECT_FALSE(dpm::hasChanged(CONFIG, WORKING_COPY));
    std::filesystem::remove(WORKING_COPY);
    EXPECT_THROW(dpm::hasChanged(CONFIG, WORKING_COPY), platform::FileError);
}

// ---- structural edits ------------------------------------------------------------------------------------------

// A hand-written working copy: repeated alias "A", a database without an alias, one without services and report
// types, a comment and uneven indentation.
const std::string EDIT_BASE =
    "<databases>\n"
    "  <!-- hand-written -->\n"
    "  <database alias=\"A\" type=\"MSSQL\" interlisModelPath=\"\" connectionString=\"c1\" user=\"u\">\n"
    "    <services><service type=\"Dialog\"/></services>\n"
    "    <reportTypes><reportType alias=\"r1\" prefix=\"p1\"/><reportType alias=\"r2\" prefix=\"p2\"/>"
    "<reportType alias=\"r1\" prefix=\"p3\"/></reportTypes>\n"
    "  </database>\n"
    "  <database alias=\"B\" type=\"PostGIS\"/>\n"
    "  <database alias=\"A\" type=\"PostGIS\"><services/><reportTypes><reportType alias=\"r3\" prefix=\"\"/>"
    "</reportTypes></database>\n"
    "  <database type=\"MSSQL\"><services/><reportTypes><reportType prefix=\"x\"/><reportType alias=\"\" "
    "prefix=\"y\"/></reportTypes></database>\n"
    "  <database alias=\"\"/>\n"
    "</databases>\n";

// clang-format off
DatabasesList editBase()
{
    // The same list as EDIT_BASE in record form; the two must be changed together, and the edit
    // tests check this before relying on it. Positions matter to the table below: "A" stands at 0
    // and 2, "B" at 1, the database without an alias at 3 and the one with an empty alias at 4. A
    // missing services element and an empty one read alike, as all flags false.
    return {
        {"A", "MSSQL", "", "c1", "u", true, false, false, {{"r1", "p1"}, {"r2", "p2"}, {"r1", "p3"}}},
        {"B", "PostGIS", std::nullopt, std::nullopt, std::nullopt, false, false, false, {}},
        {"A", "PostGIS", std::nullopt, std::nullopt, std::nullopt, false, false, false, {{"r3", ""}}},
        {std::nullopt, "MSSQL", std::nullopt, std::nullopt, std::nullopt, false, false, false,
         {{std::nullopt, "x"}, {"", "y"}}},
        {"", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, false, false, {}},
    };
}
// clang-format on

// An edit written once for both of its forms: on the working copy (given its path) and on a list in memory.
struct EditCase
{
    // Becomes the name of the generated tests, so it must be unique and limited to letters, digits
    // and underscores.
    const char* name;
    std::function<dpm::EditResult(const std::string&)> on_working_copy;
    std::function<dpm::EditResult(DatabasesList&)> on_list;
    dpm::EditResult code;
    // Null in the rows whose code is not Done. Calling an empty std::function throws, so both
    // tests look at the code before they use it.
    std::function<void(DatabasesList&)> change; // what a Done edit does to the list
    friend void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }
};

// The edit is a generic lambda, compiled once for a path and once for a list; overload resolution
// then picks the matching function of the manager. One table row thus covers both forms, and they
// cannot drift apart unnoticed. The captures are copies because the returned case outlives this
// call.
template <class Edit>
EditCase editCase(const char* name, Edit edit, dpm::EditResult code, std::function<void(DatabasesList&)> change)
{
    return {name, [edit](const std::string& path) { return edit(path); },
            [edit](DatabasesList& list) { return edit(list); }, code, std::move(change)};
}

// AppFolderTest already is a GoogleTest fixture, so the parameter comes from WithParamInterface.
// TestWithParam would bring in the fixture base class a second time.
class Edits : public AppFolderTest, public ::testing::WithParamInterface<EditCase>
{
};

TEST_P(Edits, ReturnCodeAndResult)
{
    writeFile(WORKING_COPY, EDIT_BASE);
    // Stops the test if the text and the record form of the base list no longer agree, since every
    // expectation below is built from the record form.
    ASSERT_EQ(dpm::readDatabasesList(WORKING_COPY), editBase());
    EXPECT_EQ(GetParam().on_working_copy(WORKING_COPY), GetParam().code);
    if (GetParam().code != dpm::EditResult::Done) {
        // Compares the raw text, so even a harmless rewrite would be noticed: it would drop the
        // comment and change the indentation.
        EXPECT_EQ(readFile(WORKING_COPY), EDIT_BASE) << "nothing is written unless the edit is Done";
        return;
    }
    DatabasesList expected = editBase();
    // The expected list is made by plain vector operations and not by the manager's own in-memory
    // edit, so a fault shared by both forms would still show.
    GetParam().change(expected);
    EXPECT_EQ(dpm::readDatabasesList(WORKING_COPY), expected);
    EXPECT_EQ(readFile(WORKING_COPY), line_ends::toLineEnds(dpm::createTreeFromDatabasesList(expected)))
        << "rewritten whole in the written form, the comment dropped";
}

// The editor's form: the same code and the same list, and no file read or written.
TEST_P(Edits, InMemoryTheSameWithoutTouchingTheWorkingCopy)
{
    writeFile(WORKING_COPY, EDIT_BASE);
    DatabasesList list = editBase();
    EXPECT_EQ(GetParam().on_list(list), GetParam().code);
    DatabasesList expected = editBase();
    if (GetParam().code == dpm::EditResult::Done) GetParam().change(expected);
    EXPECT_EQ(list, expected) << "an edit that is not Done changes nothing";
    // The file still has its hand-written comment and layout, which any rewrite in the editor's
    // form would have removed.
    EXPECT_EQ(readFile(WORKING_COPY), EDIT_BASE);
}

// Stands for an attribute that is not there. As a search value it matches a database or report
// type without an alias, while "" matches one whose alias is present but empty.
const std::optional<std::string> NONE = std::nullopt;
constexpr dpm::EditResult DONE = dpm::EditResult::Done;
constexpr dpm::EditResult NO_DATABASE = dpm::EditResult::NoSuchDatabase;
constexpr dpm::EditResult NO_REPORT_TYPE = dpm::EditResult::NoSuchReportType;

// Iterator arithmetic is signed, hence the cast from the unsigned position. The position must be
// inside the list, as nothing is checked here.
void removeAt(DatabasesList& list, std::size_t i)
{
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
}

// The first index picks the database, the second the report type within it; both must be in range.
void eraseReportType(DatabasesList& list, std::size_t i, std::size_t j)
{
    list[i].reportTypes.erase(list[i].reportTypes.begin() + static_cast<std::ptrdiff_t>(j));
}

// Edits by alias look at the first database with that alias only. Removing "r3" from "A" therefore
// gives NoSuchReportType: database 0 has r1, r2 and r1, and the r3 of database 2 is not
// considered. Edits by position reach such a later one. Positions run from 0 to 4 for databases
// and 0 to 2 for the report types of database 0, so 5 and 3 are the first values out of range. The
// database is looked up before the report type, which decides the code when both could fail.
INSTANTIATE_TEST_SUITE_P(
    WorkingCopy, Edits,
    ::testing::Values(
        editCase(
            "remove_database_first_of_repeated_alias", [](auto& edited) { return dpm::removeDatabase(edited, "A"); },
            DONE, [](auto& l) { removeAt(l, 0); }),
        editCase(
            "remove_database_absent_alias_matches_lacking_attribute",
            [](auto& edited) { return dpm::removeDatabase(edited, NONE); }, DONE, [](auto& l) { removeAt(l, 3); }),
        editCase(
            "remove_database_empty_alias", [](auto& edited) { return dpm::removeDatabase(edited, ""); }, DONE,
            [](auto& l) { removeAt(l, 4); }),
        editCase(
            "remove_database_unknown", [](auto& edited) { return dpm::removeDatabase(edited, "a"); }, NO_DATABASE,
            nullptr),
        editCase(
            "add_report_type", [](auto& edited) { return dpm::addReportType(edited, "A"); }, DONE,
            [](auto& l) {
                l[0].reportTypes.push_back({"", ""});
            }),
        editCase(
            "add_report_type_creates_report_types", [](auto& edited) { return dpm::addReportType(edited, "B"); }, DONE,
            [](auto& l) {
                // Database "B" has no reportTypes element in the file, so this row also shows that
                // the edit creates one.
                l[1].reportTypes.push_back({"", ""});
            }),
        editCase(
            "add_report_type_unknown", [](auto& edited) { return dpm::addReportType(edited, "C"); }, NO_DATABASE,
            nullptr),
        editCase(
            "remove_report_type_first_match", [](auto& edited) { return dpm::removeReportType(edited, "A", "r1"); },
            DONE, [](auto& l) { eraseReportType(l, 0, 0); }),
        editCase(
            "remove_report_type_absent_alias", [](auto& edited) { return dpm::removeReportType(edited, NONE, NONE); },
            DONE, [](auto& l) { eraseReportType(l, 3, 0); }),
        editCase(
            "remove_report_type_empty_alias", [](auto& edited) { return dpm::removeReportType(edited, NONE, ""); },
            DONE, [](auto& l) { eraseReportType(l, 3, 1); }),
        editCase(
            "remove_report_type_unknown_alias", [](auto& edited) { return dpm::removeReportType(edited, "A", "r9"); },
            NO_REPORT_TYPE, nullptr),
        editCase(
            "remove_report_type_only_in_later_same_alias",
            [](auto& edited) { return dpm::removeReportType(edited, "A", "r3"); }, NO_REPORT_TYPE, nullptr),
        editCase(
            "remove_report_type_without_report_types",
            [](auto& edited) { return dpm::removeReportType(edited, "B", NONE); }, NO_REPORT_TYPE, nullptr),
        editCase(
            "remove_report_type_unknown_database",
            [](auto& edited) { return dpm::removeReportType(edited, "Z", "r1"); }, NO_DATABASE, nullptr),
        editCase(
            "remove_database_at_second_of_repeated_alias",
            [](auto& edited) { return dpm::removeDatabaseAt(edited, 2); }, DONE, [](auto& l) { removeAt(l, 2); }),
        editCase(
            "remove_database_at_last", [](auto& edited) { return dpm::removeDatabaseAt(edited, 4); }, DONE,
            [](auto& l) { removeAt(l, 4); }),
        editCase(
            "remove_database_at_out_of_range", [](auto& edited) { return dpm::removeDatabaseAt(edited, 5); },
            NO_DATABASE, nullptr),
        editCase(
            "add_report_type_at", [](auto& edited) { return dpm::addReportTypeAt(edited, 2); }, DONE,
            [](auto& l) {
                // Position 2 is the second database called "A", which addReportType cannot reach
                // by alias.
                l[2].reportTypes.push_back({"", ""});
            }),
        editCase(
            "add_report_type_at_out_of_range", [](auto& edited) { return dpm::addReportTypeAt(edited, 99); },
            NO_DATABASE, nullptr),
        editCase(
            "remove_report_type_at", [](auto& edited) { return dpm::removeReportTypeAt(edited, 0, 2); }, DONE,
            [](auto& l) { eraseReportType(l, 0, 2); }),
        editCase(
            "remove_report_type_at_report_type_out_of_range",
            [](auto& edited) { return dpm::removeReportTypeAt(edited, 0, 3); }, NO_REPORT_TYPE, nullptr),
        editCase(
            "remove_report_type_at_without_report_types",
            [](auto& edited) { return dpm::removeReportTypeAt(edited, 1, 0); }, NO_REPORT_TYPE, nullptr),
        editCase(
            "remove_report_type_at_database_out_of_range",
            [](auto& edited) { return dpm::removeReportTypeAt(edited, 5, 0); }, NO_DATABASE, nullptr),
        editCase(
            "add_database",
            [](auto& edited) {
                // The call is used as a statement and the lambda gives the code itself, so that
                // adding a database fits the same table as the edits that can fail.
                dpm::addDatabase(edited);
                return dpm::EditResult::Done;
            },
            dpm::EditResult::Done, [](auto& l) { l.push_back(newDatabase()); })),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(DatabaseListTest, AddDatabaseTwiceGivesTwoNewDatabases)
{
    dpm::writeToDatabasesConfigurations(WORKING_COPY, "<databases/>");
    dpm::addDatabase(WORKING_COPY);
    dpm::addDatabase(WORKING_COPY);
    // Nothing renames the second database: equal aliases may stand side by side. The parentheses
    // around the expected list keep its commas from being taken as separators of macro arguments.
    EXPECT_EQ(dpm::readDatabasesList(WORKING_COPY), (DatabasesList{newDatabase(), newDatabase()}));
    // Spells out the written form of newDatabase(): services in the order Dialog, Report, Map, and
    // the empty alias and prefix written as empty attributes, not left out.
    const std::string one = "\t<database alias=\"New Database\" type=\"MSSQL\" interlisModelPath=\"\" "
                            "connectionString=\"\" user=\"\">\n\t\t<services>\n\t\t\t<service type=\"Dialog\" />\n"
                            "\t\t\t<service type=\"Report\" />\n\t\t\t<service type=\"Map\" />\n\t\t</services>\n"
                            "\t\t<reportTypes>\n\t\t\t<reportType alias=\"\" prefix=\"\" />\n\t\t</reportTypes>\n"
                            "\t</database>\n";
    EXPECT_EQ(readFile(WORKING_COPY), line_ends::toLineEnds("<databases>\n" + one + one + "</databases>"));
}

TEST_F(DatabaseListTest, DocumentsOutsideTheRulesReadSafelyAndRewriteInTheEditorsForm)
{
    // No services or report types, an unknown service type, an unknown attribute and element, a service without type.
    writeFile(WORKING_COPY, "<databases><database alias=\"A\" port=\"1433\"><extra/><services><service type=\"Print\"/>"
                            "<service/><service type=\"Map\"/><service type=\"map\"/></services></database>"
                            "<database alias=\"B\"><reportTypes><reportType alias=\"r\"/></reportTypes></database>"
                            "<other alias=\"C\"/></databases>");
    const DatabasesList read = dpm::readDatabasesList(WORKING_COPY);
    // Only the service spelled exactly "Map" sets a flag; "Print", "map" and the one without a
    // type are passed over. The element "other" is no database, so two records remain. The report
    // type "r" has no prefix attribute and keeps that as nullopt.
    EXPECT_EQ(read, (DatabasesList{{"A", NONE, NONE, NONE, NONE, false, false, true, {}},
                                   {"B", NONE, NONE, NONE, NONE, false, false, false, {{"r", NONE}}}}));

    // An edit writes the whole list from its records, so what a record cannot hold disappears: the
    // port, the extra element, the unknown services and the "other" element. Absent attributes
    // stay absent, while the services and reportTypes elements are written even for a database
    // that had none.
    ASSERT_EQ(dpm::addReportType(WORKING_COPY, "A"), dpm::EditResult::Done);
    EXPECT_EQ(
        readFile(WORKING_COPY),
        line_ends::toLineEnds("<databases>\n\t<database alias=\"A\">\n\t\t<services>\n\t\t\t<service type=\"Map\" />"
                              "\n\t\t</services>\n\t\t<reportTypes>\n\t\t\t<reportType alias=\"\" prefix=\"\" />\n"
                              "\t\t</reportTypes>\n\t</database>\n\t<database alias=\"B\">\n\t\t<services />\n"
                              "\t\t<reportTypes>\n\t\t\t<reportType alias=\"r\" />\n\t\t</reportTypes>\n"
                              "\t</database>\n</databases>"));

    // Any root holds the list; an empty list reads as none.
    EXPECT_EQ(dpm::parseDatabasesList("<list><database alias=\"x\"/></list>").size(), 1U);
    EXPECT_TRUE(dpm::parseDatabasesList("<databases/>").empty());
}

// The editor sets what was typed by position; a value that XML cannot hold is refused, changing nothing, so the list
// can always be written.
TEST(SetValues, ByPositionAndOnlyWhatXmlCanHold)
{
    using dpm::DatabaseField;
    using dpm::ReportTypeField;
    DatabasesList list = editBase();
    // The user of database 1 was absent, so setting it also creates the attribute. The next call
    // turns an absent alias into an empty one, which is a change of its own and not the same
    // value.
    EXPECT_EQ(dpm::setField(list, 1, DatabaseField::User, "u2"), DONE);
    EXPECT_EQ(dpm::setField(list, 3, DatabaseField::Alias, ""), DONE);
    EXPECT_EQ(dpm::setReportTypeField(list, 0, 2, ReportTypeField::Prefix, "p9"), DONE);
    // Database 4 had no services at all, so a flag can be switched on without any preparation.
    EXPECT_EQ(dpm::setService(list, 4, dpm::Service::Report, true), DONE);
    EXPECT_EQ(dpm::setService(list, 0, dpm::Service::Dialog, false), DONE);
    DatabasesList expected = editBase();
    expected[1].user = "u2";
    expected[3].alias = "";
    expected[0].reportTypes[2].prefix = "p9";
    expected[4].report = true;
    expected[0].dialog = false;
    EXPECT_EQ(list, expected);

    EXPECT_EQ(dpm::setField(list, 5, DatabaseField::Alias, "x"), NO_DATABASE);
    // Database 1 exists but has no report types, so position 0 is already out of range there. The
    // next line uses the same report type with database 5, and the missing database decides the
    // code.
    EXPECT_EQ(dpm::setReportTypeField(list, 1, 0, ReportTypeField::Alias, "x"), NO_REPORT_TYPE);
    EXPECT_EQ(dpm::setReportTypeField(list, 5, 0, ReportTypeField::Alias, "x"), NO_DATABASE);
    EXPECT_EQ(dpm::setService(list, 5, dpm::Service::Map, true), NO_DATABASE);
    EXPECT_EQ(list, expected);

    // Positions are passed counted from zero and named counted from one: database 0 with report
    // type 1 is reported as "report type 2 of database 1". A bad value raises, unlike a bad
    // position, which gives a return code.
    const std::vector<std::pair<std::function<void()>, std::string>> refused = {
        {[&] { (void)dpm::setField(list, 1, DatabaseField::InterlisModelPath, "bell\x07"); },
         "the value of \"Interlis Model Path\" of database 2 holds"},
        {[&] { (void)dpm::setReportTypeField(list, 0, 1, ReportTypeField::Prefix, "broken \xFF utf-8"); },
         "the value of \"Prefix\" of report type 2 of database 1 holds"},
    };
    for (const auto& [set, named] : refused) {
        try {
            set();
            ADD_FAILURE() << "no error for " << named;
        } catch (const platform::FileError& e) {
            EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
        }
    }
    // Still the list from before the refused calls, so the value is checked before it is stored
    // and not put back afterwards by the caller.
    EXPECT_EQ(list, expected);
}

} // namespace
