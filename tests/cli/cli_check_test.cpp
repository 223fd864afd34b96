// Tests of the read-only commands through the command line: check against the demo installations (and its agreement
// with the dry run), catalogue check on the shipped catalogue and on a broken one, and catalogue derive.
#include "cli_fixture.h"
#include "diff_apply.h"

#include <nlohmann/json.hpp>

#include <set>

namespace {

// Starts the real command as a separate program and judges it by its exit code, its two output
// streams and snapshots of the folders it must leave alone. The fixture gives each test a fresh
// application folder with its own catalogue and configurations.xml; demo installations are copied
// next to that folder, so tests may edit both. Exit code 0 stands for nothing found, 3 for
// findings and 1 for a command that could not do its work. A check is expected to find no
// differences only after an export has brought the installation's values into configurations.xml.
// The printed table is split back into cells, and the JSON form is held against the text of the
// same command.
const std::filesystem::path DEMO = demoFolder();

// The cells of a table line: the texts between runs of two or more blanks.
std::vector<std::string> cells(const std::string& line)
{
    // An empty cell in the middle leaves no trace, because its blanks merge with the gap around
    // it: "2025.1   Nowhere      note: x" gives three cells, not four. So a column number holds
    // only for rows whose earlier cells are all filled.
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < line.size()) {
        // A single blank does not end a cell, which keeps "Log Folder" in one piece.
        std::size_t gap = line.find("  ", at);
        if (gap == std::string::npos) gap = line.size();
        out.push_back(line.substr(at, gap - at));
        // Skips the whole gap, however wide the column's padding is. After the last cell, or when
        // only padding is left, there is nothing to find and the loop ends without adding an empty
        // cell.
        at = line.find_first_not_of(' ', gap);
        if (at == std::string::npos) break;
    }
    return out;
}

// The rows of the table that a command printed (its header and the lines after it, up to the empty line).
std::vector<std::vector<std::string>> tableRows(const std::string& output)
{
    std::vector<std::vector<std::string>> rows;
    for (std::string line : linesOf(output)) {
        // linesOf leaves the line feed on each line, so an empty line is "\n" here. Stopping at it
        // keeps the summary out of the rows.
        if (line == "\n") break;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        rows.push_back(cells(line));
    }
    return rows;
}

// The line comes with its line feed, so callers add "\n" to a JSON summary before they compare the
// two. Output without lines gives an empty string.
std::string lastLine(const std::string& output)
{
    const std::vector<std::string> lines = linesOf(output);
    return lines.empty() ? "" : lines.back();
}

class CheckCommandTest : public CliTest
{
  protected:
    // A copy of a demo installation below the test's folder.
    std::filesystem::path installation(const std::string& demo) const
    {
        // The copy does not overwrite: a second call for the same demo in one test would throw, as
        // the files are already there.
        const std::filesystem::path copy = base / demo;
        std::filesystem::copy(DEMO / demo, copy, std::filesystem::copy_options::recursive);
        return copy;
    }

    // Runs a command that must change nothing: neither the application folder nor the installation.
    CliResult runReadOnly(const std::vector<std::string>& args, const std::filesystem::path& installation) const
    {
        // The captured stdout.txt and stderr.txt lie in base, outside both folders, so the capture
        // itself does not upset the comparison. A test without an installation passes app for
        // both.
        const auto app_before = snapshot(app);
        const auto installation_before = snapshot(installation);
        CliResult result = run(args);
        EXPECT_EQ(snapshot(app), app_before) << "no log entry, no file written";
        EXPECT_EQ(snapshot(installation), installation_before);
        return result;
    }

    // The files that the check finds changed (from its JSON, which holds the whole values the table may cut), and
    // those of the dry run's diffs, for the same installation.
    void expectCheckAgreesWithDryRun(const std::string& root, const std::string& version)
    {
        // The exit code is left unchecked, since this helper compares only which files are named.
        // Output that is not JSON makes the parse below throw, which fails the test.
        const CliResult checked = runReadOnly({"check", "--root", root, "--version", version, "--all", "--json"}, root);
        // A set, because several places can lie in one file while the dry run names that file once
        // per diff.
        std::set<std::string> check_files;
        const nlohmann::json document = nlohmann::json::parse(checked.out);
        for (const auto& place : document.at("places")) {
            // A pattern with several matches counts as a change only when its first match differs
            // from the configured value; otherwise the dry run is expected to show no diff for it.
            if (place.at("status") == "differs" ||
                (place.at("status") == "multiple-matches" && !place.at("first_same").get<bool>()))
                check_files.insert(root + place.at("file").get<std::string>());
        }
        const CliResult dry_run = runReadOnly({"import", "--dry-run", "--root", root, "--version", version}, root);
        // ASSERT leaves only this helper, not the test that called it, and it needs a function
        // that returns void.
        ASSERT_EQ(dry_run.code, 0) << dry_run.err;
        std::set<std::string> diff_files;
        for (const std::string& line : linesOf(dry_run.out)) {
            // Cuts the four characters of "+++ " and the line feed at the end, five in all: "+++
            // /a/b\n" has 9 characters, and the 4 from position 4 on are "/a/b".
            if (line.rfind("+++ ", 0) == 0) diff_files.insert(line.substr(4, line.size() - 5));
        }
        EXPECT_EQ(check_files, diff_files) << checked.out << dry_run.out;
    }
};

TEST_F(CheckCommandTest, CheckAfterAnExportIsCleanAndFindsAValueChangedByHandAsTheDryRunDoes)
{
    const std::string root = installation("tarvik-2023.4").string();
    const CliResult as_shipped = runReadOnly({"check", "--root", root, "--version", "2023.4"}, root);
    EXPECT_EQ(as_shipped.code, 3);
    expectCheckAgreesWithDryRun(root, "2023.4");

    // Uses run, not runReadOnly, because the export writes into the application folder.
    ASSERT_EQ(run({"export", "--root", root, "--version", "2023.4"}).code, 0);
    const CliResult clean = runReadOnly({"check", "--root", root, "--version", "2023.4"}, root);
    EXPECT_EQ(clean.code, 0) << clean.out << clean.err;
    EXPECT_EQ(clean.err, "");
    EXPECT_EQ(clean.out, "Not in version 2023.4: Allowed Origins, Max Upload Size (MB)\n"
                         "Checked \"" +
                             root +
                             "\" as version 2023.4: 25 places, 25 same, 0 differ; 2 parameters not in "
                             "this version.\n");
    const CliResult all = run({"check", "--all"}); // the export stored root and version, for export only
    EXPECT_EQ(all.code, 1) << "the stored import folder does not exist: " << all.out;
    EXPECT_EQ(all.err, "error: the root folder \"C:/inetpub/Tarvik 2025.1\" does not exist\n");

    const std::filesystem::path web_config = std::filesystem::path(root) / "Tarvik WebAPI" / "web.config";
    std::string text = readFile(web_config);
    const std::size_t at = text.find("E:\\Tarvik\\Logs");
    // Without this stop, a text that is not found would make the replace below throw instead of
    // naming the cause.
    ASSERT_NE(at, std::string::npos);
    // 14 is the length of E:\Tarvik\Logs with single backslashes. The new value continues on a
    // second line, which tests both the matching and the display of a line feed.
    text.replace(at, 14, "E:\\Tarvik\\Logs\n2");
    writeFile(web_config, text);
    const CliResult changed = runReadOnly({"check", "--root", root, "--version", "2023.4", "--all"}, root);
    EXPECT_EQ(changed.code, 3);
    const auto rows = tableRows(changed.out);
    // The header is the first row, then one row per place.
    EXPECT_EQ(rows.size(), 1U + 25U) << "--all lists every place";
    // Values as they are (no doubled backslashes), the line feed shown; the table within 100 columns.
    EXPECT_NE(std::find_if(rows.begin(), rows.end(),
                           [](const std::vector<std::string>& row) {
                               // In the raw string \n is a backslash and an n, the form in which
                               // the table shows the line feed. The JSON test expects a real line
                               // feed for the same value.
                               return row.size() == 5 && row[0] == "Log Folder" && row[2] == "differs" &&
                                      row[3] == R"('E:\Tarvik\Logs')" && row[4] == R"('E:\Tarvik\Logs\n2')";
                           }),
              rows.end())
        << changed.out;
    for (const std::string& line : linesOf(changed.out)) {
        // The summary line holds the root folder, whose length depends on where the tests run, so
        // the width limit leaves it out. The limit is 101 because each line still has its line
        // feed.
        if (line.rfind("Checked ", 0) != 0) {
            EXPECT_LE(line.size(), 101U) << line;
        }
    }
    EXPECT_NE(lastLine(changed.out).find(": 25 places, 24 same, 1 differ; "), std::string::npos) << changed.out;
    expectCheckAgreesWithDryRun(root, "2023.4");
}

// Checks the catalogue first by itself, then one version at a time against the installation of
// that version, where the summary also names the folder.
TEST_F(CheckCommandTest, TheShippedCatalogueIsCleanAndSoundInBothDemoInstallations)
{
    const CliResult whole = runReadOnly({"catalogue", "check"}, app);
    EXPECT_EQ(whole.code, 0) << whole.out;
    EXPECT_EQ(whole.out, "Checked 3 versions, 79 pairs of file and pattern: 0 problems, 0 notes.\n");
    for (const std::string version : {"2023.4", "2025.1"}) {
        const std::string root = installation("tarvik-" + version).string();
        const CliResult result = runReadOnly({"catalogue", "check", "--version", version, "--root", root}, root);
        EXPECT_EQ(result.code, 0) << result.out;
        EXPECT_EQ(result.err, "");
        // Position 0 means that the line begins with this text. The number of pairs that follows
        // is not compared.
        EXPECT_EQ(lastLine(result.out).find("Checked 1 version, "), 0U) << result.out;
        EXPECT_NE(result.out.find("in \"" + root + "\": 0 problems, 0 notes.\n"), std::string::npos) << result.out;
    }
}

TEST_F(CheckCommandTest, CatalogueCheckPrintsOneLinePerProblemAndExitsThree)
{
    // Replaces the shipped catalogue that SetUp copied. The path lacks its leading "/" (a
    // problem), and "Nowhere" is both unknown to configurations.xml (a problem) and without files
    // (a note): 2 problems, 1 note and 1 pair.
    writeFile(app / "app_data.xml", "<app_data><version name=\"2025.1\"><parameter name=\"API Base URL\"><file>"
                                    "<filepath>Tarvik/x.json</filepath><regex_pattern>(a)(b)(c)</regex_pattern>"
                                    "</file></parameter><parameter name=\"Nowhere\"/></version></app_data>");
    const CliResult result = runReadOnly({"catalogue", "check", "--version", "2025.1"}, app);
    EXPECT_EQ(result.code, 3);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "VERSION  PARAMETER     FILE           FINDING\n"
              "2025.1   API Base URL  Tarvik/x.json  the path does not begin with \"/\" (it is appended to the root "
              "folder as it is)\n"
              "2025.1   Nowhere                      configurations.xml has no parameter of this name; the program "
              "ignores it\n"
              "2025.1   Nowhere                      note: no file elements: export finds no value in this version\n"
              "\n"
              "Checked 1 version, 1 pair of file and pattern: 2 problems, 1 note.\n");
}

TEST_F(CheckCommandTest, JsonHoldsTheSummaryCountsAndRowsOfTheText)
{
    const std::string root = installation("tarvik-2023.4").string();
    ASSERT_EQ(run({"export", "--root", root, "--version", "2023.4"}).code, 0);
    const std::filesystem::path web_config = std::filesystem::path(root) / "Tarvik WebAPI" / "web.config";
    std::string text = readFile(web_config);
    text.replace(text.find("E:\\Tarvik\\Logs"), 14, "E:\\Tarvik\\Logs\n2");
    writeFile(web_config, text);
    // The text and the JSON run share these arguments, so their summaries must be the same
    // sentence.
    const std::vector<std::string> args{"check", "--root", root, "--version", "2023.4"};
    const CliResult as_text = run(args);

    std::vector<std::string> json_args = args;
    json_args.emplace_back("--json");
    const CliResult result = runReadOnly(json_args, root);
    EXPECT_EQ(result.code, 3);
    const nlohmann::json document = nlohmann::json::parse(result.out);
    EXPECT_EQ(document.at("format"), 2);
    EXPECT_EQ(document.at("command"), "check");
    EXPECT_EQ(document.at("summary").get<std::string>() + "\n", lastLine(as_text.out));
    EXPECT_EQ(document.at("clean"), false);
    // 24 and 1 make up the 25 places of this version; the counts cover them all, although only the
    // one that differs is listed below.
    EXPECT_EQ(document.at("counts").at("same"), 24);
    EXPECT_EQ(document.at("counts").at("differs"), 1);
    EXPECT_EQ(document.at("not_in_this_version"), nlohmann::json({"Allowed Origins", "Max Upload Size (MB)"}));
    // Stops the test on an empty list, where front() below would be undefined behaviour.
    ASSERT_EQ(document.at("places").size(), 1U) << "the places that are not the same, as in the text";
    const auto& place = document.at("places").front();
    EXPECT_EQ(place.at("parameter"), "Log Folder");
    EXPECT_EQ(place.at("file"), "/Tarvik WebAPI/web.config");
    EXPECT_EQ(place.at("status"), "differs");
    EXPECT_EQ(place.at("configured"), "E:\\Tarvik\\Logs");
    EXPECT_EQ(place.at("installed"), "E:\\Tarvik\\Logs\n2");

    json_args.emplace_back("--all");
    // With --all the places that are the same are listed too, 24 of them besides the changed one.
    EXPECT_EQ(nlohmann::json::parse(run(json_args).out).at("places").size(), 25U);
}

TEST_F(CheckCommandTest, CatalogueCheckJsonListsEveryFindingOfTheText)
{
    writeFile(app / "app_data.xml", "<app_data><version name=\"2025.1\"><parameter name=\"API Base URL\"><file>"
                                    "<filepath>Tarvik/x.json</filepath><regex_pattern>(a)(b)(c)</regex_pattern>"
                                    "</file></parameter><parameter name=\"Nowhere\"/></version></app_data>");
    const CliResult as_text = run({"catalogue", "check"});
    const CliResult result = runReadOnly({"catalogue", "check", "--json"}, app);
    EXPECT_EQ(result.code, 3);
    const nlohmann::json document = nlohmann::json::parse(result.out);
    EXPECT_EQ(document.at("command"), "catalogue check");
    EXPECT_EQ(document.at("summary").get<std::string>() + "\n", lastLine(as_text.out));
    // No --version was given, so the whole catalogue is checked and the document names no version.
    EXPECT_TRUE(document.at("version").is_null());
    EXPECT_EQ(document.at("problems"), 2);
    const auto rows = tableRows(as_text.out);
    // The one added is the table's header. This catalogue gives three findings, so four rows.
    ASSERT_EQ(document.at("findings").size() + 1, rows.size()) << "one finding per line of the table";
    const auto& first = document.at("findings").front();
    // A braced list whose elements are all pairs starting with a string becomes a JSON object, not
    // an array. The expected text is the last cell of the first row below the header.
    EXPECT_EQ(first, nlohmann::json({{"severity", "problem"},
                                     {"version", "2025.1"},
                                     {"parameter", "API Base URL"},
                                     {"file", "Tarvik/x.json"},
                                     {"text", rows[1].back()}}));
    // Counts the notes again from the findings, so the total in the document must fit its own
    // list.
    std::size_t notes = 0;
    for (const auto& finding : document.at("findings"))
        notes += finding.at("severity") == "note" ? 1 : 0;
    EXPECT_EQ(document.at("notes"), notes);
}

// Applies the entries of 2023.4 to the installation of 2025.1 and names the result 2025.2. The
// element goes to stdout and the report to stderr, so stdout alone can be put into a catalogue, as
// the end of this test does.
TEST_F(CheckCommandTest, DeriveDraftsTheWorkingEntriesThatTheCatalogueCheckThenPasses)
{
    const std::string root = installation("tarvik-2025.1").string();
    const CliResult derived =
        runReadOnly({"catalogue", "derive", "--from", "2023.4", "--root", root, "--name", "2025.2"}, root);
    EXPECT_EQ(derived.code, 3) << "2023.4's web.config settings are in appsettings.json now";
    EXPECT_EQ(derived.out.rfind("\t<version name=\"2025.2\">\n\t\t<parameter name=\"API Base URL\">\n", 0), 0U)
        << derived.out;
    EXPECT_NE(derived.err.find("left out: Token Lifetime (Minutes)\n  /Tarvik WebAPI/web.config: the pattern does "
                               "not match\n"),
              std::string::npos)
        << derived.err;
    // A parameter can lose one pair and still be kept: API Base URL is the first parameter of the
    // printed element although its web.config pair is dropped.
    EXPECT_NE(derived.err.find("pair dropped from API Base URL: /Tarvik WebAPI/web.config: the pattern does not "
                               "match\n"),
              std::string::npos)
        << derived.err;
    EXPECT_EQ(lastLine(derived.err),
              "Derived 2025.2 from 2023.4 in \"" + root + "\": 13 parameters kept with 14 pairs, 8 left out.\n");

    // With --json the report moves into the document, so stderr stays empty and the element
    // becomes one of its fields.
    const CliResult as_json =
        runReadOnly({"catalogue", "derive", "--from", "2023.4", "--root", root, "--name", "2025.2", "--json"}, root);
    EXPECT_EQ(as_json.code, 3);
    EXPECT_EQ(as_json.err, "");
    const nlohmann::json document = nlohmann::json::parse(as_json.out);
    EXPECT_EQ(document.at("format"), 2);
    EXPECT_EQ(document.at("command"), "catalogue derive");
    EXPECT_EQ(document.at("summary").get<std::string>() + "\n", lastLine(derived.err));
    EXPECT_EQ(document.at("element"), derived.out);
    EXPECT_EQ(document.at("kept").size(), 13U);
    EXPECT_EQ(document.at("left_out").size(), 8U);
    EXPECT_EQ(document.at("dropped_pairs").front(), nlohmann::json({{"parameter", "API Base URL"},
                                                                    {"file", "/Tarvik WebAPI/web.config"},
                                                                    {"text", "the pattern does not match"}}));

    std::string catalogue = readFile(app / "app_data.xml");
    // Inserts before the last closing tag, so the derived version becomes the last one inside
    // app_data.
    catalogue.insert(catalogue.rfind("</app_data>"), derived.out);
    writeFile(app / "app_data.xml", catalogue);
    // The 14 pairs that derive kept must be the 14 that are checked here, now without a finding.
    const CliResult checked = run({"catalogue", "check", "--version", "2025.2", "--root", root});
    EXPECT_EQ(checked.code, 0) << checked.out;
    EXPECT_EQ(checked.out,
              "Checked 1 version, 14 pairs of file and pattern in \"" + root + "\": 0 problems, 0 notes.\n");
}

struct RootCase
{
    const char* name;
    // Each list must end with "--root", because the test appends the folder as the last argument.
    std::vector<std::string> args; // the root folder follows
};

class MissingRoot : public CheckCommandTest, public ::testing::WithParamInterface<RootCase>
{
};

TEST_P(MissingRoot, FailsWithTheFolderAndWritesNothing)
{
    const std::string root = (base / "no such folder").string();
    std::vector<std::string> args = GetParam().args;
    args.push_back(root);
    // The missing folder cannot serve for a snapshot, so app stands in its place. The code must be
    // 1, not the 3 of a check that ran and found something.
    const CliResult result = runReadOnly(args, app);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "error: the root folder \"" + root + "\" does not exist\n");
}

// The name becomes part of the test's name, where GoogleTest allows only letters, digits and
// underscores; hence "catalogue_check" without a blank. Names must also differ from each other.
INSTANTIATE_TEST_SUITE_P(
    Cases, MissingRoot,
    ::testing::Values(RootCase{"check", {"check", "--version", "2025.1", "--root"}},
                      RootCase{"catalogue_check", {"catalogue", "check", "--version", "2025.1", "--root"}},
                      RootCase{"derive", {"catalogue", "derive", "--from", "2023.4", "--name", "N", "--root"}}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
