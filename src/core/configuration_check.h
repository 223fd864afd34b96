// configuration_check.h: read-only checks on the engine of export and import: whether an installation still holds
// what configurations.xml says, whether the catalogue (app_data.xml) is sound, and a first draft of a new product
// version's catalogue entries. None of them writes a file or a log entry.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace configuration_check {

// A check that cannot run at all: no version, an unknown version, a root folder that is not there.
struct CheckError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// ---- installation against configurations.xml -------------------------------------------------------------------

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
    // Both values as shown: with their secrets masked, and "********" for a sensitive parameter's value that is not
    // empty (secret_masking::shownValue).
    std::string configured; // the value an import would insert (configurations.xml, trimmed of blanks)
    std::string installed;  // group 2 of the first match; "" without one
    std::string detail;     // why unreadable or not checked; for a place whose value is the same but which the
                            // import would still change, the text it would drop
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
// catalogue (app_data::initializeData). Throws installer_utils::FileError for a missing or malformed
// configurations.xml and CheckError for an empty or unknown version or a root folder that is not a folder.
InstallationCheck checkInstallation(const std::optional<std::string>& root = std::nullopt,
                                    const std::optional<std::string>& version = std::nullopt);

// ---- the catalogue ---------------------------------------------------------------------------------------------

enum class Severity {
    Problem, // the catalogue is wrong, or export and import would go wrong with it
    Note,    // worth a look, nothing goes wrong
};

struct CatalogueFinding
{
    Severity severity = Severity::Problem;
    std::string version;   // "" for findings about the whole catalogue
    std::string parameter; // "" for findings about a version
    std::string file;      // the relative path; "" for findings about a parameter
    std::string text;      // what is wrong
};

struct CatalogueCheck
{
    std::vector<CatalogueFinding> findings; // in catalogue order
    std::size_t versions = 0;               // versions checked
    std::size_t pairs = 0;                  // pairs of file and pattern checked

    [[nodiscard]] std::size_t problems() const;
    [[nodiscard]] std::size_t notes() const;
};

// The version names of app_data.xml in document order. Throws installer_utils::FileError when it is missing or
// malformed.
std::vector<std::string> catalogueVersions();

// Checks app_data.xml against configurations.xml: every version, or the one named. With a root folder (an
// installation of that version) each pair is also tried in the installation's files. Throws
// installer_utils::FileError for a missing or malformed app_data.xml or configurations.xml, CheckError for a
// version the catalogue lacks, for a root without a version and for a root folder that is not a folder.
CatalogueCheck checkCatalogue(const std::optional<std::string>& version = std::nullopt,
                              const std::optional<std::string>& root = std::nullopt);

// ---- a new version's entries -----------------------------------------------------------------------------------

struct CataloguePair
{
    std::string filepath;
    std::string pattern;
};

struct CatalogueParameter
{
    std::string name;
    std::vector<CataloguePair> files;
};

struct Derivation
{
    std::vector<CatalogueParameter> kept;  // the parameters with at least one working pair, in the order of `from`
    std::vector<std::string> left_out;     // the parameters without one, in the order of `from`
    std::vector<CatalogueFinding> reasons; // why each dropped pair (of a kept or a left-out parameter) failed
    std::string element;                   // the new version element in app_data.xml's written form
};

// Keeps each pair of version `from` (as the program reads it) that passes the installation checks of
// checkCatalogue in the installation at root, as the entries of a version `name`. Reads app_data.xml only. Throws
// as checkCatalogue does.
Derivation deriveVersion(const std::string& from, const std::string& root, const std::string& name);

// A version element as it stands in app_data.xml: indented with one tab per level below the root, ending with a
// line feed, the paths and patterns escaped as XML text needs.
std::string versionElement(const std::string& name, const std::vector<CatalogueParameter>& parameters);

} // namespace configuration_check
