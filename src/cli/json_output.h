// json_output.h: the machine-readable output of tarvik-installer-cli ("--json"): one JSON document on standard output
// per run, with "format" 2, instead of the text. Keys are snake_case; enumerated values (warning kinds, statuses, the
// keys of counts) are kebab-case words such as "no-match" and "as-before-import".
#pragma once

#include "configuration_parameter_manager.h"
#include "configuration_transfer.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace json_output {

// The document's shape: a field added keeps the number, a field changed or removed raises it.
constexpr int FORMAT = 2;

// Fields stay in the order they are set: "format" and "command" first.
using Json = nlohmann::ordered_json;

// {"format": 2, "command": command}, to which the command adds its fields.
Json document(const std::string& command);

// Each warning as {"kind", "parameter", "file", "text", "counted"}; a parameter or file that the warning does not
// concern is null.
Json warnings(const std::vector<configuration_parameter_manager::Warning>& warnings);

// The fields of an export or import: summary, root, version, warning_count, warnings. settings_warnings are those that
// storing the options logged before the operation ran, in order.
Json transferReport(const std::string& command, const configuration_transfer::TransferReport& report,
                    const std::vector<configuration_parameter_manager::Warning>& settings_warnings = {});

// Writes the document on standard output, indented, followed by a line feed. Bytes that are not UTF-8 (a path given
// on a POSIX command line may hold them) become U+FFFD.
void print(const Json& document);

// A name of the text ("no match") as an enumerated value of the document ("no-match").
std::string kebab(std::string name);

} // namespace json_output
