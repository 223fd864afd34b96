// transfer_log.h: what export, import and restore write to the log and keep in their reports: the banner, the summary
// line, each warning, and the trail of each run (where it began and how it ended).
#pragma once

#include "application.h"
#include "configuration_transfer.h"

#include <exception>
#include <string>
#include <vector>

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

// The two timed entries that each export, import and restore leaves in the log, so that an administrator can tell
// what changed a file and when: "<Operation> started: ..." once it holds its locks, and one of "<Operation> ended:
// ...", "<Operation> refused: ...", "<Operation> failed: ..." or "<Operation> interrupted: ..." when it ends. Folders
// are shown with their characters that do not print as escapes, and every entry with its secrets masked. A run that
// did not start (refused by a rule, or busy) logs neither.
class Trail
{
  public:
    // operation as the entries begin: "Export", "Import", "Restore".
    Trail(const application::Application& app, std::string operation);

    // "<Operation> started: <what>"; the end waits for it.
    void started(const std::string& what);
    // "<Operation> <how>: <text>" ("ended", "refused", "failed", "interrupted"), once, after started.
    void end(const char* how, const std::string& text);
    // The end of a run that a failure stopped: "interrupted" for a stop asked for (platform::Interrupted), "failed"
    // for any other, with the failure's message.
    void endWith(const std::exception& failure);
    [[nodiscard]] bool isStarted() const { return m_started; }

  private:
    // Appends the entry; a log that cannot be written leaves it out (neither throws).
    void write(const std::string& entry) const;

    const application::Application& m_app;
    std::string m_operation;
    bool m_started = false;
    bool m_ended = false;
};

// A folder as the trail names it: between double quotes, characters that do not print as escapes.
std::string trailFolder(const std::string& folder);
// "N files written: a, b" ("no file written" for none), the files shown as folders are.
std::string filesText(const std::vector<std::string>& files, const char* one, const char* many, const char* done);

} // namespace transfer_log
