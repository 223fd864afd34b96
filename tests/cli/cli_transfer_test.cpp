// Tests of export and import through the command: the settings that options store, import without options, the dry
// run against the real import, and the whole trip between the two demo installations.

// GCC 12 reports a false "may be used uninitialized" inside std::regex's own code when optimising with sanitizers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "cli_fixture.h"

#include "application.h"
#include "diff_apply.h"

#include "app_data.h"
#include "line_ends.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <regex>
#include <set>

namespace {

// Only copied from, by installation(); the tests change the copies.
const std::filesystem::path DEMO = demoFolder();

// Removes spaces at both ends and leaves tabs, line ends and inner spaces. For "  a b " first is 2
// and the last non-blank is 4, so three characters from 2 on give "a b".
std::string trimBlanks(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    // An empty text or one of spaces only has no first character to start from; without this line
    // substr would be called with npos and throw.
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Decodes in one pass from left to right and never looks at its own output again. So "&amp;lt;"
// becomes "&lt;": the first five characters give "&" and the rest is copied as it stands. Decoding
// entity by entity over the whole text could turn it into "<".
std::string xmlUnescape(const std::string& text)
{
    // Entities outside this table are kept literally. The carriage return is among them because an
    // XML reader would turn a raw one into a line feed, so it has to be stored as a reference.
    static const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"},   {"&gt;", ">"},   {"&quot;", "\""},
                                                                   {"&apos;", "'"}, {"&#13;", "\r"}, {"&#9;", "\t"},
                                                                   {"&amp;", "&"}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [entity, character] : entities) {
            // compare cuts the length at the end of the text, so an entity that is broken off
            // there simply does not match.
            if (text.compare(i, std::string(entity).size(), entity) == 0) {
                out += character;
                i += std::string(entity).size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

// The text of the first element `tag` whose name attribute is `name`.
std::string elementText(const std::string& config, const std::string& tag, const std::string& name)
{
    // Matches only a tag written exactly so, with name as its sole attribute.
    const std::string open = "<" + tag + " name=\"" + name + "\">";
    const std::size_t start = config.find(open);
    // Differs from the empty string, which an existing element without text gives, so a lost
    // element cannot pass for an emptied one.
    if (start == std::string::npos) return "<missing>";
    const std::size_t from = start + open.size();
    // Takes the text up to the next "</", whichever tag that closes, and decodes it, so the result
    // can be compared with the plain value from a product file.
    return xmlUnescape(config.substr(from, config.find("</", from) - from));
}

// Gives each test its own copy of an installation, the catalogue for tests that apply the patterns
// themselves, and the logged warnings in a form that can be compared with printed ones.
class TransferTest : public CliTest
{
  protected:
    // A copy of a demo installation below the test's folder.
    std::filesystem::path installation(const std::string& demo) const
    {
        // The copy is named after the demo, so a test can take each demo once: a second copy would
        // meet existing files, and without an overwrite option copying then throws.
        const std::filesystem::path copy = base / demo;
        std::filesystem::copy(DEMO / demo, copy, std::filesystem::copy_options::recursive);
        return copy;
    }

    // The catalogue of the test's application folder, as start-up reads it.
    const app_data::Catalogue& loadCatalogue()
    {
        // The Application object lives only until the end of this statement, so the catalogue is
        // kept in the member and the returned reference points there.
        catalogue = application::Application::load(app.string()).catalogue();
        return catalogue;
    }

    // Empty until loadCatalogue() has run; a loop over its parameters would check nothing before
    // that.
    app_data::Catalogue catalogue;

    // The log's lines that are warnings, without their time stamps.
    std::vector<std::string> loggedWarnings() const
    {
        std::vector<std::string> warnings;
        // Matches the stamp only at the start of a line and includes the blank behind it, so the
        // rest begins directly with the level. Static, so that the expression is built once.
        static const std::regex stamp(R"(^\[\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\] )");
        // linesOf leaves the line feed on each line, which is why it is taken off before the
        // comparison. Line ends are normalised first, so a log with carriage returns reads the
        // same.
        for (std::string line : linesOf(line_ends::normaliseLineEnds(readFile(logPath())))) {
            if (!line.empty() && line.back() == '\n') line.pop_back();
            line = std::regex_replace(line, stamp, "");
            // Only lines that begin with the level count; the word further inside a line does not.
            if (line.rfind("WARNING: ", 0) == 0) warnings.push_back(line);
        }
        return warnings;
    }
};

TEST_F(TransferTest, ImportWithoutOptionsUsesTheStoredSettingsAndLeavesThemByteForByte)
{
    const auto target = installation("tarvik-2025.1");
    // Only the root folder is stored here, as the shipped settings already name 2025.1 as the
    // version for import.
    storeSetting("folderpath for import", target.string());
    // Read after storeSetting(), so the later comparison shows only what the import itself did to
    // the file.
    const std::string config = readFile(configPath());
    const CliResult result = run({"import"});
    EXPECT_EQ(result.code, 0);
    // Only the end is compared, because the list of written files comes before the summary.
    EXPECT_TRUE(result.out.ends_with("\nImport completed with 0 Warnings.\n")) << result.out;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(configPath()), config);
    EXPECT_NE(readFile(target / "Tarvik WebAPI" / "web.config").find("\"IisApplicationName\" value=\"TarvikWebAPI\""),
              std::string::npos)
        << "the stored value arrived";
}

// A value held in an entity of the document's own would be read as empty and imported as such.
TEST_F(TransferTest, ImportOfADocumentWithEntitiesFailsNamingTheLineAndWritesNothing)
{
    const auto target = installation("tarvik-2025.1");
    std::string config = readFile(configPath());
    const std::string open = "<parameter name=\"SMTP Host\">";
    // If the tag is missing, find returns npos and the sum wraps round to a small number. The
    // assertion below therefore compares with the same wrapped sum and not with npos itself.
    const std::size_t from = config.find(open) + open.size();
    ASSERT_NE(from, std::string::npos + open.size());
    config.replace(from, config.find("</", from) - from, "&smtp;");
    writeFile(configPath(), "<!DOCTYPE configurations [<!ENTITY smtp \"mail.example.com\">]>\n" + config);
    // Both folders are recorded after the edit, so that any later difference comes from the
    // import.
    const auto app_before = snapshot(app);
    const auto target_before = snapshot(target);

    const CliResult result = run({"import", "--root", target.string(), "--version", "2025.1"});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "error: configurations.xml: line 1: entity declarations are not supported\n");
    EXPECT_EQ(snapshot(app), app_before) << "no log, configurations.xml not rewritten";
    EXPECT_EQ(snapshot(target), target_before);
}

// One row: the arguments of a run and the settings that configurations.xml must hold after it. The
// row names both halves, export and import, so it also shows that the half which was not addressed
// keeps its values.
struct SettingsCase
{
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must differ from row to row.
    const char* name;
    std::vector<std::string> args;
    // The expected folder in configurations.xml after the run, in the "@" form of the arguments.
    // With --no-store it differs from used_root.
    const char* export_root;
    const char* import_root;
    const char* export_version;
    const char* import_version;
    const char* used_root; // the root folder that the operation's warnings name
};

// Adds the rows to the fixture, so each row runs with a fresh set of test folders.
class OptionsStoreTheirHalf : public TransferTest, public ::testing::WithParamInterface<SettingsCase>
{
};

// Runs the command of one row, then checks three things: the form of the summary, the four stored
// settings, and, through the log, the folder that the run really worked on.
TEST_P(OptionsStoreTheirHalf, BeforeTheOperationRuns)
{
    const SettingsCase& c = GetParam();
    // "@" stands for the test's folder, where each root folder exists (bare, so the operations only warn).
    const auto inBase = [this](std::string text) {
        // Replaces only the "@" and keeps the slash, wherever it stands in the argument:
        // "--root=@/Tarvik neu" becomes "--root=" followed by the test's folder and "/Tarvik neu".
        // Arguments without "@/" pass unchanged.
        const std::size_t at = text.find("@/");
        return at == std::string::npos ? text : text.replace(at, 1, utf8(base));
    };
    // All four folders exist in each row, so a run that took the wrong one would still succeed and
    // is caught by the comparisons below, not by an error about a missing folder.
    for (const char* folder : {"stored export", "stored import", "Tarvik alt", "Tarvik neu"})
        makeBareInstallation(base / folder);
    // Spelled as the rows spell them (with "/", also on Windows), so that a root kept as stored reads the same.
    storeSetting("folderpath for export", inBase("@/stored export"));
    storeSetting("folderpath for import", inBase("@/stored import"));
    std::vector<std::string> args;
    for (const std::string& arg : c.args)
        args.push_back(inBase(arg));
    const CliResult result = run(args);
    EXPECT_EQ(result.code, 0) << result.err;
    const std::string summary_start = c.args.front() == "export" ? "Export completed with " : "Import completed with ";
    EXPECT_EQ(result.out.rfind(summary_start, 0), 0U) << result.out;
    // The search starts at the last character, so it finds that position only if the output ends
    // in a line feed. The next check excludes a second one before it.
    EXPECT_EQ(result.out.find('\n', result.out.size() - 1), result.out.size() - 1) << "one line feed ends it";
    EXPECT_NE(result.out.substr(result.out.size() - 2), "\n\n");
    const std::string config = readFile(configPath());
    EXPECT_EQ(elementText(config, "folderpath", "folderpath for export"), inBase(c.export_root));
    EXPECT_EQ(elementText(config, "folderpath", "folderpath for import"), inBase(c.import_root));
    EXPECT_EQ(elementText(config, "version", "version for export"), c.export_version);
    EXPECT_EQ(elementText(config, "version", "version for import"), c.import_version);
    // The settings alone cannot show which folder was used, least of all with --no-store, where
    // the stored one stays. The warnings about the files that a bare installation lacks name it.
    EXPECT_NE(readFile(logPath()).find(inBase(c.used_root) + "/Tarvik WebAPI/"), std::string::npos);
}

// The shipped configurations.xml stores 2024.2 for export and 2025.1 for import.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsStoreTheirHalf,
    ::testing::Values(SettingsCase{"export_root_and_version",
                                   {"export", "--root", "@/Tarvik alt", "--version", "2023.4"},
                                   "@/Tarvik alt",
                                   "@/stored import",
                                   "2023.4",
                                   "2025.1",
                                   "@/Tarvik alt"},
                      SettingsCase{"export_version_only",
                                   {"export", "--version=2025.1"},
                                   "@/stored export",
                                   "@/stored import",
                                   "2025.1",
                                   "2025.1",
                                   "@/stored export"},
                      SettingsCase{"import_root_only",
                                   {"import", "--root", "@/Tarvik neu"},
                                   "@/stored export",
                                   "@/Tarvik neu",
                                   "2024.2",
                                   "2025.1",
                                   "@/Tarvik neu"},
                      SettingsCase{"import_root_and_version",
                                   {"import", "--version", "2023.4", "--root=@/Tarvik neu"},
                                   "@/stored export",
                                   "@/Tarvik neu",
                                   "2024.2",
                                   "2023.4",
                                   "@/Tarvik neu"},
                      // --no-store: used for the run, the stored settings untouched.
                      SettingsCase{"export_not_stored",
                                   {"export", "--root", "@/Tarvik alt", "--version", "2023.4", "--no-store"},
                                   "@/stored export",
                                   "@/stored import",
                                   "2024.2",
                                   "2025.1",
                                   "@/Tarvik alt"},
                      SettingsCase{"import_not_stored",
                                   {"import", "--no-store", "--version", "2023.4", "--root", "@/Tarvik neu"},
                                   "@/stored export",
                                   "@/stored import",
                                   "2024.2",
                                   "2025.1",
                                   "@/Tarvik neu"}),
    [](const auto& row) { return std::string(row.param.name); });

// The missing version belongs to the import while the command is an export: storing the root
// folder is what brings up the warning, and it must not be repeated when the export runs.
TEST_F(TransferTest, StoringAnOptionLogsAMissingVersionOnceBeforeTheOperation)
{
    // An empty text counts as no version.
    storeSetting("version for import", "");
    makeBareInstallation(base / "Tarvik alt");
    const CliResult result = run({"export", "--root", utf8(base / "Tarvik alt")});
    EXPECT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> warnings = loggedWarnings();
    ASSERT_FALSE(warnings.empty());
    // The first position shows the order: the setting is stored, with its warning, before the
    // export logs anything about the bare installation.
    EXPECT_EQ(warnings.front(), "WARNING: No value found for import TRV version in configurations.xml .");
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), warnings.front()), 1);
}

TEST_F(TransferTest, ExportFromAnInstallationWithoutItsDatabaseListKeepsTheStoredList)
{
    const auto source = installation("tarvik-2025.1");
    std::filesystem::remove(source / "Tarvik WebAPI" / "databases.xml");
    // The line ends are normalised on both sides of the comparison, as a list over several lines
    // would otherwise depend on the platform.
    const std::string stored =
        elementText(line_ends::normaliseLineEnds(readFile(configPath())), "parameter", "Databases");
    // Without this the test could compare an empty text, or "<missing>", with itself and pass.
    ASSERT_NE(stored.find("<database "), std::string::npos);

    const CliResult result = run({"export", "--root", source.string(), "--version", "2025.1"});
    EXPECT_EQ(result.code, 0) << result.err;
    // Two warnings are counted although three lines are logged. The line about the file that was
    // not found is logged without being counted, as the "counted" field shows in the JSON test of
    // the import.
    EXPECT_EQ(result.out, "Export completed with 2 Warnings.\n");
    EXPECT_EQ(elementText(line_ends::normaliseLineEnds(readFile(configPath())), "parameter", "Databases"), stored);
    // Joined with "/" and not with the path operator, because the log shows the root folder as
    // given, followed by the catalogue's relative path.
    const std::string path = source.string() + "/Tarvik WebAPI/databases.xml";
    EXPECT_EQ(loggedWarnings(),
              (std::vector<std::string>{
                  "WARNING: Filepath: \"" + path + "\" not found",
                  "WARNING: No matches found while looking for parameter Databases in " + path +
                      " using the Regex pattern ^()([\\s\\S]*)()$",
                  "WARNING: No matches found while looking for parameter Databases in the files: ['/Tarvik "
                  "WebAPI/databases.xml'] No value will be inserted."}));
}

// The per-file diffs of a dry run's output, by path.
std::map<std::string, std::string> diffsByPath(const std::string& output)
{
    std::map<std::string, std::string> diffs;
    const std::vector<std::string> lines = linesOf(output);
    // Points to the text of the diff being collected, or is null between diffs. Entries of a
    // std::map do not move when others are added, so the pointer stays valid.
    std::string* current = nullptr;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Both header lines are required. A removed line whose own text begins with "-- " also
        // shows as "--- ", and alone it must not start a new diff.
        if (line.rfind("--- ", 0) == 0 && i + 1 < lines.size() && lines[i + 1].rfind("+++ ", 0) == 0) {
            // Four characters of the marker and one line feed are taken off: "--- a/b\n" has 8
            // characters, and 3 from position 4 on give "a/b".
            current = &diffs[line.substr(4, line.size() - 5)];
        } else if (line.empty() || std::string(" -+@\\").find(line[0]) == std::string::npos) {
            // A line that begins with none of the characters of a diff, such as a blank line, a
            // warning or the summary, ends the current one.
            current = nullptr;
        }
        // The header lines are kept too, so each entry is a whole diff that applyDiff() can take.
        if (current) *current += line;
    }
    return diffs;
}

// Runs the dry run and then the real import with the same options on the same copy, and compares
// them in three ways: the list of files, the warnings, and the bytes that result. The order
// matters, because after the import there would be nothing left to preview.
TEST_F(TransferTest, DryRunWritesNothingAndShowsWhatTheImportThenDoes)
{
    const auto target = installation("tarvik-2025.1");
    // A missing file gives the import warnings to show.
    std::filesystem::remove(target / "Tarvik App" / "config" / "app-config.json");
    // Taken after the file is removed, so the removal does not count as a change by the dry run.
    const auto app_before = snapshot(app);
    const auto target_before = snapshot(target);

    // Shared by both runs, so that they cannot differ in anything but --dry-run.
    const std::vector<std::string> options{"--root", target.string(), "--version", "2025.1"};
    std::vector<std::string> dry_args{"import", "--dry-run"};
    dry_args.insert(dry_args.end(), options.begin(), options.end());
    const CliResult dry = run(dry_args);
    EXPECT_EQ(dry.code, 0) << dry.err;
    EXPECT_EQ(dry.err, "");
    // A new file would show as well as a changed one, so this also covers the log.
    EXPECT_EQ(snapshot(app), app_before) << "no log file, configurations.xml byte for byte";
    EXPECT_EQ(snapshot(target), target_before) << "no product file written";

    std::vector<std::string> real_args{"import"};
    real_args.insert(real_args.end(), options.begin(), options.end());
    const CliResult real = run(real_args);
    ASSERT_EQ(real.code, 0) << real.err;
    EXPECT_NE(real.out, "Import completed with 0 Warnings.\n");

    // The dry run ends with its own summary, after the warnings that the import logged: the files and warnings of the
    // import.
    const std::vector<std::string> dry_lines = linesOf(dry.out);
    ASSERT_FALSE(dry_lines.empty());
    EXPECT_EQ(linesOf(real.out).back(), "Import completed with 7 Warnings.\n");
    EXPECT_EQ(dry_lines.back(), "Dry run: 4 files would change, 7 warnings.\n");
    // The import lists the files it wrote: those whose diffs the dry run showed.
    std::set<std::string> written;
    std::set<std::string> diffed;
    for (const std::string& line : linesOf(real.out)) {
        // "Written: " takes 9 characters and the line feed one more, so 10 are subtracted from the
        // length.
        if (line.rfind("Written: ", 0) == 0) written.insert(line.substr(9, line.size() - 10));
    }
    for (const std::string& line : dry_lines) {
        if (line.rfind("+++ ", 0) == 0) diffed.insert(line.substr(4, line.size() - 5));
    }
    EXPECT_EQ(written, diffed);
    EXPECT_EQ(written.size(), 4U);
    std::vector<std::string> dry_warnings;
    for (std::string line : dry_lines) {
        if (line.rfind("WARNING: ", 0) == 0) dry_warnings.push_back(line.substr(0, line.size() - 1));
    }
    // The dry run left no log, so the log holds the warnings of the real import alone. Text and
    // order must both agree.
    EXPECT_EQ(dry_warnings, loggedWarnings());
    EXPECT_FALSE(dry_warnings.empty());

    // Each diff, applied to the file as it was, gives the file as the import wrote it; files without a diff stay.
    const auto diffs = diffsByPath(dry.out);
    // Taken after the import; together with target_before it gives each file's state on both sides
    // of the diff.
    const auto target_after = snapshot(target);
    std::size_t changed = 0;
    for (const auto& [relative, bytes] : target_before) {
        const std::string path = target.string() + "/" + relative;
        const auto diff = diffs.find(path);
        if (diff == diffs.end()) {
            // A file without a diff must be unchanged after the real import, so a change that the
            // dry run failed to announce is found here.
            EXPECT_EQ(line_ends::normaliseLineEnds(target_after.at(relative)), line_ends::normaliseLineEnds(bytes))
                << path;
            continue;
        }
        ++changed;
        // Both sides are compared with normalised line ends, since the diff is printed text with
        // plain line feeds.
        EXPECT_EQ(applyDiff(line_ends::normaliseLineEnds(bytes), diff->second).text,
                  line_ends::normaliseLineEnds(target_after.at(relative)))
            << path;
    }
    // The loop visits only files of the installation. A diff for a path outside it would never be
    // applied, and then the two numbers differ.
    EXPECT_EQ(changed, diffs.size()) << "every diff names a file of the installation";
    EXPECT_EQ(changed, 4U);
}

// Works out the expected result independently of the command: it applies the catalogue's patterns
// itself, first to learn the old values and then to build each file of the new installation as it
// must be after the import. A last export from the new installation closes the circle.
TEST_F(TransferTest, DemoTripCarriesEveryParameterOfBothVersionsAndKeepsEveryOtherByte)
{
    const auto old_root = installation("tarvik-2023.4");
    const auto new_root = installation("tarvik-2025.1");
    // Fills the member that both loops over the parameters read.
    loadCatalogue();
    // The patterns match without regard to case. Both loops use this one function, so they cannot
    // differ in how they read a pattern.
    auto pattern = [](const std::string& text) { return std::regex(text, std::regex::ECMAScript | std::regex::icase); };

    // The demos follow the catalogue: every pattern of a version matches exactly once in that version's demo.
    std::map<std::string, std::string> old_values;
    for (const app_data::Parameter& parameter : catalogue.parameter_data_list) {
        for (const std::string version : {"2023.4", "2025.1"}) {
            const app_data::VersionEntry* entry = parameter.getVersionEntry(version);
            // A null entry means that the parameter does not exist in this version, which is
            // normal for parameters that came or went between the two.
            if (!entry) continue;
            const std::string root = (version == "2023.4" ? old_root : new_root).string();
            // Paths and patterns are parallel lists: pattern i belongs to file i.
            for (std::size_t i = 0; i < entry->relative_filepaths.size(); ++i) {
                const std::string text = line_ends::normaliseLineEnds(readFile(root + entry->relative_filepaths[i]));
                const std::regex regex = pattern(entry->files_regex_patterns[i]);
                // Counts all matches, not just whether there is one. With a second match it would
                // be open which value is exported and which place the import changes.
                const auto matches =
                    std::distance(std::sregex_iterator(text.begin(), text.end(), regex), std::sregex_iterator());
                EXPECT_EQ(matches, 1) << parameter.getParameterName() << " in " << version
                                      << entry->relative_filepaths[i];
                std::smatch match;
                // Only the first file of the old version gives the expected value, from the
                // pattern's second group. The blanks around it are taken off because the export
                // stores it without them.
                if (version == "2023.4" && i == 0 && std::regex_search(text, match, regex))
                    old_values[parameter.getParameterName()] = trimBlanks(match[2].str());
            }
        }
    }
    // Guards the loops that follow: with too few values collected they would check less and still
    // pass.
    ASSERT_EQ(old_values.size(), 21U);
    // The state that the expected files are built from, so it has to be taken before the import.
    const auto new_before = snapshot(new_root);

    const CliResult exported = run({"export", "--root", old_root.string(), "--version", "2023.4"});
    EXPECT_EQ(exported.code, 0) << exported.err;
    // The two named parameters exist only in 2025.1. The export leaves their stored values alone,
    // and the import below still carries these into the new installation.
    EXPECT_EQ(exported.out, "Export completed with 0 Warnings.\n\nThe following parameters do not exist in the Version "
                            "2023.4\nand have to be configured manually in the configurations.xml file:\n\nAllowed "
                            "Origins, Max Upload Size (MB)\n");
    // As an XML reader sees it: configurations.xml has the platform's line ends.
    const std::string config = line_ends::normaliseLineEnds(readFile(configPath()));
    for (const auto& [name, value] : old_values)
        EXPECT_EQ(elementText(config, "parameter", name), value) << name;

    const CliResult imported = run({"import", "--root", new_root.string(), "--version", "2025.1"});
    EXPECT_EQ(imported.code, 0) << imported.err;
    EXPECT_TRUE(imported.out.ends_with("\nImport completed with 0 Warnings.\n")) << imported.out;

    // What the files must hold: each as it was, with the value of each catalogued match replaced by the stored one.
    std::map<std::string, std::string> expected;
    // Starts with every file of the installation, so files that no parameter touches are compared
    // too.
    for (const auto& [relative, bytes] : new_before)
        expected[relative] = line_ends::normaliseLineEnds(bytes);
    for (const app_data::Parameter& parameter : catalogue.parameter_data_list) {
        const app_data::VersionEntry* entry = parameter.getVersionEntry("2025.1");
        if (!entry) continue;
        // Taken from configurations.xml and not from old_values, as this also covers the
        // parameters that 2023.4 does not have.
        const std::string value = trimBlanks(elementText(config, "parameter", parameter.getParameterName()));
        for (std::size_t i = 0; i < entry->relative_filepaths.size(); ++i) {
            // The catalogue's paths begin with "/" and the keys of the snapshot do not: "/Tarvik
            // WebAPI/web.config" becomes "Tarvik WebAPI/web.config". The reference lets several
            // parameters change the same file one after the other.
            std::string& text = expected[entry->relative_filepaths[i].substr(1)];
            std::smatch match;
            ASSERT_TRUE(std::regex_search(text, match, pattern(entry->files_regex_patterns[i])));
            // Puts the value between the first and third group and keeps the rest. Plain joining
            // is used and not regex_replace, where a "$" in the value would have a meaning of its
            // own. The match points into text, so the whole new string is built before it is
            // assigned.
            text = match.prefix().str() + match[1].str() + value + match[3].str() + match.suffix().str();
        }
    }
    const auto new_after = snapshot(new_root);
    // Equal sizes rule out added files, and at() in the loop below fails on a lost one.
    ASSERT_EQ(new_after.size(), expected.size());
    for (const auto& [relative, text] : expected)
        EXPECT_EQ(line_ends::normaliseLineEnds(new_after.at(relative)), text) << relative;
    // The three bytes are the UTF-8 byte order mark. The import must write it back at the very
    // start, directly before the brace.
    EXPECT_EQ(new_after.at("Tarvik WebAPI/appsettings.json").rfind("\xEF\xBB\xBF{", 0), 0U) << "the mark stays";

    // Exported again from the copy, every parameter of both versions reads as in the old installation.
    const CliResult again = run({"export", "--root", new_root.string(), "--version", "2025.1"});
    EXPECT_EQ(again.code, 0) << again.err;
    // Without a list of missing parameters this time, as 2025.1 has them all.
    EXPECT_EQ(again.out, "Export completed with 0 Warnings.\n");
    const std::string config_again = line_ends::normaliseLineEnds(readFile(configPath()));
    for (const auto& [name, value] : old_values)
        EXPECT_EQ(elementText(config_again, "parameter", name), value) << name;
}

} // namespace

namespace {

// What --json prints: one document that parses.
nlohmann::json parsedJson(const CliResult& result)
{
    // Exceptions are switched off, so broken output gives a discarded document and the check below
    // can print what the command wrote.
    nlohmann::json document = nlohmann::json::parse(result.out, nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << result.out;
    return document;
}

// Keeps the order of the document, so the result can be compared directly with loggedWarnings(),
// which keeps the order of the log.
std::vector<std::string> warningTexts(const nlohmann::json& document)
{
    std::vector<std::string> texts;
    for (const auto& warning : document.at("warnings"))
        texts.push_back(warning.at("text").get<std::string>());
    return texts;
}

// Adds up the flags of the single warnings. The tests compare the sum with warning_count, because
// some entries are listed but not counted.
int countedWarnings(const nlohmann::json& document)
{
    int counted = 0;
    for (const auto& warning : document.at("warnings"))
        counted += warning.at("counted").get<bool>() ? 1 : 0;
    return counted;
}

// Damages an old installation so that one export gives five kinds of warnings, then runs it once
// as text and once with --json. The text run supplies the expected summary, the log of the JSON
// run the expected warnings.
TEST_F(TransferTest, ExportJsonHoldsTheTextSummaryAndEveryWarningAsLogged)
{
    const auto source = installation("tarvik-2023.4");
    std::filesystem::remove(source / "Tarvik Report Templates" / "web.config");
    const std::filesystem::path web_config = source / "Tarvik WebAPI" / "web.config";
    std::string web = readFile(web_config);
    const std::string line = "<add key=\"IisApplicationName\"";
    // Copies the text from the element up to and including its line feed and inserts it at the
    // same place, so the element stands twice and its pattern matches twice.
    web.insert(web.find(line), web.substr(web.find(line), web.find('\n', web.find(line)) + 1 - web.find(line)));
    writeFile(web_config, web);
    const std::vector<std::string> args{"export", "--root", source.string(), "--version", "2023.4"};

    const CliResult text = run(args);
    ASSERT_EQ(text.code, 0) << text.err;
    // Removes the entries of the text run, as loggedWarnings() reads the whole log and would
    // otherwise give both runs.
    std::filesystem::remove(logPath());
    std::vector<std::string> json_args = args;
    json_args.emplace_back("--json");
    const CliResult json = run(json_args);
    EXPECT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(json.err, "");
    const nlohmann::json document = parsedJson(json);

    EXPECT_EQ(document.at("format"), 2);
    EXPECT_EQ(document.at("command"), "export");
    // The document holds the summary without the final line feed that the text output adds.
    EXPECT_EQ(document.at("summary").get<std::string>() + "\n", text.out);
    EXPECT_EQ(document.at("root"), source.string());
    EXPECT_EQ(document.at("version"), "2023.4");
    EXPECT_EQ(document.at("missing_parameters"), nlohmann::json({"Allowed Origins", "Max Upload Size (MB)"}));
    EXPECT_EQ(warningTexts(document), loggedWarnings()) << "every entry, in order, exactly as logged";
    EXPECT_EQ(document.at("warning_count"), countedWarnings(document));
    // Guards the comparison above, which would also hold for a document without warnings.
    EXPECT_GT(document.at("warning_count").get<int>(), 1);

    std::set<std::string> kinds;
    for (const auto& warning : document.at("warnings")) {
        const std::string kind = warning.at("kind");
        kinds.insert(kind);
        // These three kinds arise while a parameter is looked for in a particular file, so they
        // must name both.
        if (kind == "file-unreadable" || kind == "no-match" || kind == "multiple-matches") {
            EXPECT_NE(warning.at("file").get<std::string>().find(source.string()), std::string::npos) << warning;
            EXPECT_TRUE(warning.at("parameter").is_string()) << warning;
        }
        if (kind == "multiple-matches") {
            EXPECT_EQ(warning.at("parameter"), "IIS App Name WebAPI") << warning;
        }
        // No file is involved when a parameter does not exist in the version. The field is still
        // there, but null.
        if (kind == "not-in-version") {
            EXPECT_TRUE(warning.at("file").is_null()) << warning;
        }
    }
    // Equality of the sets shows two things: each expected kind occurred, so the checks in the
    // loop really ran, and no other kind came up.
    EXPECT_EQ(kinds,
              (std::set<std::string>{"not-in-version", "file-unreadable", "no-match", "multiple-matches", "no-value"}));
}

// Repeats the comparison of dry run and import on the JSON documents, where warnings and counts
// can be compared field by field.
TEST_F(TransferTest, ImportJsonAndItsDryRunAgreeWithTheLog)
{
    const auto target = installation("tarvik-2025.1");
    std::filesystem::remove(target / "Tarvik App" / "config" / "app-config.json");
    const auto target_before = snapshot(target);
    const std::vector<std::string> options{"--root", target.string(), "--version", "2025.1", "--json"};

    std::vector<std::string> dry_args{"import", "--dry-run"};
    dry_args.insert(dry_args.end(), options.begin(), options.end());
    const CliResult dry = run(dry_args);
    EXPECT_EQ(dry.code, 0) << dry.err;
    // Has to be checked before the real import, which writes a log.
    EXPECT_FALSE(std::filesystem::exists(logPath()));
    EXPECT_EQ(snapshot(target), target_before);
    const nlohmann::json preview = parsedJson(dry);
    EXPECT_EQ(preview.at("dry_run"), true);

    std::vector<std::string> real_args{"import"};
    real_args.insert(real_args.end(), options.begin(), options.end());
    const CliResult real = run(real_args);
    EXPECT_EQ(real.code, 0) << real.err;
    const nlohmann::json done = parsedJson(real);
    EXPECT_EQ(done.at("command"), "import");
    EXPECT_EQ(done.at("dry_run"), false);
    // Only the preview lists diffs; the finished import names its files in changed_files.
    EXPECT_FALSE(done.contains("changes"));

    EXPECT_EQ(warningTexts(done), loggedWarnings());
    EXPECT_EQ(preview.at("warnings"), done.at("warnings"));
    // The preview's summary is put together from the numbers of the import, so a file or a counted
    // warning too many on either side fails here.
    EXPECT_EQ(preview.at("summary"), "Dry run: " + std::to_string(done.at("changed_files").size()) +
                                         " files would change, " + std::to_string(done.at("warning_count").get<int>()) +
                                         " warnings.");
    EXPECT_EQ(preview.at("problems"), nlohmann::json::array());
    EXPECT_EQ(done.at("warning_count"), countedWarnings(done));
    const auto unreadable = std::find_if(done.at("warnings").begin(), done.at("warnings").end(),
                                         [](const auto& warning) { return warning.at("kind") == "file-unreadable"; });
    // Stops the test if there is no such warning, since the lines below use the iterator.
    ASSERT_NE(unreadable, done.at("warnings").end());
    EXPECT_EQ(unreadable->at("counted"), false);
    EXPECT_EQ(unreadable->at("file"), target.string() + "/Tarvik App/config/app-config.json");

    // Each diff, applied to the file as it was, gives the file as the import wrote it.
    const auto target_after = snapshot(target);
    // Checked first, as the loop below would pass over an empty list without testing anything.
    ASSERT_EQ(preview.at("changes").size(), 4U);
    for (const auto& change : preview.at("changes")) {
        const std::string path = change.at("file");
        // Turns the full path into the form of the snapshot's keys, relative to the installation
        // and with "/" on every platform.
        const std::string relative = std::filesystem::relative(path, target).generic_string();
        EXPECT_EQ(applyDiff(line_ends::normaliseLineEnds(target_before.at(relative)), change.at("diff")).text,
                  line_ends::normaliseLineEnds(target_after.at(relative)))
            << path;
    }
}

// One setting cannot be stored, yet the export runs on with the root folder already stored. The
// document must name the failure first and the folder that was really used.
TEST_F(TransferTest, ExportJsonNamesASettingThatCouldNotBeStored)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows file names hold no control characters";
#endif
    makeBareInstallation(base / "stored");
    storeSetting("folderpath for export", utf8(base / "stored"));
    // XML 1.0 does not allow the character with code 1, while most other file systems accept it in
    // a name. The escape ends before the "r", which is no hexadecimal digit.
    makeBareInstallation(base / "bad\x01root");
    const std::string bad = utf8(base / "bad\x01root");
    const CliResult result = run({"export", "--root", bad, "--json"});
    EXPECT_EQ(result.code, 0) << result.err;
    const nlohmann::json document = parsedJson(result);
    ASSERT_FALSE(document.at("warnings").empty());
    const auto& first = document.at("warnings").front();
    EXPECT_EQ(first.at("kind"), "setting-not-stored");
    // Listed and logged, but not part of the export's own number of warnings.
    EXPECT_EQ(first.at("counted"), false);
    EXPECT_EQ(first.at("text"), "WARNING: Inserting: \"" + bad + "\" into configurations.xml failed");
    EXPECT_EQ(warningTexts(document), loggedWarnings());
    EXPECT_EQ(document.at("root"), utf8(base / "stored")) << "the stored root folder stays and is used";
}

// A configuration file elsewhere stands for the application folder's in the dry run, the check and the import; the
// folder's own configurations.xml is never read for values nor written.
TEST_F(TransferTest, AGivenConfigurationFileIsReadInPlaceOfTheApplicationFolders)
{
    const auto target = installation("tarvik-2025.1");
    // Lies outside the application folder and has a blank in its name, so the path must come
    // through as one argument.
    const std::filesystem::path copy = base / "carried" / "fleet configuration.xml";
    std::filesystem::create_directories(copy.parent_path());
    std::string carried = readFile(configPath());
    const std::string open = "<parameter name=\"IIS App Name WebAPI\">";
    // As in the test with entities, a missing tag makes this sum wrap round, and the assertion
    // compares with the wrapped value.
    const std::size_t from = carried.find(open) + open.size();
    ASSERT_NE(from, std::string::npos + open.size());
    // This value stands only in the copy, so wherever it turns up later, the given file was read.
    carried.replace(from, carried.find("</", from) - from, "CarriedWebAPI");
    writeFile(copy, carried);
    const auto app_before = snapshot(app);
    const std::vector<std::string> given{"--configuration", copy.string(), "--root",
                                         target.string(),   "--version",   "2025.1"};
    // Appends the shared options to a command's own, so dry run, check and import all work with
    // the same file and the same installation.
    const auto with = [&given](std::vector<std::string> args) {
        args.insert(args.end(), given.begin(), given.end());
        return args;
    };

    const CliResult dry = run(with({"import", "--dry-run", "--json"}));
    ASSERT_EQ(dry.code, 0) << dry.err;
    EXPECT_NE(dry.out.find("CarriedWebAPI"), std::string::npos) << "the diff shows the carried value";
    const CliResult check = run(with({"check", "--json"}));
    // Code 3 reports differences, since the installation does not hold the carried value yet.
    // After the import the same check ends with 0.
    EXPECT_EQ(check.code, 3) << check.err;
    EXPECT_NE(check.out.find("CarriedWebAPI"), std::string::npos);
    EXPECT_EQ(snapshot(app), app_before) << "no log, the folder's configurations.xml as it was";

    const CliResult imported = run(with({"import", "--no-store"}));
    ASSERT_EQ(imported.code, 0) << imported.err;
    EXPECT_NE(readFile(target / "Tarvik WebAPI" / "web.config").find("value=\"CarriedWebAPI\""), std::string::npos);
    // Only this one file is compared now and not the whole folder, because a real import, unlike
    // the dry run and the check, writes a log there.
    EXPECT_EQ(readFile(configPath()), app_before.at("configurations.xml"));
    EXPECT_EQ(readFile(copy), carried) << "--no-store leaves the given file's settings too";
    EXPECT_EQ(run(with({"check"})).code, 0) << "in line with the carried file";

    // An empty path is a mistake in the command line and ends with 2, whereas a path to a file
    // that does not exist fails during the run with 1.
    EXPECT_EQ(run({"check", "--configuration", ""}).code, 2);
    const CliResult missing = run({"import", "--dry-run", "--configuration", utf8(base / "none.xml")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("error: "), std::string::npos) << missing.err;
}

} // namespace
