// root_folder.h: the rule for an installation's root folder that export, import, restore and the checks share: given
// or stored, it must name an existing folder, and for export, import and the installation check a folder that holds
// at least one file of the version, before anything is stored, logged or written.
#pragma once

#include "app_data.h"

#include <string>

namespace root_folder {

enum class Problem {
    None,
    Missing,           // no root folder given or stored
    NotFound,          // it does not exist
    Unreachable,       // its status cannot be read
    NotAFolder,        // it is a file
    NotAnInstallation, // not one file that the catalogue names for the version is below it
};

struct Finding
{
    Problem problem = Problem::None;
    std::string text; // what is wrong, "" for None; for Missing: "no root folder: store <where> in configurations.xml"

    explicit operator bool() const { return problem != Problem::None; }
};

// The root folder as it is used: trimmed of white space of every kind (as the readers have always trimmed a stored
// one), then made absolute from the current folder. A Windows drive path ("D:/Tarvik") stays as it is: it names a
// folder of an IIS server even where the system takes it as relative. "" stays "".
std::string asUsed(const std::string& root);

// What is wrong with root, checked as it is used (asUsed); where says which setting it stands for when it is empty
// ("the import root folder"). The messages show the folder as it is used, characters that do not print as escapes.
Finding check(const std::string& root, const std::string& where);

// check, and then whether at least one of the files that the catalogue names for version exists below the root:
// "no file of version <version> was found under <root>: is it the installation's root folder?". A version for which
// the catalogue names no file (an unknown or empty one) has nothing to look for and passes.
Finding checkInstallation(const app_data::Catalogue& catalogue, const std::string& root, const std::string& version,
                          const std::string& where);

} // namespace root_folder
