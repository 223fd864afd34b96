// catalogue_check.h: whether the catalogue (app_data.xml) is sound, against configurations.xml and, optionally, an
// installation. Writes no file and no log entry.
#pragma once

#include "installation_check.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace catalogue_check {

using installation_check::CheckError;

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

    bool operator==(const CatalogueFinding&) const = default;
};

struct CatalogueCheck
{
    std::vector<CatalogueFinding> findings; // in catalogue order
    std::size_t versions = 0;               // versions checked
    std::size_t pairs = 0;                  // pairs of file and pattern checked

    [[nodiscard]] std::size_t problems() const;
    [[nodiscard]] std::size_t notes() const;
};

// The version names of app_data.xml in document order. Throws platform::FileError when it is missing or
// malformed.
std::vector<std::string> catalogueVersions(const application::Application& app);

// Checks app_data.xml against configurations.xml: every version, or the one named. With a root folder (an
// installation of that version) each pair is also tried in the installation's files. Throws
// platform::FileError for a missing or malformed app_data.xml or configurations.xml, CheckError for a
// version the catalogue lacks, for a root without a version and for a root folder that is not a folder.
CatalogueCheck checkCatalogue(const application::Application& app,
                              const std::optional<std::string>& version = std::nullopt,
                              const std::optional<std::string>& root = std::nullopt);

} // namespace catalogue_check
