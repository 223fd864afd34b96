// json_output.cpp: the machine-readable output of tarvik-installer-cli.
#include "json_output.h"
#include "configuration_transfer.h"

#include <iostream>

namespace cpm = configuration_parameter_manager;

namespace json_output {
namespace {

// Builds the JSON documents of the commands and writes them to standard output. document starts
// one with its fixed fields, transferReport adds the fields of an export or import with warnings
// turning the list into rows, and print writes the finished result. Empty parameter and file names
// become null on the way.
Json orNull(const std::string& text)
{
    return text.empty() ? Json(nullptr) : Json(text);
}

} // namespace

Json document(const std::string& command)
{
    return {{"format", FORMAT}, {"command", command}};
}

Json warnings(const std::vector<cpm::Warning>& warnings)
{
    Json list = Json::array();
    for (const cpm::Warning& warning : warnings) {
        list.push_back({{"kind", cpm::warningKindName(warning.kind)},
                        {"parameter", orNull(warning.parameter)},
                        {"file", orNull(warning.file)},
                        {"text", warning.text},
                        {"counted", warning.counted}});
    }
    return list;
}

Json transferReport(const std::string& command, const configuration_transfer::TransferReport& report,
                    const std::vector<cpm::Warning>& settings_warnings)
{
    // The settings warnings come first, because they were logged before the operation ran.
    std::vector<cpm::Warning> all = settings_warnings;
    all.insert(all.end(), report.warnings.begin(), report.warnings.end());
    Json out = document(command);
    out["summary"] = report.summary;
    out["root"] = report.root;
    out["version"] = report.version;
    // The report's own number, not the length of the list below, which also holds the settings
    // warnings.
    out["warning_count"] = report.warning_count;
    out["warnings"] = warnings(all);
    return out;
}

void print(const Json& document)
{
    // The indent is 2 spaces, and false leaves non-ASCII characters unescaped. The default error
    // handler would throw on invalid UTF-8 and lose the whole document; replace keeps it
    // printable.
    std::cout << document.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    std::cout.flush();
}

std::string kebab(std::string name)
{
    for (char& c : name) {
        if (c == ' ') c = '-';
    }
    return name;
}

} // namespace json_output
