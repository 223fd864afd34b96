// catalogue_derive.cpp: a first draft of a new product version's catalogue entries, from the pairs of a known version
// that work in an installation of the new one, and the written form of a version element.
#include "catalogue_derive.h"

#include "app_data.h"
#include "catalogue_pairs.h"
#include "detail/configuration_secrets.h"
#include "detail/xml_util.h"
#include "platform_files.h"
#include "text_util.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace catalogue_derive {
namespace {

using catalogue_pairs::FileElement;
using catalogue_pairs::PairChecker;

// The pairs of one parameter of version `from` that pass in the installation; the reasons of the others.
CatalogueParameter deriveParameter(const xmlNode* parameter, const std::string& from, PairChecker& pairs,
                                   std::vector<CatalogueFinding>& reasons)
{
    CatalogueParameter kept{xml_util::attribute(parameter, "name"), {}};
    std::vector<FileElement> files;
    bool absent = false;
    for (const xmlNode* file : xml_util::childElements(parameter, "file")) {
        files.push_back(catalogue_pairs::readFileElement(file));
        if (files.back().complete) continue;
        reasons.push_back({Severity::Problem, from, kept.name, files.back().filepath,
                           catalogue_pairs::incompleteFileText(files.back(), files.size())});
        absent = true;
    }
    // The program reads the parameter as absent in `from`: no pair of it is taken.
    if (absent) return kept;
    for (const FileElement& file : files) {
        std::vector<CatalogueFinding> findings;
        if (pairs.check(from, kept.name, file.filepath, file.pattern, findings)) {
            kept.files.push_back({file.filepath, file.pattern});
            continue;
        }
        std::copy_if(findings.begin(), findings.end(), std::back_inserter(reasons),
                     [](const CatalogueFinding& finding) { return finding.severity == Severity::Problem; });
    }
    return kept;
}

} // namespace

Derivation deriveVersion(const application::Application& app, const std::string& from, const std::string& root,
                         const std::string& name)
{
    const auto catalogue = xml_util::parseXmlFile(app.path(app_data::APP_DATA_FILENAME), app_data::APP_DATA_FILENAME);
    const std::vector<xmlNode*> versions = xml_util::childElements(xmlDocGetRootElement(catalogue.get()), "version");
    const xmlNode* source = catalogue_pairs::findVersion(versions, from);
    if (!source) throw CheckError(app_data::unknownVersionMessage(from, catalogue_pairs::versionNames(versions)));
    check_support::requireFolder(root);

    Derivation result;
    // A value that a secret reference of configurations.xml gives is as secret as a sensitive parameter's.
    std::set<std::string> sensitive = catalogue_pairs::sensitiveNames(versions);
    try {
        const auto configuration = xml_util::parseXmlFile(app.configPath(), app_data::CONFIG_FILENAME);
        for (std::string& referenced : configuration_secrets::referencedParameters(configuration.get()))
            sensitive.insert(std::move(referenced));
    } catch (const platform::FileError&) {
        // A draft is derived from the catalogue and the installation alone; without a configuration none is named.
    }
    PairChecker pairs(root, std::move(sensitive));
    std::set<std::string> seen;
    for (const xmlNode* parameter : xml_util::childElements(source, "parameter")) {
        bool named = false;
        std::string parameter_name = xml_util::attribute(parameter, "name", &named);
        // The program reads the first parameter of a name only.
        if (!named || !seen.insert(parameter_name).second) continue;
        CatalogueParameter kept = deriveParameter(parameter, from, pairs, result.reasons);
        if (kept.files.empty())
            result.left_out.push_back(std::move(parameter_name));
        else
            result.kept.push_back(std::move(kept));
    }
    result.element = versionElement(name, result.kept);
    return result;
}

std::string versionElement(const std::string& name, const std::vector<CatalogueParameter>& parameters)
{
    const auto xml = [](const char* text) { return reinterpret_cast<const xmlChar*>(text); };
    xml_util::XmlPtr<xmlDoc> doc(xmlNewDoc(xml("1.0")));
    xmlNode* root = xmlNewDocNode(doc.get(), nullptr, xml("app_data"), nullptr);
    xmlDocSetRootElement(doc.get(), root);
    xmlNode* version = xmlNewChild(root, nullptr, xml("version"), nullptr);
    xmlSetProp(version, xml("name"), xml(name.c_str()));
    const auto text_child = [&](xmlNode* parent, const char* tag, const std::string& text) {
        if (!xml_util::setText(xmlNewChild(parent, nullptr, xml(tag), nullptr), text))
            throw CheckError(std::string(tag) +
                             " holds a character that XML does not allow: " + text_util::quoteLiteral(text));
    };
    for (const CatalogueParameter& parameter : parameters) {
        xmlNode* element = xmlNewChild(version, nullptr, xml("parameter"), nullptr);
        xmlSetProp(element, xml("name"), xml(parameter.name.c_str()));
        for (const CataloguePair& pair : parameter.files) {
            xmlNode* file = xmlNewChild(element, nullptr, xml("file"), nullptr);
            text_child(file, "filepath", pair.filepath);
            text_child(file, "regex_pattern", pair.pattern);
        }
    }
    xml_util::indentTree(root);
    // The version element alone, at its place below the root: from the line after "<app_data>" to the root's end.
    const std::string whole = xml_util::serialise(doc.get());
    const std::size_t begin = whole.find('\n') + 1;
    const std::size_t end = whole.rfind("</app_data>");
    return whole.substr(begin, end - begin);
}

} // namespace catalogue_derive
