// check_commands.cpp: the read-only commands of tarvik-installer-cli: check (an installation against
// configurations.xml), catalogue check and catalogue derive.
#include "cli_options.h"
#include "commands.h"
#include "json_output.h"

#include "app_data.h"
#include "catalogue_check.h"
#include "catalogue_derive.h"
#include "configuration_parameter_manager.h"
#include "installation_check.h"
#include "text_util.h"
#include "utf8_util.h"

#include <algorithm>
#include <array>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Turns a command's arguments into a call of installation_check, catalogue_check or
// catalogue_derive and renders what comes back. Each of the three commands parses its options,
// answers a help request, refuses wrong usage, then checks a given version and the root folder
// before the real work, inside a try block that hands exceptions to failure(). The result goes out
// as one JSON document or as text, and both forms carry the same summary line. The exit code comes
// from the result, so the output form does not change it. runCatalogueCommand picks between the
// two catalogue commands and sets the command name before either runs.
const std::string CHECK_USAGE =
    R"(usage: tarvik-installer-cli check [--root FOLDER] [--version NAME] [--configuration FILE] [--all] [--json]

Tells whether an installation still holds the values of configurations.xml: for every pair of file and pattern
that the catalogue gives the version, whether an import now would change that place. Prints the places that are
not the same (every place with --all), with the value in configurations.xml and the value in the installation,
then a summary line. Writes no file and no log entry. The application folder is the program's folder.

options:
  --root FOLDER    the installation's root folder; by default the import root folder stored in configurations.xml
  --version NAME   its product version; by default the stored import version (neither option is stored)
  --configuration FILE
                   compare with FILE (and take its stored settings) instead of the application folder's
                   configurations.xml
  --all            list every place, the same ones too
  --json           print one JSON document instead of the text: the summary line, the counts, the places listed
                   (status, both values, why not compared) and the parameters not in the version
  -h, --help       show this help

A place is "same" when an import would leave it as it is, "differs" when it would change it; "no match",
"multiple matches" (the first match compared), "unreadable" (missing, no permission, not UTF-8) and "not checked"
(the pattern does not compile, or matching gave up) say why it was not compared. Parameters that the version lacks
are listed once as "not in this version".
Exit codes: 0 every place is the same, 3 a place differs or could not be checked, 1 failed, 2 wrong usage.
)";

// usageError prints a usage text only up to its first blank line, so the synopsis must come first
// and hold no blank line itself. Here both synopsis lines stand before the blank line and are
// shown together with an error.
const std::string CATALOGUE_USAGE =
    R"(usage: tarvik-installer-cli catalogue check [--version NAME] [--root FOLDER] [--json]
       tarvik-installer-cli catalogue derive --from VERSION --root FOLDER --name NEW [--json]

Checks the catalogue (app_data.xml) and drafts the entries of a new product version. Both write no file and no log
entry. "tarvik-installer-cli catalogue check --help" and "... catalogue derive --help" tell more.

Exit codes: 0 no problem, 3 problems found (or parameters left out of a draft), 1 failed, 2 wrong usage.
)";

const std::string CATALOGUE_CHECK_USAGE =
    R"(usage: tarvik-installer-cli catalogue check [--version NAME] [--root FOLDER] [--json]

Checks the catalogue (app_data.xml) of the application folder (the program's folder): version names present and unique; each parameter a
parameter of configurations.xml, once per version; each file with a filepath and a regex_pattern (otherwise the
program treats the parameter as absent in that version); each path beginning with "/" and using forward slashes;
each pattern compiling as export and import compile it, with exactly three capturing groups. Parameters of
configurations.xml that no version has are listed as notes.

With --root (an installation of the version named) each pair is also tried there: the file reads as UTF-8, the
pattern matches exactly once, inserting the found value back leaves the file as it was (a pattern that matches text
outside its groups makes import drop that text), and the found value has no blanks at its ends (export and import
remove them). A first match inside a comment is a note.

Prints one line per finding (version, parameter, file, what is wrong), then the counts. Writes no file and no log
entry.

options:
  --version NAME   check this version only (needed with --root)
  --root FOLDER    an installation of that version to try the pairs in
  --json           print one JSON document instead of the text: the summary line, the counts and every finding
  -h, --help       show this help

Exit codes: 0 no problem (notes aside), 3 problems found, 1 failed, 2 wrong usage.
)";

const std::string CATALOGUE_DERIVE_USAGE =
    R"(usage: tarvik-installer-cli catalogue derive --from VERSION --root FOLDER --name NEW [--json]

Drafts the catalogue entries of a new product version: keeps each pair of file and pattern of version VERSION that
passes the checks of "catalogue check --root" in the installation at FOLDER (an installation of the new version),
and prints a <version name="NEW"> element in app_data.xml's written form on standard output, ready to paste into
app_data.xml. A parameter none of whose pairs passes is left out (so it is absent in the new version) and listed
with each pair's reason on standard error, as are the pairs dropped from the parameters kept. Writes no file and no
log entry.

options:
  --from VERSION   the catalogue version whose entries are tried
  --root FOLDER    an installation of the new version
  --name NEW       the new version's name
  --json           print one JSON document instead: the summary line, the element, the parameters kept and left
                   out (with each pair's reason) and the pairs dropped from the parameters kept
  -h, --help       show this help

Exit codes: 0 every parameter kept a pair, 3 some were left out, 1 failed, 2 wrong usage.
)";

// The widest the check's table gets, in columns: it fits a console window of 100 columns; the whole values are
// in --json.
constexpr std::size_t TABLE_WIDTH = 100;
// No column is cut narrower than this.
constexpr std::size_t NARROWEST_COLUMN = 10;

// A failure in the command's words: a root folder or version that is missing can be given with --root or --version.
ExitCode failure(const std::exception& error, bool json = false)
{
    // The cast gives null for an exception of another type. Such an error, like a CheckError that
    // lacks nothing, is reported with its message unchanged.
    const auto* check = dynamic_cast<const check_error::CheckError*>(&error);
    if (!check || check->missing == check_error::CheckError::Missing::Nothing) return commandError(error.what(), json);
    const std::string message = error.what();
    // The message is split just after its first ": ", so the option to give lands between the
    // prefix and the rest: "prefix: rest" becomes "prefix: give --root FOLDER or rest".
    const std::size_t colon = message.find(": ") + 2;
    const std::string option =
        check->missing == check_error::CheckError::Missing::Root ? "--root FOLDER" : "--version NAME";
    return commandError(message.substr(0, colon) + "give " + option + " or " + message.substr(colon), json);
}

// The value between single quotes as it is, backslashes and quotes included; only characters that would break the
// line or not show are written as escapes (\n, \t, \r, \xNN).
std::string shownValue(const std::string& value)
{
    std::string shown = "'";
    for (const char c : value) {
        // Where char is signed, the bytes of a non-ASCII UTF-8 character are negative and would
        // pass the test for less than 0x20. Compared as unsigned they are 0x80 or more and are
        // copied unchanged, which keeps the character whole.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            // The high four bits pick the first digit and the low four the second: byte 0x1B gives
            // HEX[1] and HEX[11], written as \x1b.
            static const char* const HEX = "0123456789abcdef";
            shown += std::string("\\x") + HEX[byte >> 4] + HEX[byte & 0xF];
        } else {
            shown += c;
        }
    }
    return shown + "'";
}

// The text cut to at most width characters, the cut marked with "...".
std::string cut(const std::string& text, std::size_t width)
{
    // The width counts characters, not bytes, so a text with many multi-byte characters is not cut
    // too early.
    if (utf8_util::characterCount(text) <= width) return text;
    std::string out;
    std::size_t count = 0;
    // Three places are kept for the dots. With a width of 10 the loop copies while count is below
    // 7, so seven characters and "..." make exactly 10. Moving by nextCharacter keeps a UTF-8
    // sequence from being split.
    for (std::size_t at = 0; at < text.size() && count + 3 < width; ++count) {
        const std::size_t next = utf8_util::nextCharacter(text, at);
        out.append(text, at, next - at);
        at = next;
    }
    return out + "...";
}

// Cuts the widest columns' cells until a row of the table fits in width columns (or every column is as narrow as
// it may get).
void fitColumns(std::vector<std::vector<std::string>>& rows, std::size_t width)
{
    // The widths come from the rows as passed, the heading row included, so a heading can set a
    // column's width and can be cut like any other cell. Rows may differ in length; the longest
    // one decides the number of columns.
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], utf8_util::characterCount(row[i]));
    }
    // The sum must count the gaps as table() writes them, two blanks between neighbouring columns.
    // Five columns have four gaps, so of 100 columns 92 are left for the cells. Changing the gap
    // in table() means changing it here too.
    const auto total = [&widths] {
        std::size_t sum = widths.empty() ? 0 : 2 * (widths.size() - 1);
        for (const std::size_t column : widths)
            sum += column;
        return sum;
    };
    // One character is taken from the widest column per round, so long columns shrink towards each
    // other before a short one is touched. Widths of 60, 30 and 8 for a width of 82 (78 without
    // the gaps) end as 40, 30 and 8. With no rows the total is 0 and the loop, which needs a
    // column to look at, is not entered.
    while (total() > width) {
        const auto widest = std::max_element(widths.begin(), widths.end());
        // Once the widest column is down to the limit no other can be wider, so nothing is left to
        // take and the table stays wider than asked. Five columns of 10 need only 58, so the
        // check's table does not stop here at a width of 100.
        if (*widest <= NARROWEST_COLUMN) break;
        --*widest;
    }
    for (auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = cut(row[i], widths[i]);
    }
}

// Rows of cells, every column but the last padded to its widest cell, two blanks between columns.
std::string table(const std::vector<std::vector<std::string>>& rows)
{
    // Measured again from the cells as they are now, so after fitColumns the padding follows the
    // cut texts. The catalogue check passes its rows without cutting them, so its findings show in
    // full however wide they are.
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], utf8_util::characterCount(row[i]));
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            // The last cell gets no padding. For the others the difference cannot be negative,
            // because the width is the largest count found in that column.
            if (i + 1 < row.size()) line.append(widths[i] - utf8_util::characterCount(row[i]) + 2, ' ');
        }
        // An empty last cell, such as the installation's value of a place without a match, would
        // leave the padding of the cell before it at the line's end.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line + "\n";
    }
    return out;
}

// Builds one table row in the order of checkReport's heading; the two must be changed together.
// The last cell holds either the installed value or the reason why there is none to show.
std::vector<std::string> placeCells(const installation_check::PlaceRow& place)
{
    std::string status = installation_check::statusName(place.status);
    // With three matches of which the first has the configured value, the status is followed by "
    // (3, the first same)". Only the first match is compared, so the count tells the reader that
    // the others were not.
    if (place.status == installation_check::PlaceStatus::MultipleMatches)
        status += " (" + std::to_string(place.matches) + ", the first " + (place.first_same ? "same" : "differs") + ")";
    std::string installed;
    // The meaning of detail depends on the status: for a place that was not read or not checked it
    // is the reason, while in the default branch it is the text that an import would drop. A place
    // without a match has neither, so its cell stays empty.
    switch (place.status) {
    case installation_check::PlaceStatus::Unreadable:
    case installation_check::PlaceStatus::NotChecked:
        installed = place.detail;
        break;
    case installation_check::PlaceStatus::NoMatch:
        break;
    default:
        installed = shownValue(place.installed);
        if (!place.detail.empty()) installed += " (import would drop " + place.detail + ")";
    }
    return {place.parameter, place.filepath, status, shownValue(place.configured), installed};
}

// The summary line of check, without its line feed.
std::string checkSummary(const installation_check::InstallationCheck& result)
{
    using S = installation_check::PlaceStatus;
    // The counts of same and differing places are printed even when they are 0; the other four
    // appear only when there is something to count. Ten same, one differing and one without a
    // match read "12 places, 10 same, 1 differ, 1 no match."
    std::string report = "Checked \"" + result.root + "\" as version " + result.version + ": " +
                         text_util::plural(result.places.size(), "place", "places") + ", " +
                         std::to_string(result.count(S::Same)) + " same, " + std::to_string(result.count(S::Differs)) +
                         " differ";
    // The names begin with a blank because they are appended straight after the number. The extra
    // pair of braces belongs to the array that std::array holds inside.
    const std::array<std::pair<S, const char*>, 4> others{{{S::NoMatch, " no match"},
                                                           {S::MultipleMatches, " multiple matches"},
                                                           {S::Unreadable, " unreadable"},
                                                           {S::NotChecked, " not checked"}}};
    for (const auto& [status, name] : others) {
        if (result.count(status)) report += ", " + std::to_string(result.count(status)) + name;
    }
    if (!result.not_in_this_version.empty())
        report += "; " + text_util::plural(result.not_in_this_version.size(), "parameter", "parameters") +
                  " not in this version";
    return report + ".";
}

// Picks the places to list before the columns are fitted, so a long value in a row left out does
// not narrow the ones shown. The summary still counts the whole result, whether or not all is set.
std::string checkReport(const installation_check::InstallationCheck& result, bool all)
{
    std::vector<std::vector<std::string>> rows{{"PARAMETER", "FILE", "STATUS", "CONFIGURATIONS.XML", "INSTALLATION"}};
    for (const installation_check::PlaceRow& place : result.places) {
        if (all || place.status != installation_check::PlaceStatus::Same) rows.push_back(placeCells(place));
    }
    fitColumns(rows, TABLE_WIDTH);
    // The first row is the heading, so a size of 1 means that no place is listed. The table is
    // then dropped altogether and the report starts with the lines below it.
    std::string report = rows.size() > 1 ? table(rows) + "\n" : "";
    if (!result.not_in_this_version.empty()) {
        report += "Not in version " + result.version + ": " + text_util::join(result.not_in_this_version) + "\n";
    }
    return report + checkSummary(result) + "\n";
}

// The same as the text: the places listed (all with --all), the counts, the parameters not in the version.
json_output::Json checkJson(const installation_check::InstallationCheck& result, bool all)
{
    using S = installation_check::PlaceStatus;
    json_output::Json out = json_output::document("check");
    out["summary"] = checkSummary(result);
    out["root"] = result.root;
    out["version"] = result.version;
    out["clean"] = result.clean();
    json_output::Json counts = json_output::Json::object();
    // Unlike the summary line, the counts include states that are 0, so a reader of the document
    // finds the same keys each time. The key and the status of a place below go through the same
    // two functions and therefore match.
    for (const S status : {S::Same, S::Differs, S::NoMatch, S::MultipleMatches, S::Unreadable, S::NotChecked})
        counts[json_output::kebab(installation_check::statusName(status))] = result.count(status);
    out["counts"] = std::move(counts);
    json_output::Json places = json_output::Json::array();
    for (const installation_check::PlaceRow& place : result.places) {
        if (!all && place.status == S::Same) continue;
        // The values go in as they are, without the quotes, escapes and cuts of the table. The
        // number of matches and first_same are separate fields here, where the text folds them
        // into the status.
        places.push_back({{"parameter", place.parameter},
                          {"file", place.filepath},
                          {"status", json_output::kebab(installation_check::statusName(place.status))},
                          {"matches", place.matches},
                          {"first_same", place.first_same},
                          {"configured", place.configured},
                          {"installed", place.installed},
                          {"detail", place.detail}});
    }
    out["places"] = std::move(places);
    out["not_in_this_version"] = result.not_in_this_version;
    return out;
}

// Only a note is marked in the text, so a finding without the mark is a problem. The order of the
// cells must match the heading row in runCatalogueCheck.
std::vector<std::string> findingCells(const catalogue_check::CatalogueFinding& finding)
{
    return {finding.version, finding.parameter, finding.file,
            (finding.severity == catalogue_check::Severity::Note ? "note: " : "") + finding.text};
}

// Takes the summary ready made so that text and JSON cannot differ in it. Version and root are the
// options as given; null stands for an option left out, which keeps "not restricted" apart from a
// name.
json_output::Json catalogueCheckJson(const catalogue_check::CatalogueCheck& result, const std::string& summary,
                                     const std::optional<std::string>& version, const std::optional<std::string>& root)
{
    json_output::Json out = json_output::document("catalogue check");
    out["summary"] = summary;
    out["version"] = version ? json_output::Json(*version) : json_output::Json(nullptr);
    out["root"] = root ? json_output::Json(*root) : json_output::Json(nullptr);
    out["versions"] = result.versions;
    out["pairs"] = result.pairs;
    out["problems"] = result.problems();
    out["notes"] = result.notes();
    json_output::Json findings = json_output::Json::array();
    for (const catalogue_check::CatalogueFinding& finding : result.findings) {
        findings.push_back({{"severity", finding.severity == catalogue_check::Severity::Note ? "note" : "problem"},
                            {"version", finding.version},
                            {"parameter", finding.parameter},
                            {"file", finding.file},
                            {"text", finding.text}});
    }
    out["findings"] = std::move(findings);
    return out;
}

// Checks the whole catalogue, one version of it, or one version against an installation, depending
// on which options are given. A root without a version is refused, since the pairs to try there
// are those of the named version. Problems give the exit code Differences; notes alone still give
// Done.
ExitCode runCatalogueCheck(const std::vector<std::string>& args)
{
    const CommandOptions options = parseCommandOptions(args, {"version", "root"}, {"json"});
    // Read before anything can fail, because the errors below need to know whether a JSON document
    // is wanted too.
    const bool json = options.flag("json");
    // Help comes before the error test, so "--help" next to a wrong option still prints the help
    // and ends with Done.
    if (options.help) {
        std::cout << CATALOGUE_CHECK_USAGE;
        return ExitCode::Done;
    }
    if (!options.error.empty()) return usageError(options.error, CATALOGUE_CHECK_USAGE, json);
    const auto version = options.value("version");
    auto root = givenRoot(options);
    // "--root=" counts as given but empty. That must not pass for a missing option, which would
    // silently check the catalogue without an installation.
    if (root && root->empty())
        return usageError("--root is empty; give the installation's root folder", CATALOGUE_CHECK_USAGE, json);
    if (root && !version) return usageError("--root needs --version NAME", CATALOGUE_CHECK_USAGE, json);
    try {
        if (root) {
            const std::string problem = rootFolderProblem(*root, "");
            if (!problem.empty()) return commandError(problem, json);
        }
        const application::Application app(applicationFolder());
        const std::vector<std::string> versions = catalogue_check::catalogueVersions(app);
        // The name is looked up before the check runs, so a mistyped version ends as wrong usage
        // and is not reported as a version without findings.
        if (version && !app_data::isKnownVersion(*version, versions)) return unknownVersion(*version, json, versions);
        const catalogue_check::CatalogueCheck result = catalogue_check::checkCatalogue(app, version, root);
        const std::string summary = "Checked " + text_util::plural(result.versions, "version", "versions") + ", " +
                                    text_util::plural(result.pairs, "pair", "pairs") + " of file and pattern" +
                                    (root ? " in \"" + *root + "\"" : std::string()) + ": " +
                                    text_util::plural(result.problems(), "problem", "problems") + ", " +
                                    text_util::plural(result.notes(), "note", "notes") + ".";
        if (json) {
            json_output::print(catalogueCheckJson(result, summary, version, root));
        } else {
            std::vector<std::vector<std::string>> rows{{"VERSION", "PARAMETER", "FILE", "FINDING"}};
            for (const catalogue_check::CatalogueFinding& finding : result.findings)
                rows.push_back(findingCells(finding));
            std::cout << (rows.size() > 1 ? table(rows) + "\n" : "") << summary << "\n";
        }
        return result.problems() == 0 ? ExitCode::Done : ExitCode::Differences;
    } catch (const std::exception& error) {
        return failure(error, json);
    }
}

// What the command says of a derivation besides its summary: the notes for standard error (a line for each
// parameter left out and each pair dropped, with the reasons) and the same as the JSON document's lists.
struct DerivationReport
{
    std::string notes;
    std::size_t pairs = 0; // kept
    json_output::Json kept = json_output::Json::array();
    json_output::Json left_out = json_output::Json::array();
    // Holds pairs of parameters that were kept all the same. The pairs of a parameter left out
    // stand as reasons inside left_out instead.
    json_output::Json dropped = json_output::Json::array();
};

// Sorts the flat list of reasons by the parameter each one names: under a parameter left out they
// explain why it is missing, under a kept one they are single pairs dropped. Text and lists are
// filled in the same loops, so they tell the same things in the same order.
DerivationReport describeDerivation(const catalogue_derive::Derivation& result)
{
    DerivationReport report;
    for (const std::string& parameter : result.left_out) {
        report.notes += "left out: " + parameter + "\n";
        json_output::Json reasons = json_output::Json::array();
        for (const catalogue_check::CatalogueFinding& reason : result.reasons) {
            if (reason.parameter != parameter) continue;
            report.notes += "  " + reason.file + ": " + reason.text + "\n";
            reasons.push_back({{"file", reason.file}, {"text", reason.text}});
        }
        report.left_out.push_back({{"parameter", parameter}, {"reasons", std::move(reasons)}});
    }
    for (const catalogue_derive::CatalogueParameter& parameter : result.kept) {
        // Counts the pairs that remained, as the derivation returns a kept parameter with just the
        // files that go into the summary's number.
        report.pairs += parameter.files.size();
        report.kept.push_back(parameter.name);
        for (const catalogue_check::CatalogueFinding& reason : result.reasons) {
            if (reason.parameter != parameter.name) continue;
            report.notes += "pair dropped from " + parameter.name + ": " + reason.file + ": " + reason.text + "\n";
            report.dropped.push_back({{"parameter", parameter.name}, {"file", reason.file}, {"text", reason.text}});
        }
    }
    return report;
}

// Prints the drafted element on standard output and the rest on standard error, so the output can
// be redirected to a file without notes in it. All three options are required, and an empty value
// is refused like a missing one. A parameter left out gives the exit code Differences; pairs
// dropped from kept parameters do not.
ExitCode runCatalogueDerive(const std::vector<std::string>& args)
{
    const CommandOptions options = parseCommandOptions(args, {"from", "root", "name"}, {"json"});
    const bool json = options.flag("json");
    if (options.help) {
        std::cout << CATALOGUE_DERIVE_USAGE;
        return ExitCode::Done;
    }
    if (!options.error.empty()) return usageError(options.error, CATALOGUE_DERIVE_USAGE, json);
    const auto from = options.value("from");
    auto root = givenRoot(options);
    const auto name = options.value("name");
    if (!from || from->empty()) return usageError("--from VERSION is required", CATALOGUE_DERIVE_USAGE, json);
    if (!root || root->empty()) return usageError("--root FOLDER is required", CATALOGUE_DERIVE_USAGE, json);
    if (!name || name->empty()) return usageError("--name NEW is required", CATALOGUE_DERIVE_USAGE, json);
    try {
        const application::Application app(applicationFolder());
        const std::vector<std::string> versions = catalogue_check::catalogueVersions(app);
        if (!app_data::isKnownVersion(*from, versions)) return unknownVersion(*from, json, versions);
        const std::string problem = rootFolderProblem(*root, "");
        if (!problem.empty()) return commandError(problem, json);
        const catalogue_derive::Derivation result = catalogue_derive::deriveVersion(app, *from, *root, *name);
        // A name already in the catalogue does not stop the draft. It is told as a note in the
        // text form and as name_taken in the JSON form, where the notes are not printed.
        const bool name_taken = app_data::isKnownVersion(*name, versions);
        // Not const, because the note about the name is put in front of the notes and the JSON
        // lists are moved out further down.
        DerivationReport report = describeDerivation(result);
        if (name_taken)
            report.notes = "note: the catalogue has a version \"" + *name +
                           "\" already; the program uses the first of a name\n" + report.notes;
        const std::string summary = "Derived " + *name + " from " + *from + " in \"" + *root +
                                    "\": " + text_util::plural(result.kept.size(), "parameter", "parameters") +
                                    " kept with " + text_util::plural(report.pairs, "pair", "pairs") + ", " +
                                    std::to_string(result.left_out.size()) + " left out.";
        if (json) {
            json_output::Json out = json_output::document("catalogue derive");
            out["summary"] = summary;
            out["from"] = *from;
            out["root"] = *root;
            out["name"] = *name;
            out["name_taken"] = name_taken;
            out["element"] = result.element;
            out["kept"] = std::move(report.kept);
            out["left_out"] = std::move(report.left_out);
            out["dropped_pairs"] = std::move(report.dropped);
            json_output::print(out);
        } else {
            std::cout << result.element;
            // The element should be out before the notes follow on the other stream, so that the
            // two keep their order where both go to one console.
            std::cout.flush();
            std::cerr << report.notes << summary << "\n";
        }
        return result.left_out.empty() ? ExitCode::Done : ExitCode::Differences;
    } catch (const std::exception& error) {
        return failure(error, json);
    }
}

} // namespace

// Compares an installation with the configuration and prints the outcome. Options that are absent
// stay unset down to checkInstallation, which receives them as optionals; only a version given
// here is looked up in the catalogue beforehand. Any state other than a clean result gives the
// exit code Differences.
ExitCode runCheckCommand(const std::vector<std::string>& args)
{
    const CommandOptions options = parseCommandOptions(args, {"root", "version", "configuration"}, {"all", "json"});
    const bool json = options.flag("json");
    if (options.help) {
        std::cout << CHECK_USAGE;
        return ExitCode::Done;
    }
    if (!options.error.empty()) return usageError(options.error, CHECK_USAGE, json);
    const auto root = givenRoot(options);
    const auto version = options.value("version");
    if (root && root->empty())
        return usageError("--root is empty; give the installation's root folder", CHECK_USAGE, json);
    const auto configuration = options.value("configuration");
    // An empty name is what loadApplication gets when the option is absent, so without this test
    // "--configuration=" would quietly use the application folder's file.
    if (configuration && configuration->empty())
        return usageError("--configuration is empty; give a configuration file", CHECK_USAGE, json);
    try {
        // Reads app_data.xml and configurations.xml as the engine does; a missing or malformed one ends here.
        const application::Application app = loadApplication(configuration ? fromStartFolder(*configuration) : "");
        const std::vector<std::string>& versions = app.catalogue().versions_list;
        if (version && !app_data::isKnownVersion(*version, versions)) return unknownVersion(*version, json, versions);
        // The folder tested is the one given, trimmed, or else the stored import root. Testing it
        // first gives one message about the folder instead of a list of unreadable places.
        const std::string problem =
            rootFolderProblem(root ? text_util::trimWhitespace(*root)
                                   : configuration_parameter_manager::readTransferSettings(app).root_folderpath_import,
                              "the import root folder");
        if (!problem.empty()) return commandError(problem, json);
        const installation_check::InstallationCheck result = installation_check::checkInstallation(app, root, version);
        if (json)
            json_output::print(checkJson(result, options.flag("all")));
        else
            std::cout << checkReport(result, options.flag("all"));
        return result.clean() ? ExitCode::Done : ExitCode::Differences;
    } catch (const std::exception& error) {
        return failure(error, json);
    }
}

// Takes the first argument as the action and passes the rest on to that command's own parser. The
// help of the pair is answered here, while "check --help" reaches runCatalogueCheck.
ExitCode runCatalogueCommand(const std::vector<std::string>& args)
{
    // Searched by hand because the options are not parsed until the action is known, and an error
    // about the action itself should also come as JSON when asked for.
    const bool json = std::find(args.begin(), args.end(), "--json") != args.end();
    if (args.empty() || args.front() == "--json")
        return usageError(R"(catalogue needs "check" or "derive")", CATALOGUE_USAGE, json);
    const std::string& action = args.front();
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (action == "--help" || action == "-h" || action == "/?") {
        std::cout << CATALOGUE_USAGE;
        return ExitCode::Done;
    }
    // Must come before the call: the error document and the hint to "--help" use this name. For an
    // unknown action the name set earlier stays, so the hint leads to the help of catalogue.
    if (action == "check" || action == "derive") setCommandName("catalogue " + action);
    if (action == "check") return runCatalogueCheck(rest);
    if (action == "derive") return runCatalogueDerive(rest);
    return usageError("unknown catalogue command \"" + action + "\"", CATALOGUE_USAGE, json);
}
