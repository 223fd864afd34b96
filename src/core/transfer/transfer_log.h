// transfer_log.h: what export and import write to the log and keep in their reports: the banner, the summary line
// and each warning.
#pragma once

#include "application.h"
#include "configuration_transfer.h"

#include <string>

namespace transfer_log {

using configuration_parameter_manager::WarningKind;
using configuration_transfer::TransferReport;

// The untimed banner that begins an export's or import's entries in the log.
std::string banner(const char* title);
// "<operation> completed with <n> Warnings."
std::string warningsSummary(const char* operation, int warnings);
// Whether the values of the parameter of that name are secrets: the catalogue's word, else its name's.
bool isSensitiveParameter(const app_data::Catalogue& catalogue, const std::string& name);
// Logs a warning, unless the run only shows what it would do, and records it in the report, counted or not. The text
// is logged as it is: its values are masked already.
void recordWarning(const application::Application& app, TransferReport& report, bool logged, WarningKind kind,
                   const std::string& parameter, const std::string& file, std::string text, bool counted);

} // namespace transfer_log
