// root_folder.h: the rule for an installation's root folder that export, import, restore and the checks share: given
// or stored, it must name an existing folder before anything is stored, logged or written.
#pragma once

#include <string>

namespace root_folder {

enum class Problem {
    None,
    Missing,     // no root folder given or stored
    NotFound,    // it does not exist
    Unreachable, // its status cannot be read
    NotAFolder,  // it is a file
};

struct Finding
{
    Problem problem = Problem::None;
    std::string text; // what is wrong, "" for None; for Missing: "no root folder: store <where> in configurations.xml"

    explicit operator bool() const { return problem != Problem::None; }
};

// What is wrong with root (as it is used: trimmed by the caller), where says which setting it stands for when it is
// empty ("the import root folder").
Finding check(const std::string& root, const std::string& where);

} // namespace root_folder
