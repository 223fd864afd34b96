// configuration_transfer.cpp: export and import of parameter values between configurations.xml and installations.
#include "configuration_transfer.h"

#include "app_data.h"
#include "configuration_parameter_manager.h"
#include "detail/transfer_steps.h"
#include "detail/xml_util.h"
#include "format_check.h"
#include "import_backup.h"
#include "installer_utils.h"
#include "line_ends.h"
#include "platform.h"
#include "platform_files.h"
#include "platform_interrupt.h"
#include "platform_paths.h"
#include "regex_util.h"
#include "secret_masking.h"
#include "text_util.h"
#include "transfer_log.h"
#include "utf8_util.h"

#include <filesystem>
#include <unordered_map>

namespace configuration_transfer {
namespace {

using transfer_log::banner;
using transfer_log::isSensitiveParameter;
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

// Where an import's log entries go and how its files are read and written. The files that the pairs change are held
// in memory and written once each, in the order they were first read, when the pairs are done (or when a failure
// ends the import, so that the files of the pairs before keep their new content): a file named by several pairs is
// then written once rather than once per pair. The preview keeps them and writes nothing.
class ImportOutput
{
  public:
    // The warnings go to warnings_to; shown, when given, is the same object as warnings_to.
    ImportOutput(const application::Application& application, TransferReport& warnings_to, ImportPreview* shown,
                 import_backup::Backup* kept)
        : app(application), report(warnings_to), preview(shown), backup(kept)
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
            const std::string& after = changes()[pending->second].after;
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
        const auto [found, inserted] = files.try_emplace(key(path), changes().size());
        if (inserted) {
            // Only the preview shows the text before.
            changes().push_back({path, preview ? before : std::string(), std::string()});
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
        std::swap(changes()[found->second].after, after);
    }

    // After each pair: once the last pair naming the file is done, a JSON or XML file that the values broke is
    // withheld, with a warning. Returns whether it warned.
    bool pairDone(const std::string& path)
    {
        const std::string& file = key(path);
        if (--remaining_pairs[file] > 0) return false;
        const auto pending = files.find(file);
        return pending != files.end() && settle(pending->second);
    }

    // Writes every changed file (import) or drops the files that the import would leave as they were (preview).
    void finish()
    {
        if (preview) {
            std::vector<FileChange> kept;
            for (std::size_t i = 0; i < preview->changes.size(); ++i) {
                FileChange& change = preview->changes[i];
                if (change.after.find('\r') != std::string::npos)
                    change.after = line_ends::normaliseLineEnds(change.after);
                if (!states[i].withheld && change.before != change.after) kept.push_back(std::move(change));
            }
            preview->changes = std::move(kept);
            return;
        }
        for (; written < pending_files.size(); ++written) {
            // Between files: the one written before is whole, the next one is not begun.
            platform::checkInterrupt(interruptedText());
            if (!states[written].withheld && commit(pending_files[written]))
                replaced_files.push_back(pending_files[written].path);
        }
    }

    // What an import that stops now has done, in one line.
    std::string interruptedText() const
    {
        if (replaced_files.empty()) return "import interrupted before any file was written: nothing was changed";
        std::string names;
        for (const std::string& path : replaced_files)
            names += (names.empty() ? "" : ", ") + path;
        return "import interrupted after writing " + std::to_string(replaced_files.size()) + " of " +
               std::to_string(pending_files.size()) + " files (" + names +
               (backup ? ", backed up in " + backup->folder() : std::string()) + "); the others are unchanged";
    }

    // After a failure: writes what the pairs before it changed, as far as it can; the failure itself is what the
    // caller raises.
    void finishAfterFailure() noexcept
    {
        if (preview) return;
        for (; written < pending_files.size(); ++written) {
            try {
                settle(written);
                if (!states[written].withheld && commit(pending_files[written]))
                    replaced_files.push_back(pending_files[written].path);
            } catch (const import_backup::BackupError&) {
                return; // no file is replaced without its backup
            } catch (...) {
                // The import fails anyway; the remaining files are still written.
            }
        }
    }

  private:
    struct FileState
    {
        format_check::Format format = format_check::Format::None;
        std::string original;                // the file's text before the first change, until it is settled
        std::vector<std::string> changed_by; // the parameters whose values changed it, in catalogue order
        bool settled = false;                // its last pair is done (or the import failed)
        bool withheld = false;               // the values broke it: it is not written
    };

    std::vector<FileChange>& changes() { return preview ? preview->changes : pending_files; }

    bool settle(std::size_t index)
    {
        FileState& state = states[index];
        if (state.settled) return false;
        state.settled = true;
        const std::string original = std::move(state.original);
        if (state.changed_by.empty()) return false;
        const FileChange& change = changes()[index];
        const auto problem = format_check::parseProblem(state.format, change.after);
        // A file that did not parse before the import is written as the values make it.
        if (!problem || format_check::parseProblem(state.format, original)) return false;
        state.withheld = true;
        report.withheld_files.push_back(change.path);
        std::string names;
        bool sensitive = false;
        for (const std::string& name : state.changed_by) {
            names += (names.empty() ? "" : ", ") + name;
            sensitive = sensitive || isSensitiveParameter(app.catalogue(), name);
        }
        // The parser quotes what it read last, which may be part of a value: a sensitive one is not shown.
        std::string reason = *problem;
        const std::size_t last_read = reason.find("; last read: ");
        if (sensitive && last_read != std::string::npos) reason.erase(last_read);
        warn(WarningKind::NotWritten, names, change.path,
             secret_masking::maskSecrets("WARNING: Not writing " + change.path + ": the new content is not valid " +
                                         format_check::formatName(state.format) + " (" + reason +
                                         "). Check the values of " + names + "."),
             true);
        return true;
    }

    // Writes the file unless its bytes would stay the same: IIS restarts an application whenever its web.config is
    // touched. With a backup, the file's bytes before and after are saved first. Returns whether it wrote.
    bool commit(const FileChange& change)
    {
        // What a run killed while writing left beside the file goes, whether the file is written or not.
        platform::removeLeftoverTemporariesOnce(platform::utf8Path(platform::fsPath(change.path).parent_path()));
        std::string converted;
        if (std::string_view(platform::LINE_END) != "\n") converted = line_ends::toLineEnds(change.after);
        const std::string& bytes = converted.empty() ? change.after : converted;
        // Read only when it can matter: for the backup, or when the sizes agree.
        std::error_code error;
        const auto size = std::filesystem::file_size(platform::fsPath(change.path), error);
        std::string on_disk;
        const bool have_bytes =
            (backup || (!error && size == bytes.size())) && platform::readFileBytes(change.path, on_disk);
        if (have_bytes && on_disk == bytes) return false;
        if (backup) {
            if (!have_bytes) throw import_backup::BackupError(change.path + ": cannot be read for its backup");
            backup->add(change.path, on_disk, bytes);
            report.backed_up_files.push_back(backup->files().back());
        }
        platform::replaceFileContent(change.path, bytes);
        report.written_files.push_back(change.path);
        return true;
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
    import_backup::Backup* backup;
    std::vector<FileChange> pending_files;                // import: the files to write, in the order first read
    std::vector<FileState> states;                        // beside changes()
    std::size_t written = 0;                              // import: how many of them are written
    std::vector<std::string> replaced_files;              // import: those whose bytes it replaced
    std::unordered_map<std::string, std::size_t> files;   // by key: index into changes()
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
            platform::checkInterrupt(output.interruptedText());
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

void transferValues(ImportOutput& output, const std::unordered_map<std::string, xmlNode*>& elements,
                    regex_util::PatternCache& patterns, const std::string& root, const std::string& version,
                    const app_data::Catalogue& catalogue)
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
        const std::string value = transfer_steps::importValue(element->second);
        pairs.insert(name, value, *entry);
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
    // Before the first log entry: a backup folder that cannot be used leaves no log behind.
    std::optional<import_backup::Backup> backup;
    if (backup_folder) backup.emplace(*backup_folder, settings.root_folderpath_import, settings.TRV_version_import);
    ImportOutput output(app, report, preview, backup ? &*backup : nullptr);
    for (std::string& warning : missingVersionWarnings(settings))
        output.warn(WarningKind::VersionMissing, "", "", std::move(warning), false);
    report.root = settings.root_folderpath_import;
    report.version = settings.TRV_version_import;
    const std::string& root = report.root;
    const std::string& version = report.version;
    output.banner(banner("Importing configuration parameters..."));

    const auto doc = xml_util::parseXmlFile(app.configPath(), app_data::CONFIG_FILENAME);
    const auto elements = transfer_steps::indexParameters(doc.get());
    regex_util::PatternCache patterns;
    try {
        transferValues(output, elements, patterns, root, version, app.catalogue());
    } catch (const platform::Interrupted&) {
        throw; // a stop asked for: no file more is written
    } catch (...) {
        output.finishAfterFailure();
        throw;
    }
    output.finish();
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
