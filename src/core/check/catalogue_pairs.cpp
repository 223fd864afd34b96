// catalogue_pairs.cpp: reading the catalogue's elements as the program does, and checking single pairs of file and
// pattern, in their form and in an installation's files.
#include "catalogue_pairs.h"

#include "detail/transfer_steps.h"
#include "platform_paths.h"
#include "secret_masking.h"
#include "text_files.h"
#include "text_util.h"

#include <algorithm>

namespace catalogue_pairs {

using check_support::CATALOGUE_GROUPS;
using check_support::droppedText;

namespace {

// How many lines a finding about several matches names.
constexpr std::size_t LINES_SHOWN = 5;

// The line of each offset (in ascending order), from one running count.
std::vector<std::size_t> linesOf(std::string_view text, const std::vector<std::size_t>& offsets)
{
    // The offsets must ascend: each count starts where the previous one stopped, and a smaller
    // offset would hand std::count a reversed range.
    std::vector<std::size_t> lines;
    std::size_t line = 1;
    std::size_t counted = 0;
    for (const std::size_t offset : offsets) {
        line += static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(counted),
                                                    text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
        counted = offset;
        lines.push_back(line);
    }
    return lines;
}

// Whether a file's text is XML: its first character after a byte-order mark and white space is "<".
bool looksLikeXml(std::string_view text)
{
    // The byte-order mark takes three bytes in UTF-8.
    std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n'))
        ++at;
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
    // Searching from offset - 1 keeps a line feed at offset itself from being taken as the start
    // of the line. Offset 0 is handled apart because the subtraction would wrap around.
    const std::size_t line = offset == 0 ? 0 : text.rfind('\n', offset - 1) + 1; // npos + 1 is 0
    bool quoted = false;
    for (std::size_t i = line; i < offset; ++i) {
        // An escaped character inside a string is skipped, so \" does not end the string.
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

} // namespace

// Tries one pattern in one file, reporting through add. An unreadable file, a failing search or no
// match ends the check, since the later steps need a first match. The template can be defined here
// because check, in the same file, is its only caller.
template <class Add>
void PairChecker::checkInFile(const regex_util::Regex& regex, const std::string& path, bool three_groups, bool secret,
                              const Add& add)
{
    const FileText& file = read(path);
    if (!file.read) {
        add(Severity::Problem, "the file cannot be read: " + file.reason);
        return;
    }
    const std::string& text = file.text;
    std::vector<regex_util::Match> matches;
    try {
        // A pattern that compiled can still fail while searching; that becomes a finding of this
        // pair and the other pairs go on.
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
        std::vector<std::size_t> offsets;
        // At most LINES_SHOWN matches are named: seven matches give five line numbers and "...".
        // Two matches on one line name that line twice.
        for (std::size_t i = 0; i < matches.size() && i < LINES_SHOWN; ++i)
            offsets.push_back(matches[i].begin);
        std::vector<std::string> lines;
        for (const std::size_t line : linesOf(text, offsets))
            lines.push_back(std::to_string(line));
        if (matches.size() > LINES_SHOWN) lines.emplace_back("...");
        add(Severity::Problem, "the pattern matches " + std::to_string(matches.size()) + " times (lines " +
                                   text_util::join(lines) + "); export and import use the first");
    }
    // Only a note, so it does not make check return false.
    if (insideComment(text, first.begin))
        add(Severity::Note,
            "the first match is inside a comment (line " + std::to_string(linesOf(text, {first.begin}).front()) + ")");
    // Group 2 is known to be the value only when the pattern has exactly three groups.
    if (!three_groups) return;
    const std::string_view found = first.group(text, 2);
    // A round trip: putting the found value back unchanged must leave the file as it was. If it
    // does not, the groups leave out part of the match, and droppedText names that part if it can.
    if (transfer_insertion::insertionChanges(text, first, found)) {
        const std::string dropped = droppedText(text, first);
        add(Severity::Problem, "inserting the found value back changes the file: " +
                                   (dropped.empty() ? std::string("its groups do not cover the match in order")
                                                    : "import would drop " + dropped));
    }
    // A value found as " 80 " would be handled as "80", so it would not come back as it stood. The
    // message goes through shownValue because the value may be secret.
    if (text_util::trimBlanks(found) != found)
        add(Severity::Problem, "the found value " + text_util::quoteLiteral(secret_masking::shownValue(found, secret)) +
                                   " has blanks at its ends, which export and import remove");
}

bool PairChecker::check(const std::string& version, const std::string& parameter, const std::string& filepath,
                        const std::string& pattern, std::vector<CatalogueFinding>& findings)
{
    // The list may already hold findings of other pairs. An index is kept, not an iterator, as
    // push_back may reallocate the vector.
    const std::size_t first_finding = findings.size();
    const auto add = [&](Severity severity, std::string text) {
        findings.push_back({severity, version, parameter, filepath, std::move(text)});
    };
    // Problems of the path do not end the check, so one call also reports what is wrong with the
    // pattern.
    if (!filepath.starts_with('/'))
        add(Severity::Problem, "the path does not begin with \"/\" (it is appended to the root folder as it is)");
    if (filepath.find('\\') != std::string::npos)
        add(Severity::Problem, "the path holds a backslash; paths use forward slashes");
    const regex_util::Regex* regex = nullptr;
    try {
        // Patterns come from the checker's cache. One that does not compile leaves nothing to
        // count or search with, hence the early return.
        regex = &patterns.get(pattern);
    } catch (const regex_util::RegexError& error) {
        add(Severity::Problem, error.what());
        return false;
    }
    const std::size_t groups = regex->captureCount();
    if (groups != CATALOGUE_GROUPS)
        add(Severity::Problem, "the pattern has " + std::to_string(groups) +
                                   " capturing groups; it needs three (before the value, the value, after it)");
    // Without a root only the form is checked. A wrong group count still lets the file be
    // searched, just without the steps that need the value.
    if (root)
        checkInFile(*regex, platform::productFilePath(*root, filepath), groups == CATALOGUE_GROUPS,
                    sensitive.contains(parameter), add);
    // Looks only at the findings this call added; a pair with nothing but notes passes.
    return std::none_of(findings.begin() + static_cast<std::ptrdiff_t>(first_finding), findings.end(),
                        [](const CatalogueFinding& f) { return f.severity == Severity::Problem; });
}

const PairChecker::FileText& PairChecker::read(const std::string& path)
{
    // Each path is read once per checker, and a failed read is kept as well, so a file that
    // changes later is not seen by the same checker.
    const auto known = files.find(path);
    if (known != files.end()) return known->second;
    FileText file;
    const platform::ReadResult result = text_files::readTextFile(path, file.text);
    file.read = static_cast<bool>(result);
    file.reason = result.reason();
    // The returned reference stays valid while further files are added, as std::map does not move
    // its elements on insertion.
    return files.emplace(path, std::move(file)).first->second;
}

FileElement readFileElement(const xmlNode* file)
{
    const xmlNode* filepath = xml_util::firstChild(file, "filepath");
    const xmlNode* pattern = xml_util::firstChild(file, "regex_pattern");
    FileElement element{xml_util::nodeText(filepath), xml_util::nodeText(pattern), false};
    // Whichever text is there is kept even when the element is incomplete, so incompleteFileText
    // can tell which one is lacking.
    element.complete = filepath && pattern && !element.filepath.empty() && !element.pattern.empty();
    return element;
}

std::string incompleteFileText(const FileElement& file, std::size_t number)
{
    // Meant for incomplete elements only, as the last branch does not test the pattern. A second
    // file element with just a path gives "file 2 lacks a regex_pattern with text".
    const char* missing = file.filepath.empty() && file.pattern.empty() ? "a filepath and a regex_pattern"
                          : file.filepath.empty()                       ? "a filepath"
                                                                        : "a regex_pattern";
    return "file " + std::to_string(number) + " lacks " + missing +
           " with text, so the program treats the parameter as absent in this version";
}

const xmlNode* findVersion(const std::vector<xmlNode*>& versions, const std::string& name)
{
    for (const xmlNode* version : versions) {
        // The first match wins, in line with checkCatalogue, which reports later versions of the
        // same name as ignored.
        if (xml_util::attribute(version, "name") == name) return version;
    }
    return nullptr;
}

std::set<std::string> sensitiveNames(const std::vector<xmlNode*>& versions)
{
    std::set<std::string> names;
    for (const xmlNode* version : versions) {
        for (const xmlNode* parameter : xml_util::childElements(version, "parameter")) {
            std::string name = xml_util::attribute(parameter, "name");
            // The set holds names without their version, so a mark in one version hides the
            // parameter's values in all of them.
            if (secret_masking::isSensitiveName(name) || xml_util::attribute(parameter, "sensitive") == "true")
                names.insert(std::move(name));
        }
    }
    return names;
}

std::vector<std::string> versionNames(const std::vector<xmlNode*>& versions)
{
    std::vector<std::string> names;
    names.reserve(versions.size());
    for (const xmlNode* version : versions)
        names.push_back(xml_util::attribute(version, "name"));
    return names;
}

} // namespace catalogue_pairs
