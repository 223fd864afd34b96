// sensitive_values.h: where the values of sensitive parameters stand in a product file, and the diff of a product
// file as the program shows it: with those values and every other secret masked.
#pragma once

#include "app_data.h"
#include "secret_masking.h"

#include <string>
#include <string_view>
#include <vector>

namespace sensitive_values {

// The values of the sensitive parameters (app_data::Parameter::isSensitive) in the text of the product file at path:
// group 2 of every match of each pattern that the catalogue gives such a parameter, in the version, for a file that
// root followed by its relative path names (however spelled). Sorted, not overlapping. A pattern that does not compile
// or gives up counts as no match. The parameters named in referenced (those whose values secret references give)
// count as sensitive too.
std::vector<secret_masking::Span> valueSpans(const app_data::Catalogue& catalogue, std::string_view text,
                                             const std::string& path, const std::string& root,
                                             const std::string& version,
                                             const std::vector<std::string>& referenced = {});

// The parameters of the configuration file at config_path whose stored values hold a secret reference, so that a
// diff shows their values nowhere; none when the file cannot be read or parsed.
std::vector<std::string> referencedParameters(const std::string& config_path);

struct ShownDiff
{
    std::string text;            // the unified diff, masked
    bool secret_changed = false; // a masked value differs between the two texts
};

// The unified diff of before and after (as unified_diff::unifiedDiff), computed on the real texts but showing every
// line with the given spans of its text and the other secrets that secret_masking finds in the whole text masked
// (so a value whose key stands on a line before it is masked too): a line whose only change is a secret still shows
// as removed and added, and secret_changed tells that a secret changes.
ShownDiff maskedDiff(std::string_view before, std::string_view after,
                     const std::vector<secret_masking::Span>& before_spans,
                     const std::vector<secret_masking::Span>& after_spans, std::string_view name);

} // namespace sensitive_values
