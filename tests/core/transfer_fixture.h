// transfer_fixture.h: an application folder with a small catalogue, configurations.xml and product files.
#pragma once

#include "app_folder_fixture.h"

#include "app_data.h"
#include "line_ends.h"
#include "xml_text.h"

#include <string>
#include <utility>
#include <vector>

// Builds the two XML files that a transfer works on, loads the application from them, and reads
// back what a run left in configurations.xml and in the log. Tests call setUpTransfer first, then
// write their product files and start a run. The readers work on plain text and rely on the layout
// of the files, so a change of format in the log or in the stored XML must be followed here.
class TransferTest : public AppFolderTest
{
  protected:
    struct FileEntry
    {
        std::string path;
        std::string pattern;
    };
    using VersionParameters = std::vector<std::pair<std::string, std::vector<FileEntry>>>;
    using Catalogue = std::vector<std::pair<std::string, VersionParameters>>;

    // Tests fill this by position, and all four members are strings, so a changed order would
    // still compile but swap roots and versions.
    struct Settings
    {
        std::string export_root;
        std::string import_root;
        std::string export_version;
        std::string import_version;
    };

    static std::string configurationXml(const Settings& settings,
                                        const std::vector<std::pair<std::string, std::string>>& parameters)
    {
        std::string xml = "<configurations>\n<folderpaths>";
        xml += "<folderpath name=\"folderpath for export\">" + xmlEscaped(settings.export_root) + "</folderpath>";
        xml += "<folderpath name=\"folderpath for import\">" + xmlEscaped(settings.import_root) + "</folderpath>";
        xml += "</folderpaths>\n<versions>";
        xml += "<version name=\"version for export\">" + xmlEscaped(settings.export_version) + "</version>";
        xml += "<version name=\"version for import\">" + xmlEscaped(settings.import_version) + "</version>";
        xml += "</versions>\n<parameters><priority name=\"Main\"><p name=\"All\">\n";
        for (const auto& [name, value] : parameters)
            xml += "<parameter name=\"" + xmlEscaped(name) + "\">" + xmlEscaped(value) + "</parameter>\n";
        xml += "</p></priority></parameters>\n</configurations>\n";
        return xml;
    }

    // Paths and patterns are escaped because the patterns hold quotes and angle brackets, which
    // would otherwise break the XML. A version without parameters gives an empty element.
    static std::string catalogueXml(const Catalogue& catalogue)
    {
        std::string xml = "<app_data>\n";
        for (const auto& [version, parameters] : catalogue) {
            xml += "<version name=\"" + xmlEscaped(version) + "\">\n";
            for (const auto& [name, files] : parameters) {
                xml += "<parameter name=\"" + xmlEscaped(name) + "\">";
                for (const auto& file : files)
                    xml += "<file><filepath>" + xmlEscaped(file.path) + "</filepath><regex_pattern>" +
                           xmlEscaped(file.pattern) + "</regex_pattern></file>";
                xml += "</parameter>\n";
            }
            xml += "</version>\n";
        }
        return xml + "</app_data>\n";
    }

    // Writes both files and reads the catalogue as start-up does.
    void setUpTransfer(const Settings& settings, const std::vector<std::pair<std::string, std::string>>& parameters,
                       const Catalogue& catalogue)
    {
        // Both files must be in place before loadApp reads them. A test that edits one of them as
        // text afterwards has to load again.
        writeFile("configurations.xml", configurationXml(settings, parameters));
        writeFile("app_data.xml", catalogueXml(catalogue));
        loadApp();
    }

    // The stored text of a parameter element of configurations.xml (entities of the test's own escaping undone).
    static std::string storedValue(const std::string& name)
    {
        // Line ends as an XML reader sees them: the file has the platform's.
        const std::string xml = line_ends::normaliseLineEnds(readFile("configurations.xml"));
        // The closing quote keeps a name from matching a longer one that begins with it; leaving
        // out the ">" lets an element with further attributes, or a self-closed one, match too.
        const std::string open = "<parameter name=\"" + xmlEscaped(name) + "\"";
        const auto at = xml.find(open);
        if (at == std::string::npos) return "<missing>";
        const auto tag_end = xml.find('>', at);
        // A self-closed element has no closing tag of its own; searching on would take the text up
        // to the end of a later parameter.
        if (xml[tag_end - 1] == '/') return "";
        const auto close = xml.find("</parameter>", tag_end);
        std::string text = xml.substr(tag_end + 1, close - tag_end - 1);
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '&') {
                out += text[i];
                continue;
            }
            // One pass from left to right, so text that an entity yields is not read again:
            // "&amp;lt;" gives "&lt;", not "<". For "a&amp;b", i goes from 1 to the semicolon at
            // 5, and the loop moves on to "b".
            const auto semicolon = text.find(';', i);
            const std::string entity = text.substr(i, semicolon - i + 1);
            // Whatever is not one of the four named entities counts as a carriage return, so a
            // value with another character reference would be read wrongly.
            out += entity == "&amp;"    ? "&"
                   : entity == "&lt;"   ? "<"
                   : entity == "&gt;"   ? ">"
                   : entity == "&quot;" ? "\""
                                        : "\r";
            i = semicolon;
        }
        return out;
    }

    // Timed entries of a piece of the log ("\n[stamp] text..."), stamps removed.
    static std::vector<std::string> timedEntries(const std::string& text)
    {
        std::vector<std::string> entries;
        std::size_t pos = 0;
        while (pos < text.size()) {
            EXPECT_TRUE(text[pos] == '\n' && isStamp(text, pos + 1)) << "not a timed entry: " << text.substr(pos);
            // A line in an entry's text may itself begin with "["; only one followed by a stamp
            // starts the next entry.
            std::size_t next = text.find("\n[", pos + 1);
            while (next != std::string::npos && !isStamp(text, next + 1))
                next = text.find("\n[", next + 1);
            // The 23 characters skipped are the line feed, the stamp with its brackets (21, as in
            // "[dd/mm/yyyy hh:mm:ss]") and the blank after it.
            entries.push_back(text.substr(pos + 23, next == std::string::npos ? std::string::npos : next - pos - 23));
            pos = next == std::string::npos ? text.size() : next;
        }
        return entries;
    }

    struct LogParts
    {
        std::vector<std::string> before; // timed entries before the banner
        std::vector<std::string> after;  // and after it
    };

    // Splits the log at the untimed banner entry, which must be there exactly once.
    static LogParts splitAtBanner(const std::string& title)
    {
        const std::string rule(42, '-');
        const std::string banner = "\n\n\n\n\n\n" + rule + "\n" + title + "\n" + rule + "\n\n";
        const std::string text = logText();
        const auto at = text.find(banner);
        // The second search starts one character after the first hit, so a banner written twice
        // fails as well as a missing one.
        if (at == std::string::npos || text.find(banner, at + 1) != std::string::npos) {
            ADD_FAILURE() << "not one banner \"" << title << "\" in the log:\n" << text;
            // ADD_FAILURE does not end the test, so empty lists go back and the caller's own
            // checks still run.
            return {};
        }
        // The banner's line feeds belong to neither piece, so the second must begin with the line
        // feed of a timed entry. An empty piece gives an empty list.
        return {timedEntries(text.substr(0, at)), timedEntries(text.substr(at + banner.size()))};
    }
};
