// catalogue_check.cpp: whether the catalogue (app_data.xml) is sound against configurations.xml, and with a root
// folder, in an installation's files.
#include "catalogue_check.h"

#include "app_data.h"
#include "catalogue_pairs.h"
#include "detail/configuration_secrets.h"
#include "detail/xml_util.h"

#include <algorithm>
#include <set>

namespace catalogue_check {
namespace {

using catalogue_pairs::FileElement;
using catalogue_pairs::PairChecker;

// Checks one version element's parameters, each pair with `pairs`.
void checkVersion(const xmlNode* version, const std::set<std::string>& configured, PairChecker& pairs,
                  CatalogueCheck& result)
{
    const std::string version_name = xml_util::attribute(version, "name");
    // Starts empty for each version element, so a name that returns in another version is no
    // duplicate.
    std::set<std::string> seen;
    for (const xmlNode* parameter : xml_util::childElements(version, "parameter")) {
        bool named = false;
        const std::string name = xml_util::attribute(parameter, "name", &named);
        // Fills in the version and the current parameter, so the checks below give only severity,
        // file and text.
        const auto add = [&](Severity severity, const std::string& file, std::string text) {
            result.findings.push_back({severity, version_name, name, file, std::move(text)});
        };
        if (!named) {
            add(Severity::Problem, "", "a parameter element without a name");
            continue;
        }
        bool marked = false;
        const std::string mark = xml_util::attribute(parameter, "sensitive", &marked);
        // The mark counts only when it is exactly "true" (see sensitiveNames), so a value such as
        // "yes" or "True" would leave a secret readable without this note.
        if (marked && mark != "true" && mark != "false")
            add(Severity::Note, "",
                "sensitive=\"" + mark + R"(": only "true" marks the values as secret, so these are shown)");
        // insert reports false for a name already seen. The repeated element's files are then
        // neither checked nor counted.
        if (!seen.insert(name).second) {
            add(Severity::Problem, "", "the parameter stands twice in this version; the program ignores the second");
            continue;
        }
        // No continue here: the file elements are still checked, so one run reports this problem
        // and those of the pairs.
        if (!configured.contains(name))
            add(Severity::Problem, "", "configurations.xml has no parameter of this name; the program ignores it");
        const std::vector<xmlNode*> files = xml_util::childElements(parameter, "file");
        if (files.empty()) add(Severity::Note, "", "no file elements: export finds no value in this version");
        for (std::size_t i = 0; i < files.size(); ++i) {
            const FileElement file = catalogue_pairs::readFileElement(files[i]);
            // An incomplete element never reaches the pair check and does not count as a pair. The
            // number passed is i + 1, as the message counts from 1.
            if (!file.complete) {
                add(Severity::Problem, file.filepath, catalogue_pairs::incompleteFileText(file, i + 1));
                continue;
            }
            // The result of check is not needed, as its findings go straight into the list; pairs
            // therefore counts failing pairs too.
            pairs.check(version_name, name, file.filepath, file.pattern, result.findings);
            ++result.pairs;
        }
    }
}

} // namespace

std::size_t CatalogueCheck::problems() const
{
    return static_cast<std::size_t>(std::count_if(
        findings.begin(), findings.end(), [](const CatalogueFinding& f) { return f.severity == Severity::Problem; }));
}

std::size_t CatalogueCheck::notes() const
{
    // Severity has two values only, so whatever is not a problem is a note. A third value would be
    // counted here as well.
    return findings.size() - problems();
}

std::vector<std::string> catalogueVersions(const application::Application& app)
{
    const auto catalogue = xml_util::parseXmlFile(app.path(app_data::APP_DATA_FILENAME), app_data::APP_DATA_FILENAME);
    std::vector<std::string> names;
    // Names are taken as they stand, so a repeated version name appears here twice.
    for (const xmlNode* version : xml_util::childElements(xmlDocGetRootElement(catalogue.get()), "version"))
        names.push_back(xml_util::attribute(version, "name"));
    return names;
}

CatalogueCheck checkCatalogue(const application::Application& app, const std::optional<std::string>& version,
                              const std::optional<std::string>& root)
{
    const auto catalogue = xml_util::parseXmlFile(app.path(app_data::APP_DATA_FILENAME), app_data::APP_DATA_FILENAME);
    const auto configuration = xml_util::parseXmlFile(app.configPath(), app_data::CONFIG_FILENAME);
    // These are plain pointers into the document that catalogue owns, so catalogue has to live as
    // long as they are used.
    const std::vector<xmlNode*> versions = xml_util::childElements(xmlDocGetRootElement(catalogue.get()), "version");
    if (version && !catalogue_pairs::findVersion(versions, *version))
        throw CheckError(app_data::unknownVersionMessage(*version, catalogue_pairs::versionNames(versions)));
    // Without this, the pairs of every version would be tried in an installation that holds just
    // one.
    if (root && !version) throw CheckError("an installation is checked against one version: give its name");
    if (root) check_support::requireFolder(*root);

    // Kept twice: the list preserves document order for the notes at the end, the set serves the
    // lookups in checkVersion.
    std::vector<std::string> configured_order;
    for (const xmlNode* element : xml_util::elementsAtPath(xmlDocGetRootElement(configuration.get()),
                                                           {"parameters", "priority", "p", "parameter"}))
        configured_order.push_back(xml_util::attribute(element, "name"));
    const std::set<std::string> configured(configured_order.begin(), configured_order.end());

    CatalogueCheck result;
    // A value that a secret reference gives is as secret as a sensitive parameter's.
    std::set<std::string> sensitive = catalogue_pairs::sensitiveNames(versions);
    for (std::string& referenced : configuration_secrets::referencedParameters(configuration.get()))
        sensitive.insert(std::move(referenced));
    // One checker serves all versions, so a pattern or product file that several versions share is
    // taken from its caches.
    PairChecker pairs(root, std::move(sensitive));
    std::set<std::string> names;
    std::set<std::string> mentioned;
    for (const xmlNode* element : versions) {
        bool named = false;
        const std::string name = xml_util::attribute(element, "name", &named);
        // Collected before any continue, so parameters of unnamed, repeated or unselected versions
        // count as mentioned too.
        for (const xmlNode* parameter : xml_util::childElements(element, "parameter"))
            mentioned.insert(xml_util::attribute(parameter, "name"));
        // The name is recorded before the filter on the requested version. With versions "1", "2",
        // "2" and "2" requested, "1" is skipped, the first "2" is checked and the second one gets
        // the duplicate finding.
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
        // Counts only versions whose parameters are checked, not the unnamed and repeated ones
        // left above.
        ++result.versions;
        checkVersion(element, configured, pairs, result);
    }
    // These notes concern the catalogue as a whole, so a run for a single version leaves them out.
    if (!version) {
        for (const std::string& name : configured_order) {
            if (name != "Databases" && !mentioned.contains(name))
                result.findings.push_back({Severity::Note, "", name, "",
                                           "no version of the catalogue has this parameter of configurations.xml"});
        }
    }
    return result;
}

} // namespace catalogue_check
