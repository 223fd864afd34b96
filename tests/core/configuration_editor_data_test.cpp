// Tests of what the configurations editor reads from and writes to configurations.xml.
#include "app_folder_fixture.h"

#include "configuration_editor_data.h"
#include "database_parameter_manager.h"
#include "installer_utils.h"
#include "line_ends.h"
#include "owner_only.h"
#include "platform_files.h"
#include "xml_text.h"

namespace ced = configuration_editor_data;

namespace {

// Reads configurations.xml as priorities and as a flat list, turns box texts into stored values,
// saves them and asks whether anything is unsaved. Most tests write the document that
// configuration() builds into the test's own folder, call these functions and read the file back,
// parsed or as raw text. LIST_A is the stored database list unless a test passes another. File
// permissions, refused values and broken lists have tests of their own.
const std::string LIST_A = "<databases>\n\t<database alias=\"A\" type=\"MSSQL\" interlisModelPath=\"\" "
                           "connectionString=\"\" user=\"\">\n\t\t<services>\n\t\t\t<service type=\"Dialog\" />\n"
                           "\t\t</services>\n\t\t<reportTypes />\n\t</database>\n</databases>";

// A document with two groups, a paragraph holding only "Databases", an element without text and one emptied by an
// earlier save (a single line feed).
std::string configuration(const std::string& databases_text = LIST_A)
{
    // The list goes in as escaped text, so it is the value of a parameter and not a set of child
    // elements. The parameters come in the order App URL, No text, Databases, Emptied, Tabbed;
    // tests below index 0 to 4 by it.
    return "<configurations>\n\t<folderpaths>\n\t\t<folderpath name=\"folderpath for export\">C:/x</folderpath>\n"
           "\t</folderpaths>\n\t<parameters>\n\t\t<priority name=\"Required\">\n\t\t\t<p name=\"URLs\">\n"
           "\t\t\t\t<parameter name=\"App URL\">https://a</parameter>\n"
           "\t\t\t\t<parameter name=\"No text\"/>\n"
           "\t\t\t</p>\n\t\t\t<p name=\"Databases\">\n\t\t\t\t<parameter name=\"Databases\">" +
           xmlEscaped(databases_text) +
           "</parameter>\n\t\t\t</p>\n\t\t</priority>\n\t\t<priority name=\"Optional\">\n\t\t\t<p name=\"Misc\">\n"
           "\t\t\t\t<parameter name=\"Emptied\">\n</parameter>\n"
           "\t\t\t\t<parameter name=\"Tabbed\">\tx</parameter>\n"
           "\t\t\t</p>\n\t\t</priority>\n\t</parameters>\n</configurations>";
}

// LIST_A as typed by hand: other attribute order, other indentation, a comment.
const std::string LIST_A_COMMENTED = "<databases><!-- main --><database user=\"\" connectionString=\"\" alias=\"A\" "
                                     "type=\"MSSQL\" interlisModelPath=\"\"><services><service type=\"Dialog\"/>"
                                     "</services><reportTypes/></database></databases>";

class EditorDataTest : public AppFolderTest
{
};

// An element without text reads as nullopt, while one that holds a single line feed reads as "\n",
// so the two kinds of empty value stay apart.
TEST_F(EditorDataTest, HeadingTreeKeepsOrderAndTellsElementsWithoutText)
{
    writeFile("configurations.xml", configuration());
    const std::vector<ced::Priority> expected{
        {"Required",
         {{"URLs", {{"App URL", "https://a"}, {"No text", std::nullopt}}}, {"Databases", {{"Databases", LIST_A}}}}},
        {"Optional", {{"Misc", {{"Emptied", "\n"}, {"Tabbed", "\tx"}}}}}};
    EXPECT_EQ(ced::readHeadingTree("configurations.xml"), expected);

    const std::vector<ced::ParameterValue> flat{{"App URL", "https://a"},
                                                {"No text", std::nullopt},
                                                {"Databases", LIST_A},
                                                {"Emptied", "\n"},
                                                {"Tabbed", "\tx"}};
    EXPECT_EQ(ced::readParameters("configurations.xml"), flat);
}

TEST_F(EditorDataTest, ReadingMissingOrMalformedFilesRaises)
{
    EXPECT_THROW(ced::readHeadingTree("configurations.xml"), platform::FileError);
    writeFile("upload.xml", "<configurations><parameters>");
    EXPECT_THROW(ced::readParameters("upload.xml"), platform::FileError);
}

struct BoxCase
{
    const char* name;
    std::string box_text;
    std::string stored;
};

class StoredValue : public ::testing::TestWithParam<BoxCase>
{
};

// Only blanks at the two ends go: "a\n b " loses its last blank but keeps the one after the line
// feed, and "\tvalue " keeps its tab. Four blanks trim to nothing, which is stored as "\n".
TEST_P(StoredValue, BlanksTrimmedTabsAndLineFeedsKeptEmptyBecomesLineFeed)
{
    EXPECT_EQ(ced::storedValueOfBox(GetParam().box_text), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Boxes, StoredValue,
                         ::testing::Values(BoxCase{"two_blanks_around", "  value  ", "value"},
                                           BoxCase{"leading_tab_kept", "\tvalue ", "\tvalue"},
                                           BoxCase{"inner_line_feed_kept", "a\n b ", "a\n b"},
                                           BoxCase{"empty", "", "\n"}, BoxCase{"only_blanks", "    ", "\n"},
                                           BoxCase{"line_feed_kept", "\n", "\n"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(EditorDataTest, SaveWritesBoxesAndTheListAndRewritesIndented)
{
    writeFile("configurations.xml", configuration());
    const std::string list_b = "<databases />";
    ced::saveParameterValues("configurations.xml",
                             {{"App URL", "  https://b  "}, {"No text", "   "}, {"Tabbed", "\ty"}}, list_b);

    const auto values = ced::readParameters("configurations.xml");
    // Stops the test on a wrong count, because the lines below index the vector without a bounds
    // check.
    ASSERT_EQ(values.size(), 5U);
    EXPECT_EQ(values[0], (ced::ParameterValue{"App URL", "https://b"}));
    // storedValueOfBox would turn three blanks into "\n"; the value stays nullopt because blank
    // text and no text compare as equal.
    EXPECT_EQ(values[1], (ced::ParameterValue{"No text", std::nullopt})) << "blanks in an empty box are no change";
    EXPECT_EQ(values[2], (ced::ParameterValue{"Databases", list_b}));
    EXPECT_EQ(values[3], (ced::ParameterValue{"Emptied", "\n"})) << "a parameter without a box stays";
    EXPECT_EQ(values[4], (ced::ParameterValue{"Tabbed", "\ty"}));
    // Line ends are normalised first so that the search text, written with "\n", matches whatever
    // line ends the file was saved with.
    EXPECT_NE(line_ends::normaliseLineEnds(readFile("configurations.xml"))
                  .find("\t<folderpaths>\n\t\t<folderpath name=\"folderpath for export\">"
                        "C:/x</folderpath>\n\t</folderpaths>"),
              std::string::npos);

    // What was just saved counts as no change.
    EXPECT_FALSE(ced::hasUnsavedChanges("configurations.xml",
                                        {{"App URL", "https://b"}, {"No text", ""}, {"Tabbed", "\ty"}}, list_b));
}

// A save that puts a secret into the file in the clear makes it its owner's alone; a reference is no secret.
TEST_F(EditorDataTest, SaveOfASecretMakesTheFileOwnerOnly)
{
#ifndef _WIN32
    const std::string list = "<databases>\n\t<database alias=\"A\" type=\"MSSQL\" interlisModelPath=\"\" "
                             "connectionString=\"Server=s;Password=p\" user=\"\">\n\t\t<services />\n"
                             "\t\t<reportTypes />\n\t</database>\n</databases>";
    struct Save
    {
        const char* what;
        // The password row leaves this empty, so only the list can cause the restriction there.
        std::map<std::string, std::string> boxes;
        std::optional<std::string> databases;
        bool owner_only;
    };
    for (const Save& save : {Save{"plain", {{"App URL", "https://b"}}, std::nullopt, false},
                             Save{"reference", {{"Tabbed", "{secret:env:TARVIK_KEY}"}}, std::nullopt, false},
                             Save{"password in the database list", {}, list, true}}) {
        writeFile("configurations.xml", configuration());
        // Opens the file to group and others before the save. Without this a strict umask could
        // have made it owner-only already, and the rows that expect false would fail.
        std::filesystem::permissions("configurations.xml",
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read | std::filesystem::perms::others_read);
        ced::saveParameterValues("configurations.xml", save.boxes, save.databases);
        // ownerOnlyProblem gives an empty text when the file is its owner's alone, so an empty
        // result has to go with owner_only being true.
        EXPECT_EQ(ownerOnlyProblem("configurations.xml").empty(), save.owner_only) << save.what;
    }
    // The catalogue marks a parameter sensitive that its name does not.
    app_data::Catalogue catalogue;
    catalogue.parameter_data_list.emplace_back("Tabbed", std::map<std::string, std::optional<app_data::VersionEntry>>{},
                                               true);
    writeFile("configurations.xml", configuration());
    ced::saveParameterValues("configurations.xml", {{"Tabbed", "s3cret"}}, std::nullopt, &catalogue);
    EXPECT_EQ(ownerOnlyProblem("configurations.xml"), "");
#endif
}

// A comment inside a value survives a save that does not change that value; the list compares by element.
TEST_F(EditorDataTest, SaveLeavesUnchangedValuesByteForByte)
{
    std::string config = configuration(LIST_A_COMMENTED);
    const std::string commented = "<parameter name=\"App URL\">https://a<!-- checked 2024 --></parameter>";
    // The search text must be exactly what configuration() writes; if that changes, find returns
    // npos and replace throws std::out_of_range.
    config.replace(config.find("<parameter name=\"App URL\">https://a</parameter>"),
                   std::string("<parameter name=\"App URL\">https://a</parameter>").size(), commented);
    writeFile("configurations.xml", config);

    ced::saveParameterValues("configurations.xml",
                             {{"App URL", " https://a\n"}, {"No text", ""}, {"Tabbed", "\tchanged"}}, LIST_A);
    const std::string saved = readFile("configurations.xml");
    EXPECT_NE(saved.find(commented), std::string::npos) << saved;
    EXPECT_NE(saved.find("<parameter name=\"No text\"/>"), std::string::npos) << saved;
    EXPECT_EQ(ced::readParameters("configurations.xml")[2].text, std::optional<std::string>(LIST_A_COMMENTED));
    EXPECT_EQ(ced::readParameters("configurations.xml")[4].text, std::optional<std::string>("\tchanged"));

    // Now both values differ from the stored ones, so both are replaced, including the list that
    // the first save left in its typed form.
    ced::saveParameterValues("configurations.xml", {{"App URL", "https://b"}}, "<databases />");
    const auto values = ced::readParameters("configurations.xml");
    EXPECT_EQ(values[0].text, std::optional<std::string>("https://b"));
    EXPECT_EQ(values[2].text, std::optional<std::string>("<databases />"));
}

TEST_F(EditorDataTest, SaveWithoutAListKeepsTheStoredText)
{
    // Two elements are left open, so this text cannot be parsed as a list. With nullopt for the
    // list, the save must get by without parsing it.
    const std::string broken = "<databases><database alias=\"x\">";
    writeFile("configurations.xml", configuration(broken));
    ced::saveParameterValues("configurations.xml", {{"App URL", "c"}}, std::nullopt);
    EXPECT_EQ(ced::readParameters("configurations.xml")[2].text, broken);
}

// App URL is valid and comes first, yet it must not reach the file either: the save is all or
// nothing.
TEST_F(EditorDataTest, ValueXmlCannotHoldRefusesTheWholeSave)
{
    writeFile("configurations.xml", configuration());
    const std::string before = readFile("configurations.xml");
    try {
        // XML 1.0 has no way to hold the control character U+0007, not even as a character
        // reference.
        ced::saveParameterValues("configurations.xml", {{"App URL", "ok"}, {"Tabbed", "bell\x07"}}, std::nullopt);
        FAIL() << "no error";
    } catch (const platform::FileError& e) {
        EXPECT_NE(std::string(e.what()).find("\"Tabbed\""), std::string::npos) << e.what();
    }
    EXPECT_EQ(readFile("configurations.xml"), before);
}

struct ChangeCase
{
    const char* name;
    std::map<std::string, std::string> boxes;
    std::string databases_text; // the editor's list
    // When false the test passes nullopt in place of databases_text, so a different list goes
    // unnoticed.
    bool compare_databases;
    bool changed;
};

// Takes its parameter through WithParamInterface because EditorDataTest already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class UnsavedChanges : public EditorDataTest, public ::testing::WithParamInterface<ChangeCase>
{
};

TEST_P(UnsavedChanges, ComparesTrimmedTextsAndTheListByElement)
{
    writeFile("configurations.xml", configuration());
    const auto list = GetParam().compare_databases ? std::optional(GetParam().databases_text) : std::nullopt;
    EXPECT_EQ(ced::hasUnsavedChanges("configurations.xml", GetParam().boxes, list), GetParam().changed);
}

// Box texts that match what configuration() stores, with "" for the element without text.
// Databases is absent since the list is passed on its own.
const std::map<std::string, std::string> STORED_BOXES{
    {"App URL", "https://a"}, {"No text", ""}, {"Emptied", "\n"}, {"Tabbed", "\tx"}};

// Works on a copy, so STORED_BOXES stays as it is for the other cases.
std::map<std::string, std::string> with(const std::string& name, const std::string& text)
{
    auto boxes = STORED_BOXES;
    boxes[name] = text;
    return boxes;
}

// Holds the same elements and attribute values as LIST_A, with the attributes in another order, no
// indentation and a comment, so it must compare as equal.
const std::string LIST_A_REINDENTED = "<databases><!-- c --><database user=\"\" connectionString=\"\" alias=\"A\" "
                                      "type=\"MSSQL\" interlisModelPath=\"\"><services><service type=\"Dialog\"/>"
                                      "</services><reportTypes/></database></databases>";

INSTANTIATE_TEST_SUITE_P(
    Closing, UnsavedChanges,
    ::testing::Values(ChangeCase{"nothing", STORED_BOXES, LIST_A, true, false},
                      ChangeCase{"list_in_other_form", STORED_BOXES, LIST_A_REINDENTED, true, false},
                      ChangeCase{"white_space_at_the_ends", with("App URL", " \t https://a\n\n"), LIST_A, true, false},
                      ChangeCase{"typed_into_empty", with("No text", "x"), LIST_A, true, true},
                      ChangeCase{"last_parameter", with("Tabbed", "y"), LIST_A, true, true},
                      ChangeCase{"list_only", STORED_BOXES, "<databases />", true, true},
                      ChangeCase{"list_not_compared", STORED_BOXES, "<databases />", false, false},
                      ChangeCase{"no_box_for_a_parameter", {{"App URL", "https://a"}}, LIST_A, true, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(EditorDataTest, BrokenStoredListCountsAsChangedAndNoListIsNoChange)
{
    // A stored list that cannot be parsed cannot match the editor's, so it is a change and not an
    // error, while a broken list from the editor raises.
    writeFile("configurations.xml", configuration("not a list"));
    EXPECT_TRUE(ced::hasUnsavedChanges("configurations.xml", STORED_BOXES, LIST_A));
    EXPECT_THROW(ced::hasUnsavedChanges("configurations.xml", STORED_BOXES, "<databases>"), platform::FileError)
        << "only the stored list may be broken";

    // This document has no Databases parameter, so there is nothing to compare LIST_A with.
    writeFile("configurations.xml", "<c><parameters><priority name=\"P\"><p name=\"X\"><parameter name=\"Only\">v"
                                    "</parameter></p></priority></parameters></c>");
    EXPECT_FALSE(ced::hasUnsavedChanges("configurations.xml", {{"Only", "v"}}, LIST_A));
}

// An empty stored list (an export from a folder without a database list leaves one) is the list without databases.
TEST_F(EditorDataTest, EmptyStoredListIsTheEmptyList)
{
    writeFile("configurations.xml", configuration(""));
    EXPECT_FALSE(ced::hasUnsavedChanges("configurations.xml", STORED_BOXES, "<databases />"));
    EXPECT_TRUE(ced::hasUnsavedChanges("configurations.xml", STORED_BOXES, LIST_A));
}

} // namespace
