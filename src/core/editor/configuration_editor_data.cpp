// configuration_editor_data.cpp: the configurations editor's reading and writing of configurations.xml.
#include "configuration_editor_data.h"

#include "application.h"

#include "database_parameter_manager.h"
#include "detail/configuration_secrets.h"
#include "detail/xml_util.h"
#include "platform_files.h"
#include "secret_masking.h"
#include "text_util.h"

namespace configuration_editor_data {
namespace {

std::optional<std::string> textOf(const xmlNode* element)
{
    for (const xmlNode* child = element->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) return xml_util::nodeText(element);
    }
    return std::nullopt;
}

// The pointers belong to doc, so callers keep the document alive for as long as they use them.
std::vector<xmlNode*> parameterElements(xmlDoc* doc)
{
    return xml_util::elementsAtPath(xmlDocGetRootElement(doc), {"parameters", "priority", "p", "parameter"});
}

// Goes by the name attribute alone, whatever the names of the enclosing `p` and `priority`.
bool isDatabases(const xmlNode* parameter)
{
    return xml_util::attribute(parameter, "name") == DATABASES_PARAMETER;
}

// A box's text against the stored value: white space of every kind at either end does not count.
bool valueChanged(const std::string& stored, const std::string& box_text)
{
    // A stored "\n", which storedValueOfBox writes for an empty box, therefore equals an empty
    // box, and "5" equals " 5\n".
    return text_util::trimWhitespace(stored) != text_util::trimWhitespace(box_text);
}

// The working copy's list against the stored one, element by element; a stored list that is not well-formed differs.
bool databaseListChanged(const std::string& working_copy, const std::string& stored)
{
    try {
        // Either text can raise the FileError caught below, so a malformed working copy also ends
        // as different. hasUnsavedChanges parses its own list beforehand to let that error
        // through.
        return database_parameter_manager::differentDocuments(working_copy, stored);
    } catch (const platform::FileError&) {
        return true;
    }
}

} // namespace

// Walks the three levels one by one, so a `priority` without `p` or a `p` without `parameter`
// still gives an entry with an empty list.
std::vector<Priority> readHeadingTree(const std::string& path)
{
    const auto doc = xml_util::parseXmlFile(path, application::shownName(path));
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

// Gives the same elements in the same order as readHeadingTree, but flat and without the headings.
std::vector<ParameterValue> readParameters(const std::string& path)
{
    const auto doc = xml_util::parseXmlFile(path, application::shownName(path));
    std::vector<ParameterValue> values;
    for (const xmlNode* parameter : parameterElements(doc.get()))
        values.push_back({xml_util::attribute(parameter, "name"), textOf(parameter)});
    return values;
}

// Three spaces trim to "" and are stored as "\n"; "\tabc " becomes "\tabc", as the tab is not a
// blank here.
std::string storedValueOfBox(const std::string& box_text)
{
    std::string value = text_util::trimBlanks(box_text);
    return value.empty() ? std::string("\n") : value;
}

void saveParameterValues(const std::string& config_path, const std::map<std::string, std::string>& box_texts,
                         const std::optional<std::string>& databases_text, const app_data::Catalogue* catalogue)
{
    const auto doc = xml_util::parseXmlFile(config_path, application::shownName(config_path));
    for (xmlNode* parameter : parameterElements(doc.get())) {
        const std::string name = xml_util::attribute(parameter, "name");
        // Only what changed is written, so an untouched element (a comment in it included) stays as it was.
        std::optional<std::string> value;
        if (isDatabases(parameter)) {
            if (databases_text && databaseListChanged(*databases_text, xml_util::nodeText(parameter)))
                value = databases_text;
        } else if (const auto box = box_texts.find(name); box != box_texts.end()) {
            if (valueChanged(xml_util::nodeText(parameter), box->second)) value = storedValueOfBox(box->second);
        }
        if (value && !xml_util::setText(parameter, *value)) {
            throw platform::FileError("The value of \"" + name +
                                      "\" holds a character that an XML file cannot store; nothing was saved.");
        }
    }
    const bool owner_only = configuration_secrets::holdsSecret(doc.get(), [catalogue](const std::string& name) {
        const app_data::Parameter* parameter = catalogue ? catalogue->find(name) : nullptr;
        return parameter ? parameter->isSensitive() : secret_masking::isSensitiveName(name);
    });
    xml_util::writeIndentedXml(doc.get(), config_path, application::shownName(config_path), owner_only);
}

bool hasUnsavedChanges(const std::string& config_path, const std::map<std::string, std::string>& box_texts,
                       const std::optional<std::string>& databases_text)
{
    const auto doc = xml_util::parseXmlFile(config_path, application::shownName(config_path));
    // The first difference in document order decides; later parameters are then not looked at.
    for (const xmlNode* parameter : parameterElements(doc.get())) {
        if (isDatabases(parameter)) {
            if (!databases_text) continue;
            // The editor's own list must be well-formed; only the stored one may be broken.
            database_parameter_manager::parseDatabasesList(*databases_text);
            // The list is compared as elements, so a different indentation alone does not count as
            // unsaved.
            if (databaseListChanged(*databases_text, xml_util::nodeText(parameter))) return true;
            continue;
        }
        const auto box = box_texts.find(xml_util::attribute(parameter, "name"));
        if (box == box_texts.end()) continue;
        if (valueChanged(xml_util::nodeText(parameter), box->second)) return true;
    }
    return false;
}

} // namespace configuration_editor_data
