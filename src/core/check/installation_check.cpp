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
    explicit PlaceComparer(std::string installation_root) : root(std::move(installation_root)) {}

    // Sets the row's status, matches and installed value (and detail) from its file and the pattern.
    void compare(PlaceRow& row, const std::string& pattern)
    {
        const std::string path = platform::productFilePath(root, row.filepath);
        const std::string* file = load(path);
        if (!file) {
            row.status = PlaceStatus::Unreadable;
            row.detail = last_failure.reason();
            return;
        }
        const std::string& text = *file;
        std::string error;
        std::vector<regex_util::Match> matches;
        try {
            matches = patterns.get(pattern).findAll(text, regex_util::Subject::ValidUtf8);
        } catch (const regex_util::RegexError& failure) {
            error = failure.what();
        }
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
        const bool changes = transfer_insertion::insertionChanges(text, first, row.configured);
        row.first_same = !changes;
        if (matches.size() > 1)
            row.status = PlaceStatus::MultipleMatches;
        else
            row.status = changes ? PlaceStatus::Differs : PlaceStatus::Same;
        if (!changes) return;
        if (row.installed == row.configured) row.detail = droppedText(text, first);
        std::string replaced;
        transfer_insertion::insertValue(text, first, row.configured, replaced);
        if (replaced.find('\r') != std::string::npos) replaced = line_ends::normaliseLineEnds(replaced);
        files[path] = std::move(replaced);
    }

  private:
    // The file's text as the places before would leave it; nullptr when it cannot be read. Files are kept for the
    // places that follow (most name a file that places before named too) up to KEPT_BYTES; past that a file is read
    // for each place, as import reads it. A file that a place would change is always kept.
    const std::string* load(const std::string& path)
    {
        const auto known = files.find(path);
        if (known != files.end()) return &known->second;
        last_failure = installer_utils::readTextFile(path, buffer);
        if (!last_failure) return nullptr;
        if (kept + buffer.size() > KEPT_BYTES) return &buffer;
        kept += buffer.size();
        return &(files[path] = std::move(buffer));
    }

    static constexpr std::size_t KEPT_BYTES = std::size_t{64} << 20;

    std::string root;
    platform::ReadResult last_failure; // why the last file that load could not read was unreadable
    regex_util::PatternCache patterns;
    std::unordered_map<std::string, std::string> files; // by path: as read, or as earlier places would leave it
    std::size_t kept = 0;                               // bytes read into `files`
    std::string buffer;                                 // a file read when `files` is full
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
    PlaceComparer places(result.root);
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
