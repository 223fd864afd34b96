// transfer_log.cpp: the log entries and report lines that export and import share.
#include "transfer_log.h"

#include "secret_masking.h"

namespace transfer_log {

// Formats the log's banner and summary lines and passes each warning to the application log and
// the caller's report, keeping no state of its own.
std::string banner(const char* title)
{
    const std::string rule(42, '-');
    return "\n\n\n\n\n" + rule + "\n" + title + "\n" + rule + "\n\n";
}

std::string warningsSummary(const char* operation, int warnings)
{
    return std::string(operation) + " completed with " + std::to_string(warnings) + " Warnings.";
}

bool isSensitiveParameter(const app_data::Catalogue& catalogue, const std::string& name)
{
    // A catalogue entry settles it even when it says not sensitive; the name is judged only for
    // parameters the catalogue lacks.
    if (const app_data::Parameter* parameter = catalogue.find(name)) return parameter->isSensitive();
    return secret_masking::isSensitiveName(name);
}

void recordWarning(const application::Application& app, TransferReport& report, bool logged, WarningKind kind,
                   const std::string& parameter, const std::string& file, std::string text, bool counted)
{
    if (logged) app.log(text);
    if (counted) ++report.warning_count;
    // Uncounted warnings are listed too, so the list can be longer than warning_count. text is
    // moved from here, so logging must come first.
    report.warnings.push_back({kind, parameter, file, std::move(text), counted});
}

} // namespace transfer_log
