// synthetic_installation.cpp: web.config-like product files of a given size with the parameters spread through them.
#include "synthetic_installation.h"

#include "xml_text.h"

#include <fstream>
#include <stdexcept>
#include <vector>

namespace synthetic_installation {
namespace {

// Binary mode keeps the BOM and the CR LF ends exactly as built. The single check at the end also
// covers a failed open, because a stream that did not open stays failed through the write.
void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The product files, the catalogue's patterns and configurations.xml all take the name from here,
// so the three agree on it.
std::string parameterName(std::size_t p)
{
    return "Param" + std::to_string(p);
}

// The leading slash is the catalogue's form. generate() cuts it off before joining, since
// appending a path that starts with a slash would replace the root instead of extending it.
std::string relativePath(std::size_t file)
{
    return "/site" + std::to_string(file) + "/web.config";
}

// Three groups: the text up to the opening quote, the value, the closing quote. The quote right
// after the name keeps Param1 from also matching Param10, so each pattern matches one line of its
// file.
std::string pattern(std::size_t p)
{
    return "(<add\\s+key=\"" + parameterName(p) + "\"\\s+value=\")([^\"]*)(\")";
}

// One product file: filler settings with the file's parameters at evenly spread lines, CR LF line ends as on the
// servers the product runs on.
std::string productFile(std::size_t file, const std::vector<std::size_t>& parameters, const std::string& value_prefix,
                        std::size_t bytes, bool comment_filler)
{
    std::string text =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<configuration>\r\n  <appSettings>\r\n";
    const std::size_t line_length = 96; // about the length of a filler line below
    const std::size_t lines = bytes > 200 ? (bytes - 200) / line_length : 1;
    const std::size_t every = parameters.empty() ? lines + 1 : lines / parameters.size() + 1;
    std::size_t next = 0;
    for (std::size_t line = 0; line < lines; ++line) {
        if (line % every == every / 2 && next < parameters.size()) {
            const std::size_t p = parameters[next++];
            text +=
                "    <add key=\"" + parameterName(p) + "\" value=\"" + value_prefix + std::to_string(p) + "\" />\r\n";
            continue;
        }
        if (comment_filler)
            text += "    <!-- Zürich: a comment line " + std::to_string(line) + " of file " + std::to_string(file) +
                    " that says nothing of any setting at all ..... -->\r\n";
        else
            text += "    <add key=\"Setting" + std::to_string(file) + "_" + std::to_string(line) +
                    "\" value=\"Zürich filler value for line " + std::to_string(line) + " of the file\" />\r\n";
    }
    while (next < parameters.size()) {
        const std::size_t p = parameters[next++];
        text += "    <add key=\"" + parameterName(p) + "\" value=\"" + value_prefix + std::to_string(p) + "\" />\r\n";
    }
    text += "  </appSettings>\r\n</configuration>\r\n";
    return text;
}

} // namespace

void generate(const std::filesystem::path& folder, const Shape& shape)
{
    if (shape.files == 0) throw std::invalid_argument("at least one file is needed");
    // The roots are stored in configurations.xml, so they must hold from any working directory;
    // transfer_bench changes into app/ before loading it.
    const std::filesystem::path root = std::filesystem::absolute(folder);
    std::vector<std::vector<std::size_t>> by_file(shape.files);
    // With 2000 parameters and 200 files, file 0 gets 0, 200, ... 1800. The catalogue below
    // repeats p % shape.files and must stay in step, or its patterns would point at the wrong
    // files.
    for (std::size_t p = 0; p < shape.parameters; ++p)
        by_file[p % shape.files].push_back(p);
    for (std::size_t file = 0; file < shape.files; ++file) {
        const std::string relative = relativePath(file).substr(1);
        writeText(root / "source" / relative, productFile(file, by_file[file], "https://source.example/",
                                                          shape.file_kib * 1024, shape.comment_filler));
        writeText(root / "target" / relative,
                  productFile(file, by_file[file], "old-", shape.file_kib * 1024, shape.comment_filler));
    }

    std::string catalogue = "<app_data>\n\t<version name=\"bench\">\n";
    for (std::size_t p = 0; p < shape.parameters; ++p) {
        catalogue += "\t\t<parameter name=\"" + parameterName(p) + "\">\n\t\t\t<file>\n\t\t\t\t<filepath>" +
                     relativePath(p % shape.files) + "</filepath>\n\t\t\t\t<regex_pattern>" + xmlEscaped(pattern(p)) +
                     "</regex_pattern>\n\t\t\t</file>\n\t\t</parameter>\n";
    }
    catalogue += "\t</version>\n</app_data>\n";
    writeText(root / "app" / "app_data.xml", catalogue);

    std::string configuration = "<configurations>\n\t<folderpaths>\n\t\t<folderpath name=\"folderpath for export\">" +
                                xmlEscaped((root / "source").string()) +
                                "</folderpath>\n\t\t<folderpath name=\"folderpath for import\">" +
                                xmlEscaped((root / "target").string()) +
                                "</folderpath>\n\t</folderpaths>\n\t<versions>\n"
                                "\t\t<version name=\"version for export\">bench</version>\n"
                                "\t\t<version name=\"version for import\">bench</version>\n\t</versions>\n"
                                "\t<parameters>\n";
    const std::size_t per_paragraph = 50;
    for (std::size_t p = 0; p < shape.parameters; ++p) {
        // A group spans five paragraphs, 250 parameters: p = 250 opens Group 1 and Section 5. The
        // literal 250 in the name has to follow per_paragraph * 5.
        if (p % (per_paragraph * 5) == 0)
            configuration += "\t\t<priority name=\"Group " + std::to_string(p / 250) + "\">\n";
        if (p % per_paragraph == 0)
            configuration += "\t\t\t<p name=\"Section " + std::to_string(p / per_paragraph) + "\">\n";
        configuration += "\t\t\t\t<parameter name=\"" + parameterName(p) + "\">initial</parameter>\n";
        // p = 249 closes Section 4 and then Group 0. The test for the last parameter closes a
        // paragraph or group that is only partly filled, and the || closes a full one just once.
        if (p % per_paragraph == per_paragraph - 1 || p + 1 == shape.parameters) configuration += "\t\t\t</p>\n";
        if (p % (per_paragraph * 5) == per_paragraph * 5 - 1 || p + 1 == shape.parameters)
            configuration += "\t\t</priority>\n";
    }
    configuration += "\t</parameters>\n</configurations>\n";
    writeText(root / "app" / "configurations.xml", configuration);
}

} // namespace synthetic_installation
