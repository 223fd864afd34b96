// check_support.h: what the installation check, the catalogue check and the derivation share: the root folder they
// work in and the text an insertion drops. Used by the core .cpp files of the checks only.
#pragma once

#include "app_data.h"
#include "regex_util.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace check_support {

// The catalogue's groups: before the value, the value, after it.
constexpr std::uint32_t CATALOGUE_GROUPS = 3;

// A root folder that a check can work in, or CheckError.
void requireFolder(const std::string& root);
// The same, and one that holds at least one of the files that the catalogue names for version (root_folder.h).
void requireInstallation(const app_data::Catalogue& catalogue, const std::string& root, const std::string& version);

// The text of the match that its groups 1 to 3 do not cover, which an insertion drops: one literal, or a list of
// them when there are several pieces, each with its secrets masked (secret_masking); "" when the groups cover the
// match.
std::string droppedText(std::string_view text, const regex_util::Match& match);

} // namespace check_support
