// installation_check.cpp: whether an installation still holds what configurations.xml says, place by place, decided
// as import decides it.
#include "installation_check.h"

#include "app_data.h"
#include "check_support.h"
#include "configuration_parameter_manager.h"
#include "detail/transfer_steps.h"
#include "detail/xml_util.h"
#include "installer_utils.h"
#include "line_ends.h"
#include "platform_files.h"
#include "platform_paths.h"
#include "secret_masking.h"
#include "secret_references.h"
#include "text_util.h"

#include <algorithm>
#include <unordered_map>

namespace installation_check {
namespace {

using check_support::droppedText;

// Decides the places of one import in order, each on its file as the places before it would leave it.
class PlaceComparer
{
  public:
    PlaceComparer(std::string installation_root, std::unordered_map<std::string, app_data::FilePatterns> by_file)
        : root(std::move(installation_root)), files(std::move(by_file))
    {
    }

    // Sets the row's status, matches and installed value (and detail) from its file and the pattern.
    void compare(PlaceRow& row, const std::string& pattern)
    {
        const std::string path = platform::productFilePath(root, row.filepath);
        file_pass::FilePass* pass = load(path);
        if (pass) {
            compareIn(*pass, row, pattern);
        } else {
            row.status = PlaceStatus::Unreadable;
            row.detail = last_failure.reason();
        }
        if (--files[path].pairs == 0) passes.erase(path);
    }

  private:
    void compareIn(file_pass::FilePass& pass, PlaceRow& row, const std::string& pattern)
    {
        std::string error;
        std::vector<regex_util::Match> matches;
        try {
            matches = pass.matches(patterns.get(pattern), row.configured.find('\r') != std::string::npos);
        } catch (const regex_util::RegexError& failure) {
            error = failure.what();
        }
        if (!error.empty()) {
            row.status = PlaceStatus::NotChecked;
            row.detail = error;
            return;
        }
        const std::string& text = pass.base();
        row.matches = matches.size();
        if (matches.empty()) {
            row.status = PlaceStatus::NoMatch;
            return;
        }
        const regex_util::Match& first = matches.front();
        row.installed = first.group(text, 2);
        const bool changes = transfer_insertion::insertionChanges(text, first, row.configured);
        row.first_same = !changes;
        if (matches.size() > 1)
            row.status = PlaceStatus::MultipleMatches;
        else
            row.status = changes ? PlaceStatus::Differs : PlaceStatus::Same;
        if (!changes) return;
        if (row.installed == row.configured) row.detail = droppedText(text, first);
        pass.replace(first, row.configured);
    }

    // The file as the places before would leave it, read at the first place that names it and kept until its last;
    // nullptr when it cannot be read (it is then tried again at each of its places).
    file_pass::FilePass* load(const std::string& path)
    {
        const auto known = passes.find(path);
        if (known != passes.end()) return &known->second;
        std::string text;
        last_failure = installer_utils::readTextFile(path, text);
        if (!last_failure) return nullptr;
        file_pass::FilePass pass(std::move(text), transfer_steps::compiledPatterns(patterns, files[path].patterns));
        return &passes.emplace(path, std::move(pass)).first->second;
    }

    std::string root;
    platform::ReadResult last_failure; // why the last file that load could not read was unreadable
    regex_util::PatternCache patterns;
    std::unordered_map<std::string, app_data::FilePatterns> files; // by path: its patterns, its places to come
    std::unordered_map<std::string, file_pass::FilePass> passes;   // by path: the files being compared
};

} // namespace

const char* statusName(PlaceStatus status)
{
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

InstallationCheck checkInstallation(const application::Application& app, const std::optional<std::string>& root,
                                    const std::optional<std::string>& version)
{
    configuration_parameter_manager::TransferSettings settings =
        configuration_parameter_manager::readTransferSettings(app);
    InstallationCheck result;
    result.root = root ? text_util::trimWhitespace(*root) : settings.root_folderpath_import;
    result.version = version ? text_util::trimWhitespace(*version) : settings.TRV_version_import;
    if (result.version.empty()) throw CheckError("no version: store the import version", CheckError::Missing::Version);
    if (!app_data::isKnownVersion(result.version, app.catalogue().versions_list))
        throw CheckError("the catalogue knows no version \"" + result.version + "\"");
    check_support::requireInstallation(app.catalogue(), result.root, result.version);

    const auto doc = xml_util::parseXmlFile(app.configPath(), app_data::CONFIG_FILENAME);
    const auto elements = transfer_steps::indexParameters(doc.get());
    PlaceComparer places(result.root, app_data::patternsByFile(app.catalogue(), result.root, result.version));
    std::vector<std::string> unresolved;
    for (const app_data::Parameter& parameter : app.catalogue().parameter_data_list) {
        const std::string& name = parameter.getParameterName();
        const app_data::VersionEntry* entry = parameter.getVersionEntry(result.version);
        if (!entry) {
            result.not_in_this_version.push_back(name);
            continue;
        }
        const auto element = elements.find(name);
        if (element == elements.end())
            throw platform::FileError(std::string(app_data::CONFIG_FILENAME) + ": the parameter \"" + name +
                                      "\" is no longer in the file");
        // Compared with what the import would write: the secret references resolved, their values shown nowhere.
        const secret_references::Resolved value =
            secret_references::resolve(transfer_steps::importValue(element->second), app.folder());
        for (const secret_references::Unresolved& problem : value.problems)
            unresolved.push_back(secret_references::problemText(name, problem));
        const bool sensitive = parameter.isSensitive() || value.referenced;
        for (std::size_t i = 0; i < entry->relative_filepaths.size(); ++i) {
            PlaceRow& row = result.places.emplace_back();
            row.parameter = name;
            row.filepath = entry->relative_filepaths[i];
            row.configured = value.text;
            places.compare(row, entry->files_regex_patterns[i]);
            // Decided on the real values; shown with the secrets masked.
            row.configured = secret_masking::shownValue(row.configured, sensitive);
            row.installed = secret_masking::shownValue(row.installed, sensitive);
        }
    }
    if (!unresolved.empty())
        throw platform::FileError(
            secret_references::refusalText(app_data::CONFIG_FILENAME, unresolved, "nothing was checked"));
    return result;
}

} // namespace installation_check
