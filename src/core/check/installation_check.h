// installation_check.h: whether an installation still holds what configurations.xml says, place by place. Read-only,
// like the other checks (catalogue_check.h, catalogue_derive.h): none of them writes a file or a log entry.
#pragma once

#include "check_error.h"

#include "application.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace installation_check {

using check_error::CheckError;

enum class PlaceStatus {
    Same,            // an import now would leave the place as it is
    Differs,         // an import now would change it
    NoMatch,         // the pattern finds nothing in the file
    MultipleMatches, // the pattern matches more than once; the first match was compared (first_same)
    Unreadable,      // missing, not a file, no permission, not UTF-8 (detail says which)
    NotChecked,      // the pattern does not compile, or the matcher gave up at its match limit (detail)
};

// "same", "differs", "no match", "multiple matches", "unreadable", "not checked".
const char* statusName(PlaceStatus status);

// One pair of file and pattern of a parameter.
struct PlaceRow
{
    std::string parameter;
    std::string filepath; // relative to the root, as catalogued
    PlaceStatus status = PlaceStatus::Same;
    std::size_t matches = 0;
    bool first_same = false; // MultipleMatches: whether the first match is the same
    // Both values as shown: with their secrets masked, and "********" for a value that is not empty of a sensitive
    // parameter or of one whose value a secret reference gives (secret_masking::shownValue).
    std::string configured; // the value an import would insert (configurations.xml, trimmed of blanks)
    std::string installed;  // group 2 of the first match; "" without one
    std::string detail;     // why unreadable or not checked; for a place whose value is the same but which the
                            // import would still change, the text it would drop

    bool operator==(const PlaceRow&) const = default;
};

struct InstallationCheck
{
    std::string root;
    std::string version;
    std::vector<PlaceRow> places;                 // every pair of the version, in catalogue order
    std::vector<std::string> not_in_this_version; // the catalogued parameters absent in the version, in order

    [[nodiscard]] std::size_t count(PlaceStatus status) const;
    [[nodiscard]] bool clean() const { return count(PlaceStatus::Same) == places.size(); }
};

// Compares, pair by pair, what an import into the installation would insert with what is there, deciding each
// place exactly as the import does (each pair on the file as the pairs before it would leave it). Uses the import
// half of the transfer settings; a given root or version stands for the stored one (trimmed, not stored). Needs the
// catalogue of app. The secret references of the values are resolved as the import resolves them. Throws
// platform::FileError for a missing or malformed configurations.xml or a secret reference that cannot be resolved
// (naming each such parameter and reference), and CheckError for an empty or unknown version or a root folder that
// is not a folder.
InstallationCheck checkInstallation(const application::Application& app,
                                    const std::optional<std::string>& root = std::nullopt,
                                    const std::optional<std::string>& version = std::nullopt);

} // namespace installation_check
