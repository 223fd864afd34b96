// configuration_editor_data.cpp: the configurations editor's reading and writing of configurations.xml.
#include "configuration_editor_data.h"

#include "app_data.h"
#include "database_parameter_manager.h"
#include "installer_utils.h"
#include "text_util.h"
#include "xml_util.h"

namespace configuration_editor_data {
namespace {

// Gives nullopt only when no direct child is a text or CDATA node, so `<p/>` and a parameter
// holding just a comment count as having no value. One such child settles it, because nodeText
// then joins them all: "a", a comment and "b" give "ab".
std::optional<std::string> textOf(const xmlNode* element)
{
    for (const xmlNode* child = element->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) return xml_util::nodeText(element);
    }
    return std::nullopt;
}

// The path starts below the root element. The pointers belong to doc, so callers must keep the
// document alive while they use them.
std::vector<xmlNode*> parameterElements(xmlDoc* doc)
{
    return xml_util::elementsAtPath(xmlDocGetRootElement(doc), {"parameters", "priority", "p", "parameter"});
}

bool isDatabases(const xmlNode* parameter)
{
    return xml_util::attribute(parameter, "name") == DATABASES_PARAMETER;
}

} // namespace

// Headings without children stay in the tree as empty groups, and headings with the same name are
// not merged. A missing name reads as "".
std::vector<Priority> readHeadingTree(const std::string& path)
{
    const auto doc = xml_util::parseXmlFile(path);
    std::vector<Priority> tree;
    for (const xmlNode* priority :
         xml_util::elementsAtPath(xmlDocGetRootElement(doc.get()), {"parameters", "priority"})) {
        Priority group{xml_util::attribute(priority, "name"), {}};
        for (const xmlNode* p : xml_util::childElements(priority, "p")) {
            Paragraph paragraph{xml_util::attribute(p, "name"), {}};
            for (const xmlNode* parameter : xml_util::childElements(p, "parameter"))
                paragraph.parameters.push_back({xml_util::attribute(parameter, "name"), textOf(parameter)});
            group.paragraphs.push_back(std::move(paragraph));
        }
        tree.push_back(std::move(group));
    }
    return tree;
}

std::vector<ParameterValue> readParameters(const std::string& path)
{
    const auto doc = xml_util::parseXmlFile(path);
    std::vector<ParameterValue> values;
    for (const xmlNode* parameter : parameterElements(doc.get()))
        values.push_back({xml_util::attribute(parameter, "name"), textOf(parameter)});
    return values;
}

// An empty value would leave the element without a text node, which textOf reads back as nullopt;
// a single line feed keeps it present. So "  a b " is stored as "a b", and "   " as "\n".
std::string storedValueOfBox(const std::string& box_text)
{
    std::string value = text_util::trimBlanks(box_text);
    return value.empty() ? std::string("\n") : value;
}

// All values are set in memory before the one write, so a refused value leaves the file untouched.
// Parameters without a box keep their text, box names without a parameter are ignored, and
// parameters sharing a name all get the same value.
void saveParameterValues(const std::map<std::string, std::string>& box_texts,
                         const std::optional<std::string>& databases_text)
{
    const auto doc = xml_util::parseXmlFile(app_data::CONFIG_FILENAME);
    for (xmlNode* parameter : parameterElements(doc.get())) {
        const std::string name = xml_util::attribute(parameter, "name");
        std::optional<std::string> value;
        if (isDatabases(parameter)) {
            // Databases take only this argument, even if box_texts has an entry of that name;
            // nullopt keeps the stored list.
            value = databases_text;
        } else if (const auto box = box_texts.find(name); box != box_texts.end()) {
            value = storedValueOfBox(box->second);
        }
        if (value && !xml_util::setText(parameter, *value)) {
            throw installer_utils::FileError("The value of \"" + name +
                                             "\" holds a character that an XML file cannot store; nothing was saved.");
        }
    }
    xml_util::writeIndentedXml(doc.get(), app_data::CONFIG_FILENAME);
}

bool hasUnsavedChanges(const std::map<std::string, std::string>& box_texts, bool compare_databases)
{
    const auto doc = xml_util::parseXmlFile(app_data::CONFIG_FILENAME);
    for (const xmlNode* parameter : parameterElements(doc.get())) {
        if (isDatabases(parameter)) {
            if (!compare_databases) continue;
            // Parsed outside the try block, so a missing or malformed working copy raises an error
            // instead of counting as a change.
            const auto working_copy = xml_util::parseXmlFile(app_data::CONFIG_DATABASES_FILENAME);
            std::string stored = xml_util::nodeText(parameter);
            try {
                if (database_parameter_manager::differentDocuments(xml_util::serialise(working_copy.get()), stored))
                    return true;
            } catch (const installer_utils::FileError&) {
                return true; // the working copy is well-formed, so only the stored list can be broken
            }
            continue;
        }
        const auto box = box_texts.find(xml_util::attribute(parameter, "name"));
        if (box == box_texts.end()) continue;
        // Trimming both sides makes a stored "\n" equal to an empty box, so a value saved by
        // storedValueOfBox does not show up as unsaved. A difference in outer white space alone is
        // not reported.
        if (text_util::trimWhitespace(xml_util::nodeText(parameter)) != text_util::trimWhitespace(box->second))
            return true;
    }
    return false;
}

} // namespace configuration_editor_data
