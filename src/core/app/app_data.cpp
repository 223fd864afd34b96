// app_data.cpp: reads the parameter catalogue once at start-up.
#include "app_data.h"

#include "detail/xml_util.h"
#include "platform_paths.h"
#include "secret_masking.h"
#include "text_util.h"

#include <algorithm>

namespace app_data {

// Joins two XML files into one catalogue in memory: the configuration says which parameters exist,
// and the catalogue file says, per version, in which files and by which patterns each is found.
// initializeData builds this once, keeping a missing or incomplete entry as an empty optional, and
// the lookups then read it without changing it. Paths and patterns sit in two lists of equal
// length, where the same index belongs together. Some lookups return pointers into the catalogue,
// so it has to outlive them and stay unmodified.
Parameter::Parameter(std::string name, std::map<std::string, std::optional<VersionEntry>> data, bool marked_sensitive)
    : parameter_name(std::move(name)), parameter_data(std::move(data)), sensitive(marked_sensitive)
{
}

bool Parameter::isSensitive() const
{
    // Either source is enough: a parameter without the mark still counts as sensitive when its
    // name alone suggests it.
    return sensitive || secret_masking::isSensitiveName(parameter_name);
}

const VersionEntry* Parameter::getVersionEntry(const std::string& version) const
{
    const auto found = parameter_data.find(version);
    // Null covers two cases: the version is not in the map, or it is there without a usable entry.
    // The end test must come first, as the end iterator may not be dereferenced.
    if (found == parameter_data.end() || !found->second) return nullptr;
    return &*found->second;
}

std::optional<std::vector<std::string>> Parameter::getFilepathList(const std::string& version) const
{
    const VersionEntry* entry = getVersionEntry(version);
    if (!entry) return std::nullopt;
    // Returns a copy. An empty list is not the same as no value: it means that the version
    // mentions the parameter but lists no files for it.
    return entry->relative_filepaths;
}

std::optional<std::vector<std::string>> Parameter::getFilesRegexPatternList(const std::string& version) const
{
    const VersionEntry* entry = getVersionEntry(version);
    if (!entry) return std::nullopt;
    return entry->files_regex_patterns;
}

namespace {

// The entry of one catalogue version for a parameter: absent when the version does not mention it, or when one of
// its files lacks a path or a pattern.
std::optional<VersionEntry> readVersionEntry(const xmlNode* version, const std::string& name)
{
    const xmlNode* parameter = xml_util::firstChild(version, "parameter", "name", name);
    if (!parameter) return std::nullopt;
    VersionEntry entry;
    for (const xmlNode* file : xml_util::childElements(parameter, "file")) {
        const xmlNode* filepath = xml_util::firstChild(file, "filepath");
        const xmlNode* pattern = xml_util::firstChild(file, "regex_pattern");
        // One incomplete file drops the whole entry, including files already read: if the second
        // of three lacks its pattern, the first is lost too. Empty text below is treated the same
        // way.
        if (!filepath || !pattern) return std::nullopt;
        std::string path_text = xml_util::nodeText(filepath);
        std::string pattern_text = xml_util::nodeText(pattern);
        if (path_text.empty() || pattern_text.empty()) return std::nullopt;
        // Both lists grow together, after all checks, which keeps path i and pattern i a pair.
        entry.relative_filepaths.push_back(std::move(path_text));
        entry.files_regex_patterns.push_back(std::move(pattern_text));
    }
    return entry;
}

} // namespace

Catalogue initializeData(const std::string& app_data_path, const std::string& config_path)
{
    // Both documents are held until the function returns, because the node pointers collected
    // below point into the catalogue's tree.
    const auto catalogue = xml_util::parseXmlFile(app_data_path, APP_DATA_FILENAME);
    const auto configuration = xml_util::parseXmlFile(config_path, CONFIG_FILENAME);

    std::vector<std::string> versions;
    std::vector<const xmlNode*> version_nodes;
    for (const xmlNode* version : xml_util::childElements(xmlDocGetRootElement(catalogue.get()), "version")) {
        versions.push_back(xml_util::attribute(version, "name"));
        version_nodes.push_back(version);
    }

    std::vector<Parameter> parameters;
    // The configuration decides which parameters are included and in what order; one that only the
    // catalogue file mentions is left out.
    for (const xmlNode* element : xml_util::elementsAtPath(xmlDocGetRootElement(configuration.get()),
                                                           {"parameters", "priority", "p", "parameter"})) {
        const std::string name = xml_util::attribute(element, "name");
        std::map<std::string, std::optional<VersionEntry>> data;
        bool sensitive = false;
        for (std::size_t i = 0; i < versions.size(); ++i) {
            // Where two versions share a name, the first one counts.
            if (!data.contains(versions[i])) data.emplace(versions[i], readVersionEntry(version_nodes[i], name));
            // The mark is looked up apart from the entry, so it also counts where the entry was
            // dropped or the version name is a repeat. Marked in one of three versions, a
            // parameter is sensitive for all three.
            const xmlNode* marked = xml_util::firstChild(version_nodes[i], "parameter", "name", name);
            sensitive = sensitive || (marked && xml_util::attribute(marked, "sensitive") == "true");
        }
        parameters.emplace_back(name, std::move(data), sensitive);
    }
    return {std::move(versions), std::move(parameters)};
}

const Parameter* Catalogue::find(const std::string& name) const
{
    // Where a name occurs twice, the first parameter is returned.
    for (const Parameter& parameter : parameter_data_list) {
        if (parameter.getParameterName() == name) return &parameter;
    }
    return nullptr;
}

bool isKnownVersion(const std::string& version, const std::vector<std::string>& versions)
{
    // The comparison is exact, so a difference in case or a stray space makes a version unknown.
    return std::find(versions.begin(), versions.end(), version) != versions.end();
}

std::string unknownVersionMessage(const std::string& version, const std::vector<std::string>& versions)
{
    return "the catalogue knows no version \"" + version +
           "\"; known versions: " + (versions.empty() ? std::string("none") : text_util::join(versions));
}

std::unordered_map<std::string, FilePatterns> patternsByFile(const Catalogue& catalogue, const std::string& root,
                                                             const std::string& version)
{
    std::unordered_map<std::string, FilePatterns> files;
    for (const Parameter& parameter : catalogue.parameter_data_list) {
        const VersionEntry* entry = parameter.getVersionEntry(version);
        if (!entry) continue;
        for (std::size_t i = 0; i < entry->relative_filepaths.size(); ++i) {
            // The index operator creates the record at first use, so parameters that share a file
            // gather in one. If P lists files a and b, and Q lists a, then a ends with two
            // patterns and b with one.
            FilePatterns& file = files[platform::productFilePath(root, entry->relative_filepaths[i])];
            // Stores the address of the catalogue's own string, so the returned map must not be
            // used after the catalogue is gone.
            file.patterns.push_back(&entry->files_regex_patterns[i]);
            ++file.pairs;
        }
    }
    return files;
}

} // namespace app_data
