// transfer_log.cpp: the log entries and report lines that export and import share.
#include "transfer_log.h"

#include "platform_interrupt.h"
#include "secret_masking.h"
#include "text_util.h"

#include <exception>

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

Trail::Trail(const application::Application& app, std::string operation) : m_app(app), m_operation(std::move(operation))
{
}

void Trail::started(const std::string& what)
{
    m_started = true;
    write(m_operation + " started: " + what);
}

void Trail::end(const char* how, const std::string& text)
{
    if (!m_started || m_ended) return;
    m_ended = true;
    write(m_operation + " " + how + ": " + text);
}

void Trail::endWith(const std::exception& failure)
{
    end(dynamic_cast<const platform::Interrupted*>(&failure) ? "interrupted" : "failed", failure.what());
}

void Trail::write(const std::string& entry) const
{
    try {
        m_app.log(secret_masking::maskSecrets(entry));
    } catch (const std::exception&) {
        // The run's own outcome stands: a log that cannot be written (a full disk) neither keeps a restore from
        // putting files back, nor turns a done import into a failed one, nor replaces the failure that ends a run.
    }
}

std::string trailFolder(const std::string& folder)
{
    return "\"" + text_util::showUnprintable(folder) + "\"";
}

std::string filesText(const std::vector<std::string>& files, const char* one, const char* many, const char* done)
{
    if (files.empty()) return std::string("no ") + one + " " + done;
    std::vector<std::string> shown;
    shown.reserve(files.size());
    for (const std::string& file : files)
        shown.push_back(text_util::showUnprintable(file));
    return text_util::plural(files.size(), one, many) + " " + done + ": " + text_util::join(shown);
}

} // namespace transfer_log
