// configuration_check.cpp: the installation check, the catalogue check and the derivation of a new version's
// entries, on the reading, matching and insertion of export and import.
#include "configuration_check.h"

#include "app_data.h"
#include "configuration_parameter_manager.h"
#include "installer_utils.h"
#include "line_ends.h"
#include "platform.h"
#include "platform_files.h"
#include "regex_util.h"
#include "text_util.h"
#include "transfer_steps.h"
#include "utf8_util.h"
#include "xml_util.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>
#include <variant>

namespace configuration_check {
namespace {

// The catalogue's groups: before the value, the value, after it.
constexpr std::uint32_t CATALOGUE_GROUPS = 3;
// How many lines a finding about several matches names.
constexpr std::size_t LINES_SHOWN = 5;

// Why a file that the engine could not read is unreadable: its reader says only "not found".
std::string unreadableReason(const std::string& path)
{
    // The tests run from the file system's own answer to the content, so the first that applies
    // names the most basic cause. The file may have changed since the engine's attempt, so each
    // answer describes it as it is now.
    std::error_code error;
    // An absent path can come back as not_found with the error code set as well. Testing the type
    // before the code gives it the plain "missing"; the code then covers cases such as a parent
    // folder that may not be entered.
    const auto status = std::filesystem::status(platform::fsPath(path), error);
    if (status.type() == std::filesystem::file_type::not_found) return "missing";
    if (error) return "cannot be reached: " + error.message();
    if (std::filesystem::is_directory(status)) return "a folder, not a file";
    if (!std::filesystem::is_regular_file(status)) return "not a regular file";
    std::string bytes;
    if (!platform::readFileBytes(path, bytes)) return "no permission to read it";
    // npos stands for text that is valid throughout. Any other result is a byte offset counted
    // from 0, not a character position.
    const std::size_t bad = utf8_util::firstInvalid(bytes);
    if (bad != std::string::npos) return "not UTF-8 (the first bad byte is at offset " + std::to_string(bad) + ")";
    // Reached when the file is regular, readable and valid UTF-8 after all, for instance because
    // it changed between the engine's attempt and this one.
    return "cannot be read";
}

// A root folder that a check can work in, or CheckError.
void requireFolder(const std::string& root)
{
    // Tested apart from the file system so that an empty setting yields advice on how to supply a
    // root instead of a message about a path "".
    if (root.empty()) throw CheckError("no root folder: give --root FOLDER or store the import root folder");
    std::error_code error;
    const auto status = std::filesystem::status(platform::fsPath(root), error);
    if (status.type() == std::filesystem::file_type::not_found)
        throw CheckError("the root folder \"" + root + "\" does not exist");
    // A status that failed for another reason, such as missing rights on a parent folder, has no
    // directory type either and so ends here too.
    if (!std::filesystem::is_directory(status)) throw CheckError("\"" + root + "\" is not a folder");
}

// The catalogue's patterns compiled as export and import compile them, each once; a pattern that does not compile
// keeps its error.
class Patterns
{
  public:
    // Returns the compiled pattern, or nullptr with error set; on success error stays untouched,
    // so callers start with an empty string. The pointer leads into the map, whose elements keep
    // their address when it grows, and stays valid as long as this object lives.
    const regex_util::Regex* get(const std::string& pattern, std::string& error)
    {
        auto found = compiled.find(pattern);
        if (found == compiled.end()) {
            try {
                // The Regex is built before emplace is entered, so a pattern that throws leaves no
                // entry behind and the handler can store its error under the same key.
                found = compiled.emplace(pattern, regex_util::Regex(pattern)).first;
            } catch (const regex_util::RegexError& failure) {
                // Keeping the failure as the other alternative means that a broken pattern used by
                // many files is compiled once and reports the same text each time.
                found = compiled.emplace(pattern, std::string(failure.what())).first;
            }
        }
        if (const auto* regex = std::get_if<regex_util::Regex>(&found->second)) return regex;
        error = std::get<std::string>(found->second);
        return nullptr;
    }

  private:
    // Keyed by the pattern's exact text; each entry holds either the compiled form or the error,
    // never both.
    std::unordered_map<std::string, std::variant<regex_util::Regex, std::string>> compiled;
};

std::size_t lineOf(std::string_view text, std::size_t offset)
{
    return static_cast<std::size_t>(
               std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n')) +
           1;
}

// Whether a file's text is XML: its first character after a byte-order mark and white space is "<".
bool looksLikeXml(std::string_view text)
{
    // The byte-order mark takes three bytes in UTF-8 and would otherwise hide the "<" behind it.
    std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n'))
        ++at;
    // The bound is tested again because an empty or wholly blank text runs the loop to its end;
    // such a text does not count as XML.
    return at < text.size() && text[at] == '<';
}

// Whether offset lies inside a comment: an XML comment anywhere, and in a file that is not XML a /* */ block or a
// // line comment that does not stand inside a double-quoted string.
bool insideComment(std::string_view text, std::size_t offset)
{
    const auto opened = [&](std::string_view open, std::string_view close) {
        const std::size_t start = text.rfind(open, offset);
        if (start == std::string_view::npos) return false;
        const std::size_t end = text.find(close, start + open.size());
        return end == std::string_view::npos || end + close.size() > offset;
    };
    if (opened("<!--", "-->")) return true;
    if (looksLikeXml(text)) return false;
    if (opened("/*", "*/")) return true;
    // Searching from offset - 1 keeps a match that begins with a line feed on the line which that
    // line feed ends. Offset 0 is taken apart because the subtraction would wrap around.
    const std::size_t line = offset == 0 ? 0 : text.rfind('\n', offset - 1) + 1; // npos + 1 is 0
    bool quoted = false;
    for (std::size_t i = line; i < offset; ++i) {
        // Within quotes a backslash takes the next character with it, so an escaped quote does not
        // end the string. Outside quotes it has no such meaning here.
        if (text[i] == '\\' && quoted) {
            ++i;
        } else if (text[i] == '"') {
            quoted = !quoted;
        } else if (!quoted && text.compare(i, 2, "//") == 0) {
            return true;
        }
    }
    return false;
}

// The text of the match that its groups 1 to 3 do not cover, which an insertion drops: one literal, or a list of
// them when there are several pieces; "" when the groups cover the match.
std::string droppedText(std::string_view text, const regex_util::Match& match)
{
    // The groups' ranges are gathered and sorted, then swept from left to right; whatever lies
    // between them inside the match is a dropped piece.
    std::vector<std::pair<std::size_t, std::size_t>> covered;
    for (std::size_t group = 1; group <= CATALOGUE_GROUPS && group < match.groups.size(); ++group) {
        const auto [begin, end] = match.groups[group];
        // A group that took no part in the match, such as one in an unused alternative, has no
        // range and covers nothing.
        if (begin != regex_util::Match::UNSET) covered.emplace_back(begin, end);
    }
    // Groups can be nested or can be captured out of textual order through lookarounds, and the
    // sweep needs them by rising start.
    std::sort(covered.begin(), covered.end());
    std::vector<std::string> pieces;
    // The end of what is covered so far. For a match 10 to 30 with groups 10-14, 16-20 and 20-30
    // it moves to 14, then finds the gap 14-16, moves to 20 and to 30, so the result is the one
    // piece of two bytes at 14.
    std::size_t at = match.begin;
    for (const auto& [begin, end] : covered) {
        // A group inside a lookahead can lie beyond the match, so the piece is cut at the match's
        // end.
        if (begin > at && at < match.end) pieces.emplace_back(text.substr(at, std::min(begin, match.end) - at));
        // The maximum keeps a nested group, which ends before the group around it, from moving the
        // position back and reporting covered text as a gap.
        at = std::max(at, end);
    }
    // What follows the last group; with no group set at all, this is the whole match.
    if (at < match.end) pieces.emplace_back(text.substr(at, match.end - at));
    if (pieces.empty()) return "";
    return pieces.size() == 1 ? text_util::quoteLiteral(pieces.front()) : text_util::listLiteral(pieces);
}

// A product file as the engine reads it, kept for the pairs that follow; with the reason when it is unreadable.
struct FileText
{
    bool read = false;
    std::string text;
    std::string reason;
};

// Checks single pairs of file and pattern: their form, and in an installation, what export and import would do.
class PairChecker
{
  public:
    // Without a root the pairs are checked for their form alone and no product file is opened.
    explicit PairChecker(std::optional<std::string> root) : root(std::move(root)) {}

    // Appends the findings of one pair; true when none of them is a problem.
    bool check(const std::string& version, const std::string& parameter, const std::string& filepath,
               const std::string& pattern, std::vector<CatalogueFinding>& findings)
    {
        // The caller's list may already hold findings of other pairs. The count marks where this
        // pair's begin, and unlike an iterator it stays valid when the list reallocates.
        const std::size_t first_finding = findings.size();
        const auto add = [&](Severity severity, std::string text) {
            findings.push_back({severity, version, parameter, filepath, std::move(text)});
        };
        // Root and path are joined without a separator: "/srv/app" and "conf/a.xml" would name
        // "/srv/appconf/a.xml".
        if (!filepath.starts_with('/'))
            add(Severity::Problem, "the path does not begin with \"/\" (it is appended to the root folder as it is)");
        if (filepath.find('\\') != std::string::npos)
            add(Severity::Problem, "the path holds a backslash; paths use forward slashes");
        std::string error;
        const regex_util::Regex* regex = patterns.get(pattern, error);
        // Nothing further can be tried without a compiled pattern; findings about the path have
        // been added already and stand beside the error.
        if (!regex) {
            add(Severity::Problem, error);
            return false;
        }
        const std::size_t groups = regex->captureCount();
        // A wrong number of groups does not end the check: the pattern is still tried in the file,
        // so that a missing file or a failed match is reported in the same run. The steps that
        // need the groups are left out there.
        if (groups != CATALOGUE_GROUPS)
            add(Severity::Problem, "the pattern has " + std::to_string(groups) +
                                       " capturing groups; it needs three (before the value, the value, after it)");
        if (root) checkInFile(*regex, *root + filepath, groups == CATALOGUE_GROUPS, add);
        // A pair with nothing but notes passes, which is what lets deriveVersion keep a pair whose
        // match stands in a comment.
        return std::none_of(findings.begin() + static_cast<std::ptrdiff_t>(first_finding), findings.end(),
                            [](const CatalogueFinding& f) { return f.severity == Severity::Problem; });
    }

  private:
    template <class Add>
    void checkInFile(const regex_util::Regex& regex, const std::string& path, bool three_groups, const Add& add)
    {
        // The reference leads into the map of files and stays valid, so the views taken from its
        // text below do too.
        const FileText& file = read(path);
        if (!file.read) {
            add(Severity::Problem, "the file cannot be read: " + file.reason);
            return;
        }
        const std::string& text = file.text;
        std::vector<regex_util::Match> matches;
        // A pattern that compiles can still fail while matching, for example at the match limit,
        // and that failure depends on the file's text.
        try {
            matches = regex.findAll(text, regex_util::Subject::ValidUtf8);
        } catch (const regex_util::RegexError& failure) {
            add(Severity::Problem, failure.what());
            return;
        }
        if (matches.empty()) {
            add(Severity::Problem, "the pattern does not match");
            return;
        }
        const regex_util::Match& first = matches.front();
        if (matches.size() > 1) {
            std::string lines;
            for (std::size_t i = 0; i < matches.size() && i < LINES_SHOWN; ++i)
                lines += (i ? ", " : "") + std::to_string(lineOf(text, matches[i].begin));
            if (matches.size() > LINES_SHOWN) lines += ", ...";
            add(Severity::Problem, "the pattern matches " + std::to_string(matches.size()) + " times (lines " + lines +
                                       "); export and import use the first");
        }
        // This is a note because the insertion itself works there; the value may just have no
        // effect on the product.
        if (insideComment(text, first.begin))
            add(Severity::Note,
                "the first match is inside a comment (line " + std::to_string(lineOf(text, first.begin)) + ")");
        // With another number of groups, group 2 need not be the value or even exist, and the
        // count has been reported by check.
        if (!three_groups) return;
        const std::string_view found = first.group(text, 2);
        // Putting back the value just found must reproduce the text exactly; if it does not, the
        // three groups do not rebuild the match. With the pattern (a=)(\d+) *(;) the text "a=5  ;"
        // would come back as "a=5;", and the two blanks are reported as dropped.
        if (transfer_steps::insertionChanges(text, first, found)) {
            const std::string dropped = droppedText(text, first);
            // The dropped text can be empty although the file changes: overlapping or reordered
            // groups cover every character and still do not yield the match when joined.
            add(Severity::Problem, "inserting the found value back changes the file: " +
                                       (dropped.empty() ? std::string("its groups do not cover the match in order")
                                                        : "import would drop " + dropped));
        }
        // Even a pair that rebuilds its match fails here if group 2 takes in blanks: a found "5 "
        // would come back as "5" after an export and an import.
        if (text_util::trimBlanks(found) != found)
            add(Severity::Problem, "the found value " + text_util::quoteLiteral(found) +
                                       " has blanks at its ends, which export and import remove");
    }

    // Reads each path once, failures included, so many pairs on one missing file cost one attempt.
    // The text is kept as it was on disk, because the pairs are tried independently and none
    // changes it for the next.
    const FileText& read(const std::string& path)
    {
        const auto known = files.find(path);
        if (known != files.end()) return known->second;
        FileText file;
        file.read = installer_utils::readTextFile(path, file.text);
        if (!file.read) file.reason = unreadableReason(path);
        return files.emplace(path, std::move(file)).first->second;
    }

    std::optional<std::string> root;
    Patterns patterns;
    std::map<std::string, FileText> files;
};

// Decides the places of one import in order, each on its file as the places before it would leave it.
class PlaceComparer
{
  public:
    explicit PlaceComparer(std::string root) : root(std::move(root)) {}

    // Sets the row's status, matches and installed value (and detail) from its file and the pattern.
    void compare(PlaceRow& row, const std::string& pattern)
    {
        // The full path is also the key of the files kept, so two rows share their changes when
        // root and filepath give the same string.
        const std::string path = root + row.filepath;
        // The text may lie in the shared buffer, which the next call of load overwrites, so the
        // pointer serves this one row.
        const std::string* file = load(path);
        if (!file) {
            row.status = PlaceStatus::Unreadable;
            row.detail = unreadableReason(path);
            return;
        }
        const std::string& text = *file;
        std::string error;
        const regex_util::Regex* regex = patterns.get(pattern, error);
        std::vector<regex_util::Match> matches;
        try {
            // Without a compiled pattern the error has already been set by get, and the list of
            // matches stays empty.
            if (regex) matches = regex->findAll(text, regex_util::Subject::ValidUtf8);
        } catch (const regex_util::RegexError& failure) {
            error = failure.what();
        }
        // Must come before the test for no matches: a pattern that failed also leaves the list
        // empty and would otherwise be shown as "no match".
        if (!error.empty()) {
            row.status = PlaceStatus::NotChecked;
            row.detail = error;
            return;
        }
        row.matches = matches.size();
        if (matches.empty()) {
            row.status = PlaceStatus::NoMatch;
            return;
        }
        const regex_util::Match& first = matches.front();
        row.installed = first.group(text, 2);
        // The outcome rests on the text after the insertion, not on comparing the two values:
        // equal values can still change a file when the pattern matches text outside its groups.
        const bool changes = transfer_steps::insertionChanges(text, first, row.configured);
        row.first_same = !changes;
        // Several matches outrank the comparison in the status, so first_same is the place where
        // its result survives for such a row.
        if (matches.size() > 1)
            row.status = PlaceStatus::MultipleMatches;
        else
            row.status = changes ? PlaceStatus::Differs : PlaceStatus::Same;
        // A place that stays the same leaves the text for later places as it is, so there is
        // nothing to store.
        if (!changes) return;
        // Set just when the values agree, since the row would otherwise read "differs" beside two
        // equal values without a cause.
        if (row.installed == row.configured) row.detail = droppedText(text, first);
        // Built in a string of its own because text may refer to the very map entry that is
        // replaced below.
        std::string replaced;
        transfer_steps::insertValue(text, first, row.configured, replaced);
        // The configured value can carry carriage returns into the text; they are normalised
        // before later patterns are matched against it.
        if (replaced.find('\r') != std::string::npos) replaced = platform::normaliseLineEnds(replaced);
        // From here on load returns this text instead of the file on disk. If one place turns
        // port=80 into port=81, the next place in the same file is matched against port=81. The
        // reference text must not be used after this line.
        files[path] = std::move(replaced);
    }

  private:
    // The file's text as the places before would leave it; nullptr when it cannot be read. Files are kept for the
    // places that follow (most name a file that places before named too) up to KEPT_BYTES; past that a file is read
    // for each place, as import reads it. A file that a place would change is always kept.
    const std::string* load(const std::string& path)
    {
        // This lookup comes first because the map may hold a changed text that the disk does not
        // have.
        const auto known = files.find(path);
        if (known != files.end()) return &known->second;
        if (!installer_utils::readTextFile(path, buffer)) return nullptr;
        // The file just read is counted before the comparison: with 60 MiB kept, a file of 5 MiB
        // is handed out from the buffer and not stored, while a later one of 3 MiB still fits.
        // Texts stored by compare are not added to the count.
        if (kept + buffer.size() > KEPT_BYTES) return &buffer;
        kept += buffer.size();
        // The buffer gives up its content here and is filled anew by the next read. The address
        // returned stays valid when the map grows.
        return &(files[path] = std::move(buffer));
    }

    // 64 shifted left by 20 is 67,108,864 bytes, that is 64 MiB.
    static constexpr std::size_t KEPT_BYTES = std::size_t{64} << 20;

    std::string root;
    Patterns patterns;
    std::unordered_map<std::string, std::string> files; // by path: as read, or as earlier places would leave it
    std::size_t kept = 0;                               // bytes read into `files`
    std::string buffer;                                 // a file read when `files` is full
};

// A file element of the catalogue as the program reads it: the texts of its first filepath and regex_pattern.
struct FileElement
{
    std::string filepath;
    std::string pattern;
    bool complete = false; // both there and with text
};

// Further filepath or regex_pattern children of the same element are not looked at. The texts are
// returned for an incomplete element too, so that its finding can still name the path.
FileElement readFileElement(const xmlNode* file)
{
    const xmlNode* filepath = xml_util::firstChild(file, "filepath");
    const xmlNode* pattern = xml_util::firstChild(file, "regex_pattern");
    FileElement element{xml_util::nodeText(filepath), xml_util::nodeText(pattern), false};
    element.complete = filepath && pattern && !element.filepath.empty() && !element.pattern.empty();
    return element;
}

// Meant for elements whose complete is false. The number counts from 1 in document order, which
// identifies the element even when it has no path to show.
std::string incompleteFileText(const FileElement& file, std::size_t number)
{
    const char* missing = file.filepath.empty() && file.pattern.empty() ? "a filepath and a regex_pattern"
                          : file.filepath.empty()                       ? "a filepath"
                                                                        : "a regex_pattern";
    return "file " + std::to_string(number) + " lacks " + missing +
           " with text, so the program treats the parameter as absent in this version";
}

// The version elements of app_data.xml and the first one of a name.
const xmlNode* findVersion(const std::vector<xmlNode*>& versions, const std::string& name)
{
    // With two versions of one name the earlier one wins, in line with the duplicate that
    // checkCatalogue reports as ignored.
    for (const xmlNode* version : versions) {
        if (xml_util::attribute(version, "name") == name) return version;
    }
    return nullptr;
}

std::string knownVersionsText(const std::vector<xmlNode*>& versions)
{
    std::string known;
    for (const xmlNode* version : versions)
        known += (known.empty() ? "" : ", ") + xml_util::attribute(version, "name");
    return known.empty() ? "none" : known;
}

// Checks one version element's parameters, each pair with `pairs`.
void checkVersion(const xmlNode* version, const std::set<std::string>& configured, PairChecker& pairs,
                  CatalogueCheck& result)
{
    const std::string version_name = xml_util::attribute(version, "name");
    // Names met so far in this version; it starts empty for each version, since the same parameter
    // is expected in several of them.
    std::set<std::string> seen;
    for (const xmlNode* parameter : xml_util::childElements(version, "parameter")) {
        bool named = false;
        const std::string name = xml_util::attribute(parameter, "name", &named);
        const auto add = [&](Severity severity, const std::string& file, std::string text) {
            result.findings.push_back({severity, version_name, name, file, std::move(text)});
        };
        if (!named) {
            add(Severity::Problem, "", "a parameter element without a name");
            continue;
        }
        // A repeated parameter is passed over whole, so its pairs are neither tried nor counted.
        if (!seen.insert(name).second) {
            add(Severity::Problem, "", "the parameter stands twice in this version; the program ignores the second");
            continue;
        }
        // The check goes on after this finding, so faults in the parameter's files are shown in
        // the same run.
        if (!configured.contains(name))
            add(Severity::Problem, "", "configurations.xml has no parameter of this name; the program ignores it");
        const std::vector<xmlNode*> files = xml_util::childElements(parameter, "file");
        if (files.empty()) add(Severity::Note, "", "no file elements: export finds no value in this version");
        for (std::size_t i = 0; i < files.size(); ++i) {
            const FileElement file = readFileElement(files[i]);
            // An incomplete element is not a pair: it adds a finding but does not raise the number
            // of pairs. The complete ones beside it are still checked, although the program would
            // not use them.
            if (!file.complete) {
                add(Severity::Problem, file.filepath, incompleteFileText(file, i + 1));
                continue;
            }
            // The result is not needed, as the findings go straight into the common list and the
            // problems are counted from there.
            pairs.check(version_name, name, file.filepath, file.pattern, result.findings);
            ++result.pairs;
        }
    }
}

// The pairs of one parameter of version `from` that pass in the installation; the reasons of the others.
CatalogueParameter deriveParameter(const xmlNode* parameter, const std::string& from, PairChecker& pairs,
                                   std::vector<CatalogueFinding>& reasons)
{
    CatalogueParameter kept{xml_util::attribute(parameter, "name"), {}};
    std::vector<FileElement> files;
    bool absent = false;
    // All file elements are read before any pair is tried, because a single incomplete one rules
    // out the whole parameter, and each incomplete one gets its own reason.
    for (const xmlNode* file : xml_util::childElements(parameter, "file")) {
        files.push_back(readFileElement(file));
        if (files.back().complete) continue;
        reasons.push_back({Severity::Problem, from, kept.name, files.back().filepath,
                           incompleteFileText(files.back(), files.size())});
        absent = true;
    }
    // The program reads the parameter as absent in `from`: no pair of it is taken.
    if (absent) return kept;
    for (const FileElement& file : files) {
        // Each pair gets its own list, so notes on a pair that passes are discarded with it and do
        // not appear among the reasons for dropping something.
        std::vector<CatalogueFinding> findings;
        if (pairs.check(from, kept.name, file.filepath, file.pattern, findings)) {
            // A parameter can be kept with part of its files; the pairs that failed are found in
            // the reasons.
            kept.files.push_back({file.filepath, file.pattern});
            continue;
        }
        std::copy_if(findings.begin(), findings.end(), std::back_inserter(reasons),
                     [](const CatalogueFinding& finding) { return finding.severity == Severity::Problem; });
    }
    return kept;
}

} // namespace

// ---- installation ----------------------------------------------------------------------------------------------

const char* statusName(PlaceStatus status)
{
    // There is no default branch, so compilers that check enum switches can point out a status
    // added without a name. The empty string at the end is for values outside the enumeration.
    switch (status) {
    case PlaceStatus::Same:
        return "same";
    case PlaceStatus::Differs:
        return "differs";
    case PlaceStatus::NoMatch:
        return "no match";
    case PlaceStatus::MultipleMatches:
        return "multiple matches";
    case PlaceStatus::Unreadable:
        return "unreadable";
    case PlaceStatus::NotChecked:
        return "not checked";
    }
    return "";
}

std::size_t InstallationCheck::count(PlaceStatus status) const
{
    return static_cast<std::size_t>(
        std::count_if(places.begin(), places.end(), [status](const PlaceRow& row) { return row.status == status; }));
}

InstallationCheck checkInstallation(const std::optional<std::string>& root, const std::optional<std::string>& version)
{
    // The stored settings are read even when both arguments are given; an argument replaces its
    // own half and leaves the other as stored.
    configuration_parameter_manager::TransferSettings settings =
        configuration_parameter_manager::readTransferSettings();
    InstallationCheck result;
    result.root = root ? text_util::trimWhitespace(*root) : settings.root_folderpath_import;
    result.version = version ? text_util::trimWhitespace(*version) : settings.TRV_version_import;
    if (result.version.empty()) throw CheckError("no version: give --version NAME or store the import version");
    // The version is looked up in the catalogue held in memory, so app_data must have been
    // initialised before; with an empty list every version is refused.
    if (std::find(app_data::versions_list.begin(), app_data::versions_list.end(), result.version) ==
        app_data::versions_list.end())
        throw CheckError("the catalogue knows no version \"" + result.version + "\"");
    requireFolder(result.root);

    // Held until the function ends, since the index below is built from this document's tree.
    const auto doc = xml_util::parseXmlFile(app_data::CONFIG_FILENAME);
    const auto elements = transfer_steps::indexParameters(doc.get());
    // One comparer serves all parameters: it carries the changes of earlier places to later ones,
    // so the loops must keep the order of the import.
    PlaceComparer places(result.root);
    for (const app_data::Parameter& parameter : app_data::parameter_data_list) {
        const std::string& name = parameter.getParameterName();
        const app_data::VersionEntry* entry = parameter.getVersionEntry(result.version);
        if (!entry) {
            result.not_in_this_version.push_back(name);
            continue;
        }
        const auto element = elements.find(name);
        // The parameter list was loaded earlier and configurations.xml is read now, so the two can
        // disagree. This ends the whole check, because without the element there is no value to
        // compare.
        if (element == elements.end())
            throw installer_utils::FileError(std::string(app_data::CONFIG_FILENAME) + ": the parameter \"" + name +
                                             "\" is no longer in the file");
        // One value goes to all places of the parameter, so it is worked out once before the loop.
        const std::string value = transfer_steps::importValue(element->second);
        // Paths and patterns are two parallel lists: index i in both describes one place, so they
        // must have the same length.
        for (std::size_t i = 0; i < entry->relative_filepaths.size(); ++i) {
            // The row is filled in place through this reference, which holds until the next row is
            // appended in the following round.
            PlaceRow& row = result.places.emplace_back();
            row.parameter = name;
            row.filepath = entry->relative_filepaths[i];
            row.configured = value;
            places.compare(row, entry->files_regex_patterns[i]);
        }
    }
    return result;
}

// ---- catalogue -------------------------------------------------------------------------------------------------

std::size_t CatalogueCheck::problems() const
{
    return static_cast<std::size_t>(std::count_if(
        findings.begin(), findings.end(), [](const CatalogueFinding& f) { return f.severity == Severity::Problem; }));
}

std::size_t CatalogueCheck::notes() const
{
    // Holds as long as Severity has exactly two values; a third would be counted as a note.
    return findings.size() - problems();
}

std::vector<std::string> catalogueVersions()
{
    // The names are taken as they stand, so repeated and empty ones are in the list too.
    const auto catalogue = xml_util::parseXmlFile(app_data::APP_DATA_FILENAME);
    std::vector<std::string> names;
    for (const xmlNode* version : xml_util::childElements(xmlDocGetRootElement(catalogue.get()), "version"))
        names.push_back(xml_util::attribute(version, "name"));
    return names;
}

CatalogueCheck checkCatalogue(const std::optional<std::string>& version, const std::optional<std::string>& root)
{
    const auto catalogue = xml_util::parseXmlFile(app_data::APP_DATA_FILENAME);
    const auto configuration = xml_util::parseXmlFile(app_data::CONFIG_FILENAME);
    const std::vector<xmlNode*> versions = xml_util::childElements(xmlDocGetRootElement(catalogue.get()), "version");
    // An unknown version is refused before any checking, as the loop below would otherwise skip
    // every element and return a result without findings.
    if (version && !findVersion(versions, *version))
        throw CheckError("the catalogue knows no version \"" + *version +
                         "\"; known versions: " + knownVersionsText(versions));
    // Patterns of several versions tried against one installation would report mismatches that say
    // nothing about the catalogue.
    if (root && !version) throw CheckError("an installation is checked against one version: give its name");
    if (root) requireFolder(*root);

    // The list keeps document order for the notes at the end; the set made from it answers the
    // lookups for each catalogued parameter.
    std::vector<std::string> configured_order;
    for (const xmlNode* element : xml_util::elementsAtPath(xmlDocGetRootElement(configuration.get()),
                                                           {"parameters", "priority", "p", "parameter"}))
        configured_order.push_back(xml_util::attribute(element, "name"));
    const std::set<std::string> configured(configured_order.begin(), configured_order.end());

    CatalogueCheck result;
    // Shared by all versions, so a pattern or a file that several entries use is compiled or read
    // once.
    PairChecker pairs(root);
    std::set<std::string> names;
    std::set<std::string> mentioned;
    // Names and mentioned parameters are collected before the filter on the version, so they
    // describe the whole catalogue whichever version is asked for.
    for (const xmlNode* element : versions) {
        bool named = false;
        const std::string name = xml_util::attribute(element, "name", &named);
        for (const xmlNode* parameter : xml_util::childElements(element, "parameter"))
            mentioned.insert(xml_util::attribute(parameter, "name"));
        // Tells the first element of a name from a repeated one; the insertion must happen for
        // skipped elements as well.
        const bool first = names.insert(name).second;
        if (version && name != *version) continue;
        if (!named || name.empty()) {
            result.findings.push_back({Severity::Problem, name, "", "", "a version without a name"});
            continue;
        }
        if (!first) {
            result.findings.push_back(
                {Severity::Problem, name, "", "",
                 "the version name stands twice; the program uses the first and ignores this one"});
            continue;
        }
        // Counted after the nameless and repeated elements have been left out, so the number
        // covers just those whose parameters are checked.
        ++result.versions;
        checkVersion(element, configured, pairs, result);
    }
    // This comparison concerns the catalogue as a whole and is left out when a single version was
    // asked for.
    if (!version) {
        for (const std::string& name : configured_order) {
            if (name != "Databases" && !mentioned.contains(name))
                result.findings.push_back({Severity::Note, "", name, "",
                                           "no version of the catalogue has this parameter of configurations.xml"});
        }
    }
    return result;
}

// ---- derivation ------------------------------------------------------------------------------------------------

Derivation deriveVersion(const std::string& from, const std::string& root, const std::string& name)
{
    const auto catalogue = xml_util::parseXmlFile(app_data::APP_DATA_FILENAME);
    const std::vector<xmlNode*> versions = xml_util::childElements(xmlDocGetRootElement(catalogue.get()), "version");
    const xmlNode* source = findVersion(versions, from);
    if (!source)
        throw CheckError("the catalogue knows no version \"" + from +
                         "\"; known versions: " + knownVersionsText(versions));
    requireFolder(root);

    Derivation result;
    PairChecker pairs(root);
    std::set<std::string> seen;
    for (const xmlNode* parameter : xml_util::childElements(source, "parameter")) {
        bool named = false;
        // Not const, so that the name can be moved into left_out below.
        std::string parameter_name = xml_util::attribute(parameter, "name", &named);
        // The program reads the first parameter of a name only.
        if (!named || !seen.insert(parameter_name).second) continue;
        CatalogueParameter kept = deriveParameter(parameter, from, pairs, result.reasons);
        // A parameter without any file elements also ends here, and then without a reason, since
        // no pair of it failed.
        if (kept.files.empty())
            result.left_out.push_back(std::move(parameter_name));
        else
            result.kept.push_back(std::move(kept));
    }
    // Built last, when the kept parameters are complete; if nothing was kept, the element holds no
    // parameters.
    result.element = versionElement(name, result.kept);
    return result;
}

std::string versionElement(const std::string& name, const std::vector<CatalogueParameter>& parameters)
{
    // libxml2 takes its strings as unsigned bytes in UTF-8; the cast changes the type, not the
    // content.
    const auto xml = [](const char* text) { return reinterpret_cast<const xmlChar*>(text); };
    xml_util::XmlPtr<xmlDoc> doc(xmlNewDoc(xml("1.0")));
    xmlNode* root = xmlNewDocNode(doc.get(), nullptr, xml("app_data"), nullptr);
    // From here the document owns the tree, so everything is freed with doc even when textChild
    // throws halfway.
    xmlDocSetRootElement(doc.get(), root);
    xmlNode* version = xmlNewChild(root, nullptr, xml("version"), nullptr);
    xmlSetProp(version, xml("name"), xml(name.c_str()));
    // The child is created without content and filled by setText, because xmlNewChild reads "&" in
    // its content argument as the start of an entity reference, and patterns may well contain one.
    const auto textChild = [&](xmlNode* parent, const char* tag, const std::string& text) {
        if (!xml_util::setText(xmlNewChild(parent, nullptr, xml(tag), nullptr), text))
            throw CheckError(std::string(tag) +
                             " holds a character that XML does not allow: " + text_util::quoteLiteral(text));
    };
    for (const CatalogueParameter& parameter : parameters) {
        xmlNode* element = xmlNewChild(version, nullptr, xml("parameter"), nullptr);
        xmlSetProp(element, xml("name"), xml(parameter.name.c_str()));
        for (const CataloguePair& pair : parameter.files) {
            xmlNode* file = xmlNewChild(element, nullptr, xml("file"), nullptr);
            textChild(file, "filepath", pair.filepath);
            textChild(file, "regex_pattern", pair.pattern);
        }
    }
    // The indentation is set while the version hangs below a root, which gives it the depth it
    // needs for pasting into the catalogue.
    xml_util::indentTree(root);
    // The version element alone, at its place below the root: from the line after "<app_data>" to the root's end.
    const std::string whole = xml_util::serialise(doc.get());
    const std::size_t begin = whole.find('\n') + 1;
    // A "<" within a path, a pattern or a name is escaped in the output, so this end tag can be
    // none but the root's own.
    const std::size_t end = whole.rfind("</app_data>");
    return whole.substr(begin, end - begin);
}

} // namespace configuration_check
