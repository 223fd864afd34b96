// transfer_insertion.h: what import does at the place of a match: putting the value in, and whether that changes the
// file. Free of libxml2, so that the fuzz targets can reach it; the steps of transfer_steps.h include it.
#pragma once

#include "regex_util.h"

#include <string>
#include <string_view>

namespace transfer_insertion {

// What import does at a place: the whole first match is replaced by its group 1, the value as it is (no character
// taken as a group reference or escape) and its group 3; a group that did not take part gives nothing. `out`
// receives the whole new text.
void insertValue(std::string_view text, const regex_util::Match& first, std::string_view value, std::string& out);

// Whether insertValue changes the file at that place, as the file would read back after import wrote it (line ends
// normalised: a value may hold a carriage return). This one decision tells import's dry run which files would
// change and the installation check which places are the same.
bool insertionChanges(std::string_view text, const regex_util::Match& first, std::string_view value);

} // namespace transfer_insertion
