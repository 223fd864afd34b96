// configuration_transfer.cpp: export and import of parameter values between configurations.xml and installations.
#include "configuration_transfer.h"

#include "app_data.h"
#include "configuration_parameter_manager.h"
#include "detail/transfer_steps.h"
#include "detail/xml_util.h"
#include "format_check.h"
#include "import_commit.h"
#include "installer_utils.h"
#include "line_ends.h"
#include "platform.h"
#include "platform_files.h"
#include "platform_interrupt.h"
#include "platform_paths.h"
#include "regex_util.h"
#include "secret_masking.h"
#include "secret_references.h"
#include "text_util.h"
#include "transfer_log.h"
#include "utf8_util.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>

namespace configuration_transfer {
namespace {

using transfer_log::banner;
using transfer_log::recordWarning;
using transfer_log::warningsSummary;

using configuration_parameter_manager::missingVersionWarnings;
using configuration_parameter_manager::readTransferSettings;
using configuration_parameter_manager::TransferSettings;
using configuration_parameter_manager::WarningKind;

// Where the printed form of a pattern stops, counted in characters of its quoted form, opening quote included.
constexpr std::size_t PRINTED_PATTERN_LENGTH = 200;

// The pattern as it was compiled, in the notation of a compile call: its source as a quoted literal, cut after 200
// characters (opening quote included, so a longer one loses its closing quote), and the one option it always
// carries, for example re.compile('(<add key="Url" value=")([^"]*)(")', re.IGNORECASE).
std::string printedPattern(const std::string& pattern)
{
    const std::string quoted = text_util::quoteLiteral(pattern);
    std::size_t characters = 0;
    std::size_t cut = 0;
    while (cut < quoted.size()) {
        if (!utf8_util::isContinuation(quoted[cut])) {
            if (characters == PRINTED_PATTERN_LENGTH) break;
            ++characters;
        }
        ++cut;
    }
    return "re.compile(" + quoted.substr(0, cut) + ", re.IGNORECASE)";
}

// Where an import's log entries go and how its files are read and checked. The files that the pairs change are held
// in memory, a file named by several pairs once, and handed on whole when the pairs are done: checked, then written
// all together (import_commit.h) or shown (the preview, which writes nothing).
class ImportOutput
{
  public:
    // The warnings go to warnings_to; shown, when given, is the same object as warnings_to.
    ImportOutput(const application::Application& application, TransferReport& warnings_to, ImportPreview* shown,
                 std::optional<import_commit::BackupTarget> kept)
        : app(application), report(warnings_to), preview(shown), backup(std::move(kept))
    {
    }

    void banner(const std::string& text)
    {
        if (!preview) app.log(text, false);
    }

    void warn(WarningKind kind, const std::string& parameter, const std::string& file, std::string text, bool counted)
    {
        recordWarning(app, report, !preview, kind, parameter, file, std::move(text), counted);
    }

    // Announces a pair of the run, before any pair is done, so that the file's last pair is known.
    void expectPair(const std::string& path) { ++remaining_pairs[key(path)]; }

    // The file's text as the pairs before left it, logging (or noting) the read warning on failure.
    bool read(const std::string& path, const std::string& parameter, std::string& text)
    {
        const auto pending = files.find(key(path));
        if (pending != files.end()) {
            // As the file would read back: its line ends normalised (a value may hold a carriage return).
            const std::string& after = changes[pending->second].after;
            text = after.find('\r') == std::string::npos ? after : line_ends::normaliseLineEnds(after);
            return true;
        }
        if (installer_utils::readTextFile(path, text)) return true;
        warn(WarningKind::FileUnreadable, parameter, path, installer_utils::unreadableFileWarning(path), false);
        return false;
    }

    // Takes the file's new text `after`, leaving a spare buffer in it; `before` is what this pair read from the file,
    // and `changed` whether the pair's value changed it.
    void write(const std::string& path, const std::string& before, std::string& after, const std::string& parameter,
               bool changed)
    {
        const auto [found, inserted] = files.try_emplace(key(path), changes.size());
        if (inserted) {
            // Only the preview shows the text before.
            changes.push_back({path, preview ? before : std::string(), std::string()});
            states.emplace_back().format = format_check::formatOf(path);
        }
        FileState& state = states[found->second];
        if (changed && state.format != format_check::Format::None) {
            // The first change: the text before it is the file as it was read. It is parsed only if the new text
            // does not parse, which is rare: most files are checked once, not twice.
            if (state.changed_by.empty()) state.original = before;
            if (state.changed_by.empty() || state.changed_by.back() != parameter) state.changed_by.push_back(parameter);
        }
        // Swapped, not copied: files run to hundreds of kilobytes, and the buffers are reused.
        std::swap(changes[found->second].after, after);
    }

    // After each pair: once the last pair naming the file is done, whether the values broke a JSON or XML file.
    void pairDone(const std::string& path)
    {
        const std::string& file = key(path);
        if (--remaining_pairs[file] > 0) return;
        const auto pending = files.find(file);
        if (pending != files.end()) settle(pending->second);
    }

    // What a stop during the pairs has done: nothing, since no file is written before they are all done.
    static std::string interruptedText() { return import_commit::interruptedText({}, 0, ""); }

    // After the pairs: the files whose bytes would change, each checked as it must be before the import replaces any
    // (the values left it valid where it was; it can be replaced safely). Returns every problem, in the order the
    // files were first read; reads the files, writes nothing.
    std::vector<FileProblem> checkFiles()
    {
        std::vector<FileProblem> problems;
        const bool converted = std::string_view(platform::LINE_END) != "\n";
        for (std::size_t i = 0; i < changes.size(); ++i) {
            FileChange& change = changes[i];
            settle(i);
            // What a run killed while writing left beside the file goes, whether the file is written or not.
            if (!preview)
                platform::removeLeftoverTemporariesOnce(
                    platform::utf8Path(platform::fsPath(change.path).parent_path()));
            std::string bytes = converted ? line_ends::toLineEnds(change.after) : std::string();
            const std::string& new_bytes = converted ? bytes : change.after;
            std::string on_disk;
            const platform::ReadResult read = platform::readFileBytes(change.path, on_disk);
            // IIS restarts an application whenever its web.config is touched: bytes that stay are not written.
            if (read && on_disk == new_bytes) continue;
            // The import needs the text no more, only its bytes; the preview shows the text.
            if (!converted && !preview) bytes = std::move(change.after);
            if (!states[i].invalid.empty()) problems.push_back({change.path, states[i].invalid});
            if (read)
                import_commit::checkTarget(change.path, problems);
            else
                problems.push_back({change.path, "cannot be read (" + read.reason() + ")"});
            // The preview needs no bytes, only the path.
            if (preview) {
                on_disk.clear();
                bytes.clear();
            }
            planned.push_back({change.path, std::move(on_disk), std::move(bytes)});
        }
        return problems;
    }

    // Refuses the import for the problems found, or writes every planned file (import); keeps what it would do
    // (preview).
    void finish(std::vector<FileProblem> problems)
    {
        if (preview) {
            std::vector<FileChange> kept;
            for (std::size_t i = 0; i < changes.size(); ++i) {
                FileChange& change = changes[i];
                if (change.after.find('\r') != std::string::npos)
                    change.after = line_ends::normaliseLineEnds(change.after);
                change.changes_hidden = states[i].hides_secret;
                if (change.before != change.after) kept.push_back(std::move(change));
            }
            preview->changes = std::move(kept);
            for (const import_commit::PlannedFile& file : planned)
                preview->files_to_write.push_back(file.path);
            preview->problems = std::move(problems);
            return;
        }
        if (!problems.empty()) {
            const std::string message = import_commit::refusalText(problems);
            throw ImportRefused(message, std::move(problems));
        }
        // The texts are in `planned` as bytes now, or left as they are.
        changes.clear();
        import_commit::write(planned, backup, report);
    }

  private:
    struct FileState
    {
        format_check::Format format = format_check::Format::None;
        std::string original;                // the file's text before the first change, until it is settled
        std::vector<std::string> changed_by; // the parameters whose values changed it, in catalogue order
        bool settled = false;                // its last pair is done
        std::string invalid;                 // why the values broke it, "" when they did not
        bool hides_secret = false;           // invalid, and a sensitive value changed it (see FileChange)
    };

    void settle(std::size_t index)
    {
        FileState& state = states[index];
        if (state.settled) return;
        state.settled = true;
        const std::string original = std::move(state.original);
        if (state.changed_by.empty()) return;
        const auto problem = format_check::parseProblem(state.format, changes[index].after);
        // A file that did not parse before the import is written as the values make it.
        if (!problem || format_check::parseProblem(state.format, original)) return;
        std::string names;
        for (const std::string& name : state.changed_by) {
            names += (names.empty() ? "" : ", ") + name;
            const std::vector<std::string>& referenced = report.referenced_parameters;
            state.hides_secret = state.hides_secret || transfer_log::isSensitiveParameter(app.catalogue(), name) ||
                                 std::find(referenced.begin(), referenced.end(), name) != referenced.end();
        }
        // The reason gives the line, the column and the kind of error, never the file's text.
        state.invalid = secret_masking::maskSecrets("the new content is not valid " +
                                                    std::string(format_check::formatName(state.format)) + " (" +
                                                    *problem + "); check the values of " + names);
    }

    // Two relative paths may name one file in different spellings; they must be seen as one.
    const std::string& key(const std::string& path)
    {
        const auto known = keys.find(path);
        if (known != keys.end()) return known->second;
        return keys.emplace(path, platform::pathIdentity(path)).first->second;
    }

    const application::Application& app;
    TransferReport& report;
    ImportPreview* preview;
    std::optional<import_commit::BackupTarget> backup;
    std::vector<FileChange> changes;                      // the files the pairs changed, in the order first read
    std::vector<FileState> states;                        // beside changes
    std::vector<import_commit::PlannedFile> planned;      // after the checks: those whose bytes change
    std::unordered_map<std::string, std::size_t> files;   // by key: index into changes
    std::unordered_map<std::string, std::string> keys;    // spelled path -> key
    std::unordered_map<std::string, int> remaining_pairs; // by key: the pairs naming the file still to come
};

// Each catalogued parameter of the version: its value into every pair of file and pattern, counting the warnings.
// The pairs of one import: each file read (as the pairs before left it), the value inserted at the pattern's first
// match, and the text handed to the output, which writes it or shows it.
class PairInserter
{
  public:
    PairInserter(ImportOutput& to, regex_util::PatternCache& cache, const std::string& import_root,
                 const std::string& import_version, const app_data::Catalogue& catalogue_of_run)
        : output(to), patterns(cache), root(import_root), version(import_version), catalogue(catalogue_of_run)
    {
    }

    // Tells the output every pair of the run before the first is done, so that each file's last pair is known.
    void announcePairs() const
    {
        for (const app_data::Parameter& parameter : catalogue.parameter_data_list) {
            if (const app_data::VersionEntry* entry = parameter.getVersionEntry(version)) {
                for (const std::string& relative : entry->relative_filepaths)
                    output.expectPair(platform::productFilePath(root, relative));
            }
        }
    }

    void insert(const std::string& name, const std::string& value, const app_data::VersionEntry& entry)
    {
        for (std::size_t i = 0; i < entry.relative_filepaths.size(); ++i) {
            platform::checkInterrupt(ImportOutput::interruptedText());
            insertPair(name, value, entry.relative_filepaths[i], entry.files_regex_patterns[i]);
        }
    }

  private:
    void insertPair(const std::string& name, const std::string& value, const std::string& relative,
                    const std::string& pattern)
    {
        const std::string path = platform::productFilePath(root, relative);
        const bool read = output.read(path, name, text);
        const regex_util::Regex& regex =
            transfer_steps::cataloguePattern(patterns, pattern, {app_data::APP_DATA_FILENAME, name, version, relative});
        const auto matches = transfer_steps::findAll(regex, text, path, name);
        if (matches.empty())
            output.warn(WarningKind::NoMatch, name, path,
                        "WARNING: No matches found to insert parameter " + name + " into " + path, true);
        if (matches.size() > 1)
            output.warn(WarningKind::MultipleMatches, name, path,
                        "WARNING: Multiple matches found to insert parameter " + name + " in " + path +
                            ", using the regex pattern: " + printedPattern(pattern) +
                            " First match will be used to insert value.",
                        true);
        if (read) {
            const bool changed = !matches.empty() && transfer_insertion::insertionChanges(text, matches.front(), value);
            if (changed)
                transfer_insertion::insertValue(text, matches.front(), value, replaced);
            else
                replaced.assign(text);
            output.write(path, text, replaced, name, changed);
        }
        output.pairDone(path);
    }

    ImportOutput& output;
    regex_util::PatternCache& patterns;
    const std::string& root;
    const std::string& version;
    const app_data::Catalogue& catalogue;
    std::string text; // the pair's file; both buffers are reused, files run to hundreds of kilobytes
    std::string replaced;
};

// The values that the import writes, by parameter: the stored values with their secret references resolved. Throws
// ImportRefused, before any file is read, naming each reference that cannot be resolved (never a value).
std::unordered_map<std::string, std::string> resolvedValues(const application::Application& app,
                                                            const std::unordered_map<std::string, xmlNode*>& elements,
                                                            const std::string& version, TransferReport& report)
{
    std::unordered_map<std::string, std::string> values;
    std::vector<FileProblem> problems;
    for (const app_data::Parameter& parameter : app.catalogue().parameter_data_list) {
        const std::string& name = parameter.getParameterName();
        const auto element = elements.find(name);
        if (!parameter.getVersionEntry(version) || element == elements.end()) continue;
        secret_references::Resolved resolved =
            secret_references::resolve(transfer_steps::importValue(element->second), app.folder());
        if (resolved.referenced) report.referenced_parameters.push_back(name);
        for (const secret_references::Unresolved& problem : resolved.problems)
            problems.push_back({app_data::CONFIG_FILENAME, secret_references::problemText(name, problem)});
        values.emplace(name, std::move(resolved.text));
    }
    if (problems.empty()) return values;
    std::vector<std::string> reasons;
    reasons.reserve(problems.size());
    for (const FileProblem& problem : problems)
        reasons.push_back(problem.reason);
    const std::string message =
        secret_references::refusalText(app_data::CONFIG_FILENAME, reasons, "nothing was written");
    throw ImportRefused(message, std::move(problems));
}

void transferValues(ImportOutput& output, const std::unordered_map<std::string, xmlNode*>& elements,
                    const std::unordered_map<std::string, std::string>& values, regex_util::PatternCache& patterns,
                    const std::string& root, const std::string& version, const app_data::Catalogue& catalogue)
{
    PairInserter pairs(output, patterns, root, version, catalogue);
    pairs.announcePairs();
    for (const app_data::Parameter& parameter : catalogue.parameter_data_list) {
        const std::string& name = parameter.getParameterName();
        const app_data::VersionEntry* entry = parameter.getVersionEntry(version);
        if (!entry) continue;
        const auto element = elements.find(name);
        if (element == elements.end())
            throw platform::FileError(std::string(app_data::CONFIG_FILENAME) + ": the parameter \"" + name +
                                      "\" is no longer in the file");
        pairs.insert(name, values.at(name), *entry);
    }
}

// Fills report (which is *preview for a preview).
void runImport(const application::Application& app, TransferReport& report, ImportPreview* preview,
               const std::optional<std::string>& root_override = std::nullopt,
               const std::optional<std::string>& version_override = std::nullopt,
               const std::optional<std::string>& backup_folder = std::nullopt)
{
    TransferSettings settings = readTransferSettings(app);
    if (root_override) settings.root_folderpath_import = text_util::trimWhitespace(*root_override);
    if (version_override) settings.TRV_version_import = text_util::trimWhitespace(*version_override);
    // The backup is made once the import knows what it changes, just before the first replace.
    std::optional<import_commit::BackupTarget> backup;
    if (backup_folder)
        backup =
            import_commit::BackupTarget{*backup_folder, settings.root_folderpath_import, settings.TRV_version_import};
    ImportOutput output(app, report, preview, std::move(backup));
    for (std::string& warning : missingVersionWarnings(settings))
        output.warn(WarningKind::VersionMissing, "", "", std::move(warning), false);
    report.root = settings.root_folderpath_import;
    report.version = settings.TRV_version_import;
    const std::string& root = report.root;
    const std::string& version = report.version;
    output.banner(banner("Importing configuration parameters..."));

    const auto doc = xml_util::parseXmlFile(app.configPath(), app_data::CONFIG_FILENAME);
    const auto elements = transfer_steps::indexParameters(doc.get());
    // Every secret reference resolved before the first pair: one that cannot be refuses the import here.
    const auto values = resolvedValues(app, elements, version, report);
    regex_util::PatternCache patterns;
    // A failure here, or a stop asked for, ends the import before it has written anything.
    transferValues(output, elements, values, patterns, root, version, app.catalogue());
    // Every reason not to write is found here, before the first write; a check of its own adds its findings to these.
    std::vector<FileProblem> problems = output.checkFiles();
    output.finish(std::move(problems));
    report.summary = warningsSummary("Import", report.warning_count);
}

} // namespace

std::string importConfigurations(const application::Application& app)
{
    return importConfigurationsReport(app).summary;
}

TransferReport importConfigurationsReport(const application::Application& app,
                                          const std::optional<std::string>& backup_folder)
{
    TransferReport report;
    runImport(app, report, nullptr, std::nullopt, std::nullopt, backup_folder);
    return report;
}

void importConfigurationsInto(const application::Application& app, TransferReport& report,
                              const std::optional<std::string>& backup_folder, const std::optional<std::string>& root,
                              const std::optional<std::string>& version)
{
    runImport(app, report, nullptr, root, version, backup_folder);
}

std::string importConfigurations(const application::Application& app, const std::string& backup_folder)
{
    return importConfigurationsReport(app, backup_folder).summary;
}

ImportPreview previewImport(const application::Application& app, const std::optional<std::string>& root,
                            const std::optional<std::string>& version)
{
    ImportPreview preview;
    runImport(app, preview, &preview, root, version);
    return preview;
}

} // namespace configuration_transfer
