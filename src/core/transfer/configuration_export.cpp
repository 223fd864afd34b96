// configuration_export.cpp: export, the values of an installation's files read into configurations.xml.
#include "configuration_transfer.h"

#include "app_data.h"
#include "configuration_parameter_manager.h"
#include "detail/configuration_secrets.h"
#include "detail/transfer_steps.h"
#include "detail/xml_util.h"
#include "installer_utils.h"
#include "platform_interrupt.h"
#include "platform_paths.h"
#include "regex_util.h"
#include "secret_masking.h"
#include "secret_references.h"
#include "text_util.h"
#include "transfer_log.h"

#include <unordered_map>

namespace configuration_transfer {
namespace {

using configuration_parameter_manager::missingVersionWarnings;
using configuration_parameter_manager::readTransferSettings;
using configuration_parameter_manager::TransferSettings;
using configuration_parameter_manager::WarningKind;
using transfer_log::banner;
using transfer_log::recordWarning;
using transfer_log::warningsSummary;

// [('group 1', 'group 2', 'group 3'), ...], each group with its secrets masked before it is quoted, and the value
// (group 2) of a sensitive parameter masked whole.
std::string matchesLiteral(const std::string& text, const std::vector<regex_util::Match>& matches, bool sensitive)
{
    std::vector<std::string> tuples;
    tuples.reserve(matches.size());
    for (const regex_util::Match& match : matches) {
        std::vector<std::string> groups;
        // Starts at 1 because group 0 is, in the usual regex numbering, the whole match: it would
        // repeat the value outside group 2, the one group that is masked whole for a sensitive
        // parameter.
        for (std::size_t group = 1; group <= 3; ++group)
            groups.push_back(
                text_util::quoteLiteral(secret_masking::shownValue(match.group(text, group), sensitive && group == 2)));
        tuples.push_back("(" + text_util::join(groups) + ")");
    }
    return "[" + text_util::join(tuples) + "]";
}

// Writes each line feed of a pattern as a backslash and an "n", so that the pattern stays on one
// line of a warning: "a", line feed, "b" goes from three characters to four. All other characters
// pass unchanged, so a pattern that already spells out \n looks the same as one holding a real
// line feed.
std::string lineFeedsShown(const std::string& pattern)
{
    std::string out;
    out.reserve(pattern.size());
    for (const char c : pattern) {
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Compares every value with the first after trimming white space at both ends: " 8080" and "8080"
// with a tab behind it agree, "8080" and "8081" do not. Zero or one value counts as equal, so a
// parameter found in at most one file raises no warning about differences.
bool allEqualTrimmed(const std::vector<std::string>& values)
{
    // front() below needs at least one element.
    if (values.empty()) return true;
    const std::string first = text_util::trimWhitespace(values.front());
    for (std::size_t i = 1; i < values.size(); ++i) {
        if (text_util::trimWhitespace(values[i]) != first) return false;
    }
    return true;
}

// One export: the values of the catalogue's parameters read from the export root into configurations.xml, with the
// warnings of every place.
class ExportRun
{
  public:
    ExportRun(const application::Application& application, TransferReport& report_to, xmlDoc* configuration)
        : app(application), report(report_to), elements(transfer_steps::indexParameters(configuration)),
          files(app_data::patternsByFile(application.catalogue(), report_to.root, report_to.version))
    {
    }

    // Passes true where the import passes !preview, since an export has no preview form.
    void warn(WarningKind kind, const std::string& parameter, const std::string& file, std::string message,
              bool counted)
    {
        recordWarning(app, report, true, kind, parameter, file, std::move(message), counted);
    }

    // Reads the parameter's value in the version and stores it in its element of configurations.xml, or says why not.
    void exportParameter(const app_data::Parameter& parameter)
    {
        const std::string& name = parameter.getParameterName();
        const app_data::VersionEntry* entry = parameter.getVersionEntry(report.version);
        if (!entry) {
            report.missing_parameters.push_back(name);
            warn(WarningKind::NotInVersion, name, "",
                 "WARNING: The parameter " + name + " does not exist in the Version " + report.version +
                     ". No value will be written into configurations.xml",
                 false);
            return;
        }
        const auto element = elements.find(name);
        const bool referenced = element != elements.end() &&
                                secret_references::holdsReference(transfer_steps::importValue(element->second));
        // A value that a secret reference gives is shown nowhere, whatever the parameter's name.
        const bool sensitive = parameter.isSensitive() || referenced;
        const std::vector<std::string> found = foundValues(parameter, *entry, sensitive);
        if (!allEqualTrimmed(found))
            warn(WarningKind::DifferentValues, name, "",
                 "WARNING: Different Values for parameter " + name + " have been found: " +
                     secret_masking::maskedListLiteral(found, sensitive) + " First value of list will be used.",
                 true);
        bool stored = false;
        if (!found.empty() && element != elements.end())
            stored = referenced ? keepReference(name, element->second, found.front())
                                : xml_util::setText(element->second, secret_references::escaped(found.front()));
        if (!stored)
            warn(WarningKind::NoValue, name, "",
                 "WARNING: No matches found while looking for parameter " + name + " in the files: " +
                     text_util::listLiteral(entry->relative_filepaths) + " No value will be inserted.",
                 true);
    }

  private:
    // A stored secret reference is never replaced by the value read from the installation; a value that differs
    // from the one it gives is told, without either value.
    bool keepReference(const std::string& name, const xmlNode* element, const std::string& installed)
    {
        const std::string stored = transfer_steps::importValue(element);
        const secret_references::Resolved resolved = secret_references::resolve(stored, app.folder());
        if (!resolved.problems.empty()) {
            const secret_references::Unresolved& first = resolved.problems.front();
            warn(WarningKind::ReferenceKept, name, "",
                 "WARNING: The secret reference " + first.reference + " of parameter " + name +
                     " cannot be resolved (" + first.reason +
                     "), so the installed value was not compared with it. The reference is kept in configurations.xml.",
                 true);
        } else if (resolved.text != installed) {
            warn(WarningKind::ReferenceKept, name, "",
                 "WARNING: The installed value of parameter " + name +
                     " differs from the value that its secret reference in configurations.xml gives. The reference "
                     "is kept.",
                 true);
        }
        return true;
    }

    // The value of the first match in each of the parameter's files that holds one, trimmed of blanks, in the
    // catalogue's order of the files.
    std::vector<std::string> foundValues(const app_data::Parameter& parameter, const app_data::VersionEntry& entry,
                                         bool sensitive)
    {
        const std::string& name = parameter.getParameterName();
        std::vector<std::string> found;
        for (std::size_t i = 0; i < entry.relative_filepaths.size(); ++i) {
            const std::string& relative = entry.relative_filepaths[i];
            const std::string& pattern = entry.files_regex_patterns[i];
            const std::string path = platform::productFilePath(report.root, relative);
            file_pass::FilePass* pass = passFor(path);
            if (!pass)
                warn(WarningKind::FileUnreadable, name, path, installer_utils::unreadableFileWarning(path), false);
            // Compiled also for a file that could not be read, so that an invalid pattern still ends the export.
            const regex_util::Regex& regex = transfer_steps::cataloguePattern(
                patterns, pattern, {app_data::APP_DATA_FILENAME, name, report.version, relative});
            // A file that could not be read has no value: its "" must not match a pattern such as ^()(.*)()$.
            const auto matches =
                pass ? transfer_steps::findAll(*pass, regex, false, path, name) : std::vector<regex_util::Match>();
            static const std::string none;
            const std::string& text = pass ? pass->base() : none;
            if (matches.size() > 1)
                warn(WarningKind::MultipleMatches, name, path,
                     "WARNING: Multiple matches found for parameter " + name + " in " + path + ". " +
                         matchesLiteral(text, matches, sensitive) + " First match will be used for export.",
                     true);
            if (!matches.empty()) {
                found.push_back(text_util::trimBlanks(matches.front().group(text, 2)));
            } else {
                warn(WarningKind::NoMatch, name, path,
                     "WARNING: No matches found while looking for parameter " + name + " in " + path +
                         " using the Regex pattern " + lineFeedsShown(pattern),
                     true);
            }
            if (--files[path].pairs == 0) passes.erase(path);
        }
        return found;
    }

    // The file's pass, made when the first pair names it and dropped after its last; nullptr when it cannot be read
    // (it is then tried again at each of its pairs).
    file_pass::FilePass* passFor(const std::string& path)
    {
        const auto open = passes.find(path);
        if (open != passes.end()) return &open->second;
        std::string text;
        if (!installer_utils::readTextFile(path, text)) return nullptr;
        file_pass::FilePass pass(std::move(text), transfer_steps::compiledPatterns(patterns, files[path].patterns));
        return &passes.emplace(path, std::move(pass)).first->second;
    }

    const application::Application& app;
    TransferReport& report;
    std::unordered_map<std::string, xmlNode*> elements;
    regex_util::PatternCache patterns;
    std::unordered_map<std::string, app_data::FilePatterns> files; // by path: its patterns, its pairs to come
    std::unordered_map<std::string, file_pass::FilePass> passes;   // by path: the files being read
};

} // namespace

std::string exportConfigurations(const application::Application& app)
{
    return exportConfigurationsReport(app).summary;
}

TransferReport exportConfigurationsReport(const application::Application& app, const std::optional<std::string>& root,
                                          const std::optional<std::string>& version)
{
    TransferReport report;
    TransferSettings settings = readTransferSettings(app);
    if (root) settings.root_folderpath_export = text_util::trimWhitespace(*root);
    if (version) settings.TRV_version_export = text_util::trimWhitespace(*version);
    for (std::string& warning : missingVersionWarnings(settings))
        recordWarning(app, report, true, WarningKind::VersionMissing, "", "", std::move(warning), false);
    report.root = settings.root_folderpath_export;
    report.version = settings.TRV_version_export;
    app.log(banner("Exporting configuration parameters..."), false);

    const auto doc = xml_util::parseXmlFile(app.configPath(), app_data::CONFIG_FILENAME);
    ExportRun run(app, report, doc.get());
    for (const app_data::Parameter& parameter : app.catalogue().parameter_data_list) {
        platform::checkInterrupt("export interrupted: no value was stored in configurations.xml");
        run.exportParameter(parameter);
    }
    // A secret read into it makes configurations.xml its owner's alone, as the backups are.
    const bool owner_only = configuration_secrets::holdsSecret(doc.get(), [&app](const std::string& name) {
        return transfer_log::isSensitiveParameter(app.catalogue(), name);
    });
    xml_util::writeIndentedXml(doc.get(), app.configPath(), app_data::CONFIG_FILENAME, owner_only);

    report.summary = warningsSummary("Export", report.warning_count);
    if (!report.missing_parameters.empty())
        report.summary += "\n\nThe following parameters do not exist in the Version " + report.version +
                          "\nand have to be configured manually in the configurations.xml file:\n\n" +
                          text_util::join(report.missing_parameters);
    return report;
}

} // namespace configuration_transfer
