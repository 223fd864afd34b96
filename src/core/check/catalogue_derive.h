// catalogue_derive.h: a first draft of a new product version's catalogue entries. Reads app_data.xml only.
#pragma once

#include "catalogue_check.h"
#include "installation_check.h"

#include <string>
#include <vector>

namespace catalogue_derive {

using catalogue_check::CatalogueFinding;
using catalogue_check::Severity;
using installation_check::CheckError;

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
Derivation deriveVersion(const application::Application& app, const std::string& from, const std::string& root,
                         const std::string& name);

// A version element as it stands in app_data.xml: indented with one tab per level below the root, ending with a
// line feed, the paths and patterns escaped as XML text needs.
std::string versionElement(const std::string& name, const std::vector<CatalogueParameter>& parameters);

} // namespace catalogue_derive
