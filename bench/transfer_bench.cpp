// transfer_bench.cpp: times export, the installation check, import's dry run and import (with and without a backup)
// on synthetic installations, each against a floor of unavoidable work measured in the same run on the same files.
//
// Two shapes. Many small files (default: 200 files of 250 KiB): the floor is, for every pair of file and pattern,
// reading the file whole and scanning it once with its pattern ("floor"), and for import the same plus writing the
// file back after each pair ("writes"). Few large files (--large: 5 files of 40 MB, 2,000 parameters, comment lines
// between them): the floor is reading each file once ("read", what `cat` does with a warm cache), and for import
// reading and writing each file once ("read-writes"). Goals: on the small shape export at most 1.3 times its floor and
// import at most 1.5 times floor+writes; on the large shape export at most 15, check 30, import 40 and the dry run 50
// times reading the files.
#include "synthetic_installation.h"

#include "app_data.h"
#include "application.h"
#include "configuration_parameter_manager.h"
#include "configuration_transfer.h"
#include "installation_check.h"
#include "installer_utils.h"
#include "platform_paths.h"
#include "regex_util.h"
#include "sensitive_values.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

namespace cpm = configuration_parameter_manager;

struct Options
{
    std::vector<std::size_t> parameters{500, 1000, 2000};
    std::size_t files = 200;
    std::size_t file_kib = 250;
    int repeat = 3;
    std::filesystem::path dir = std::filesystem::temp_directory_path();
    bool keep = false;
    std::string only;   // for profiling: run just this step (one of STEP_NAMES)
    bool large = false; // the shape of few large files: 5 files of 40 MB, comment lines between the parameters
};

// Data that earlier steps left dirty would otherwise be flushed by the first synchronous write of the next step.
void settleDisk()
{
    if (std::system("sync") != 0) std::cerr << "(sync failed; times may include earlier writes)\n";
}

struct Time
{
    double wall = 0; // seconds on the clock
    double cpu = 0;  // seconds of processor time of this process (user and system)
};

// The machine may be shared: the processor time shows the work done even when the clock also counts waiting.
Time seconds(const std::function<void()>& work)
{
    settleDisk();
    const std::clock_t cpu_start = std::clock();
    const auto start = std::chrono::steady_clock::now();
    work();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {wall, static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC};
}

// The machine may be shared with other work: the median of several rounds, clock and processor time each.
Time median(std::vector<Time> times)
{
    const auto middle = [&](auto member) {
        std::vector<double> values;
        for (const Time& t : times)
            values.push_back(t.*member);
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    };
    return {middle(&Time::wall), middle(&Time::cpu)};
}

bool readWhole(const std::string& path, std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    bytes.resize(static_cast<std::size_t>(size));
    const std::size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return read == bytes.size();
}

// Every pair of the version, in catalogue order.
template <class Visit>
void eachPair(const app_data::Catalogue& catalogue, const std::string& root, const std::string& version, Visit visit)
{
    for (const app_data::Parameter& parameter : catalogue.parameter_data_list) {
        const app_data::VersionEntry* entry = parameter.getVersionEntry(version);
        if (!entry) continue;
        for (std::size_t i = 0; i < entry->relative_filepaths.size(); ++i)
            visit(platform::productFilePath(root, entry->relative_filepaths[i]), entry->files_regex_patterns[i]);
    }
}

// The floor; with `write_back`, every file is also written back as it was read.
std::size_t floorRun(const app_data::Catalogue& catalogue, const std::string& root, const std::string& version,
                     bool write_back = false)
{
    std::unordered_map<std::string, regex_util::Regex> compiled;
    std::size_t matches = 0;
    std::string bytes;
    eachPair(catalogue, root, version, [&](const std::string& path, const std::string& pattern) {
        if (!readWhole(path, bytes)) throw std::runtime_error("cannot read " + path);
        auto found = compiled.find(pattern);
        if (found == compiled.end()) found = compiled.try_emplace(pattern, pattern).first;
        matches += found->second.count(bytes, regex_util::Subject::ValidUtf8);
        if (write_back) installer_utils::writeStringToFile(path, bytes);
    });
    return matches;
}

// Reading every file of the installation once, whole, as `cat` would: the floor of the large shape.
void readFloor(const app_data::Catalogue& catalogue, const std::string& root, const std::string& version)
{
    std::vector<std::string> paths;
    eachPair(catalogue, root, version, [&](const std::string& path, const std::string&) {
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    });
    std::string bytes;
    for (const std::string& path : paths) {
        if (!readWhole(path, bytes)) throw std::runtime_error("cannot read " + path);
    }
}

// Every distinct file read once and written back once, as an import that changes each file writes it.
void readWriteFloor(const app_data::Catalogue& catalogue, const std::string& root, const std::string& version)
{
    std::vector<std::string> paths;
    eachPair(catalogue, root, version, [&](const std::string& path, const std::string&) {
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    });
    std::string bytes;
    for (const std::string& path : paths) {
        if (!readWhole(path, bytes)) throw std::runtime_error("cannot read " + path);
        installer_utils::writeStringToFile(path, bytes);
    }
}

// The steps, in the order of a round.
enum Step { FLOOR, READ, EXPORT, CHECK, DRY_RUN, IMPORT, IMPORT_BACKUP, WRITES, READ_WRITES, STEPS };
const char* const STEP_NAMES[STEPS] = {"floor",  "read",          "export", "check",      "dry-run",
                                       "import", "import-backup", "writes", "read-writes"};

struct Result
{
    std::size_t parameters;
    Time times[STEPS];
};

std::filesystem::path benchFolder(const Options& options, std::size_t parameters)
{
    return options.dir / ("tarvik-bench-" + std::to_string(parameters));
}

using Samples = std::vector<Time>[STEPS];

// What the command's dry run does: the preview and, for every file it would change, the diff it shows.
void dryRun(const application::Application& app)
{
    const configuration_transfer::ImportPreview preview = configuration_transfer::previewImport(app);
    if (preview.summary != "Import completed with 0 Warnings.") throw std::runtime_error("dry run: " + preview.summary);
    std::size_t shown = 0;
    for (const configuration_transfer::FileChange& change : preview.changes) {
        shown += sensitive_values::maskedDiff(change.before, change.after,
                                              sensitive_values::valueSpans(app.catalogue(), change.before, change.path,
                                                                           preview.root, preview.version),
                                              sensitive_values::valueSpans(app.catalogue(), change.after, change.path,
                                                                           preview.root, preview.version),
                                              change.path)
                     .text.size();
    }
    if (shown == 0) throw std::runtime_error("dry run: no diff");
}

// One round on one installation: every step timed once. The per-pair floors (floor, writes) scan each file once per
// parameter; the large shape skips them (minutes of work that no step does) and compares with reading the files.
void measureRound(const Options& options, std::size_t parameters, Samples& samples)
{
    const auto previous = std::filesystem::current_path();
    const std::filesystem::path folder = benchFolder(options, parameters);
    std::filesystem::current_path(folder / "app");
    const application::Application app = application::Application::load(".");
    const app_data::Catalogue& catalogue = app.catalogue();
    const auto [export_root, import_root] = cpm::readRootFolderpaths(app);
    const std::string version = "bench";
    const auto timed = [&](Step step, const std::function<void()>& work) {
        const bool run = options.only.empty() || options.only == STEP_NAMES[step];
        samples[step].push_back(run ? seconds(work) : Time{});
    };
    const auto fresh_target = [&] {
        std::filesystem::copy(folder / "target-as-generated", import_root,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    };
    readFloor(catalogue, export_root, version); // warm the page cache
    if (!options.large) {
        timed(FLOOR, [&] {
            const std::size_t matches = floorRun(catalogue, export_root, version);
            if (matches != parameters) throw std::runtime_error("the floor found " + std::to_string(matches));
        });
    }
    timed(READ, [&] { readFloor(catalogue, export_root, version); });
    timed(EXPORT, [&] {
        const std::string summary = configuration_transfer::exportConfigurations(app);
        if (summary != "Export completed with 0 Warnings.") throw std::runtime_error("export: " + summary);
    });
    // Right after the export the source holds every stored value: a check that compares every place.
    timed(CHECK, [&] {
        const auto result = installation_check::checkInstallation(app, export_root, version);
        if (!result.clean() || result.places.size() != parameters)
            throw std::runtime_error("check: " + std::to_string(result.count(installation_check::PlaceStatus::Same)) +
                                     " of " + std::to_string(result.places.size()) + " places the same");
    });
    // Each import goes into the installation as it was generated, so that every import changes, checks and writes
    // every file (into files that already hold the values it would write nothing).
    fresh_target();
    timed(DRY_RUN, [&] { dryRun(app); });
    timed(IMPORT, [&] {
        const std::string summary = configuration_transfer::importConfigurations(app);
        if (summary != "Import completed with 0 Warnings.") throw std::runtime_error("import: " + summary);
    });
    fresh_target();
    const std::filesystem::path backup = folder / "backup";
    std::filesystem::remove_all(backup);
    timed(IMPORT_BACKUP, [&] {
        const std::string summary = configuration_transfer::importConfigurations(app, backup.string());
        if (summary != "Import completed with 0 Warnings.") throw std::runtime_error("import --backup: " + summary);
    });
    if (!options.large) timed(WRITES, [&] { floorRun(catalogue, import_root, version, true); });
    timed(READ_WRITES, [&] { readWriteFloor(catalogue, import_root, version); });
    std::filesystem::current_path(previous);
}

// Every size is generated first; the rounds then take the sizes in turn, so that a busy spell of the machine does
// not fall on one size only.
std::vector<Result> measureAll(const Options& options)
{
    for (const std::size_t parameters : options.parameters) {
        std::filesystem::remove_all(benchFolder(options, parameters));
        synthetic_installation::generate(benchFolder(options, parameters),
                                         {parameters, options.files, options.file_kib, options.large});
        std::filesystem::copy(benchFolder(options, parameters) / "target",
                              benchFolder(options, parameters) / "target-as-generated",
                              std::filesystem::copy_options::recursive);
    }
    std::vector<Samples> samples(options.parameters.size());
    for (int r = 0; r < options.repeat; ++r) {
        for (std::size_t i = 0; i < options.parameters.size(); ++i)
            measureRound(options, options.parameters[i], samples[i]);
    }
    std::vector<Result> results;
    for (std::size_t i = 0; i < options.parameters.size(); ++i) {
        Result& result = results.emplace_back();
        result.parameters = options.parameters[i];
        for (int step = 0; step < STEPS; ++step)
            result.times[step] = samples[i][step].empty() ? Time{} : median(samples[i][step]);
        if (!options.keep) std::filesystem::remove_all(benchFolder(options, options.parameters[i]));
    }
    return results;
}

std::vector<std::size_t> parseList(const std::string& text)
{
    std::vector<std::size_t> values;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        values.push_back(std::stoul(item));
    return values;
}

} // namespace

void printResults(const Options& options, const std::vector<Result>& results)
{
    std::cout << std::left << std::setw(11) << "parameters";
    for (int step = 0; step < STEPS; ++step) {
        if (options.large && (step == FLOOR || step == WRITES)) continue;
        std::cout << std::right << std::setw(15) << STEP_NAMES[step];
    }
    std::cout << "\n";
    for (const Result& r : results) {
        std::cout << std::left << std::setw(11) << r.parameters << std::right << std::fixed;
        for (int step = 0; step < STEPS; ++step) {
            if (options.large && (step == FLOOR || step == WRITES)) continue;
            std::cout << std::setprecision(3) << std::setw(8) << r.times[step].wall << "s/" << std::setprecision(2)
                      << std::setw(5) << r.times[step].cpu;
        }
        std::cout << "\n";
    }
    // Each step against its floor: reading (and for import writing) the files, per pair on the many small files.
    const Step read_floor = options.large ? READ : FLOOR;
    const Step write_floor = options.large ? READ_WRITES : WRITES;
    const std::pair<Step, Step> ratios[] = {{EXPORT, read_floor},  {CHECK, read_floor},          {DRY_RUN, read_floor},
                                            {IMPORT, write_floor}, {IMPORT_BACKUP, write_floor}, {EXPORT, READ},
                                            {IMPORT, READ}};
    std::cout << "\nratios (wall clock; processor time)\n";
    for (const Result& r : results) {
        std::cout << std::left << std::setw(11) << r.parameters << std::right << std::fixed << std::setprecision(2);
        for (const auto& [step, floor] : ratios)
            std::cout << "  " << STEP_NAMES[step] << "/" << STEP_NAMES[floor] << " "
                      << r.times[step].wall / r.times[floor].wall << "; " << r.times[step].cpu / r.times[floor].cpu;
        std::cout << "\n";
    }
}

int main(int argc, char** argv)
{
    Options options;
    bool shaped = false; // --files, --file-kib or --parameters given
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
            return argv[++i];
        };
        try {
            if (arg == "--parameters") {
                options.parameters = parseList(value());
                shaped = true;
            } else if (arg == "--files") {
                options.files = std::stoul(value());
                shaped = true;
            } else if (arg == "--file-kib") {
                options.file_kib = std::stoul(value());
                shaped = true;
            } else if (arg == "--large") {
                options.large = true;
            } else if (arg == "--repeat") {
                options.repeat = std::stoi(value());
            } else if (arg == "--dir") {
                options.dir = value();
            } else if (arg == "--keep") {
                options.keep = true;
            } else if (arg == "--only") {
                options.only = value();
            } else {
                throw std::invalid_argument("unknown option " + arg);
            }
        } catch (const std::exception& e) {
            std::cerr << "error: " << e.what() << "\n"
                      << "usage: transfer_bench [--large] [--parameters 500,1000,2000] [--files 200] [--file-kib 250] "
                         "[--repeat 3] [--dir FOLDER] [--keep] [--only STEP]\n";
            return 2;
        }
    }
    if (options.large && !shaped) {
        options.parameters = {2000};
        options.files = 5;
        options.file_kib = 40 * 1000 * 1000 / 1024;
    }

    std::cout << "files: " << options.files << " of " << options.file_kib << " KiB"
              << (options.large ? ", comment lines between the parameters" : "") << ", one pair per parameter; "
              << "median of " << options.repeat << " rounds; folder: " << options.dir.string()
              << "\ntimes: wall clock s / processor time s\n\n";
    std::vector<Result> results;
    try {
        results = measureAll(options);
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
    printResults(options, results);
    return 0;
}
