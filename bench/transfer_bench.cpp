// transfer_bench.cpp: times export, import and the installation check on synthetic installations against a floor of
// unavoidable work.
//
// The floor, measured in the same run on the same files: for every pair of file and pattern of the catalogue, read
// the file whole (one fread into a reused buffer) and scan it once with its pattern (PCRE2 JIT, every match
// counted); each distinct pattern is compiled once. Export and import must do at least that; the goal is that they
// stay within 1.5 times it, and that doubling the parameters costs at most 2.2 times the time.
//
// Import must also write every file it read back after each pair. For scale the bench measures a second reference,
// the floor plus that write (installer_utils::writeStringToFile, the product's only way to write a text file).
//
// The installation check right after the export compares every place of the exported installation with the values
// just stored; it reads and scans what the export does and writes nothing, so the goal is check/export at most 1.
#include "synthetic_installation.h"

#include "app_data.h"
#include "application.h"
#include "configuration_parameter_manager.h"
#include "configuration_transfer.h"
#include "installation_check.h"
#include "installer_utils.h"
#include "platform_paths.h"
#include "regex_util.h"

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
    std::string only; // for profiling: run just this step ("floor", "export", "check", "import" or "writes")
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

// The machine may be shared with other work: the best of several rounds is the best estimate of the work itself.
Time best(const std::vector<Time>& times)
{
    Time result = times.front();
    for (const Time& t : times) {
        result.wall = std::min(result.wall, t.wall);
        result.cpu = std::min(result.cpu, t.cpu);
    }
    return result;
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

struct Result
{
    std::size_t parameters;
    Time floor;
    Time exported;
    Time imported;
    Time write_floor;
    Time checked;
};

std::filesystem::path benchFolder(const Options& options, std::size_t parameters)
{
    return options.dir / ("tarvik-bench-" + std::to_string(parameters));
}

struct Samples
{
    std::vector<Time> floors, exports, imports, write_floors, checks;
};

// One round on one installation: the floor, export, import and the floor with writes, each timed once.
void measureRound(const Options& options, std::size_t parameters, Samples& samples)
{
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(benchFolder(options, parameters) / "app");
    const application::Application app = application::Application::load(".");
    const app_data::Catalogue& catalogue = app.catalogue();
    const auto [export_root, import_root] = cpm::readRootFolderpaths(app);
    const std::string version = "bench";
    const auto timed = [&](const char* step, std::vector<Time>& times, const std::function<void()>& work) {
        times.push_back(options.only.empty() || options.only == step ? seconds(work) : Time{});
    };
    floorRun(catalogue, export_root, version); // warm the page cache
    timed("floor", samples.floors, [&] {
        const std::size_t matches = floorRun(catalogue, export_root, version);
        if (matches != parameters) throw std::runtime_error("the floor found " + std::to_string(matches));
    });
    timed("export", samples.exports, [&] {
        const std::string summary = configuration_transfer::exportConfigurations(app);
        if (summary != "Export completed with 0 Warnings.") throw std::runtime_error("export: " + summary);
    });
    // Right after the export the source holds every stored value: a check that compares every place.
    timed("check", samples.checks, [&] {
        const auto result = installation_check::checkInstallation(app, export_root, version);
        if (!result.clean() || result.places.size() != parameters)
            throw std::runtime_error("check: " + std::to_string(result.count(installation_check::PlaceStatus::Same)) +
                                     " of " + std::to_string(result.places.size()) + " places the same");
    });
    // Each round imports into the installation as it was generated, so that every import changes, checks and writes
    // every file (into files that already hold the values it would write nothing).
    std::filesystem::copy(benchFolder(options, parameters) / "target-as-generated", import_root,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    timed("import", samples.imports, [&] {
        const std::string summary = configuration_transfer::importConfigurations(app);
        if (summary != "Import completed with 0 Warnings.") throw std::runtime_error("import: " + summary);
    });
    timed("writes", samples.write_floors, [&] { floorRun(catalogue, import_root, version, true); });
    std::filesystem::current_path(previous);
}

// Every size is generated first; the rounds then take the sizes in turn, so that a busy spell of the machine does
// not fall on one size only.
std::vector<Result> measureAll(const Options& options)
{
    for (const std::size_t parameters : options.parameters) {
        std::filesystem::remove_all(benchFolder(options, parameters));
        synthetic_installation::generate(benchFolder(options, parameters),
                                         {parameters, options.files, options.file_kib});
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
        const Samples& s = samples[i];
        results.push_back({options.parameters[i], best(s.floors), best(s.exports), best(s.imports),
                           best(s.write_floors), best(s.checks)});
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

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
            return argv[++i];
        };
        try {
            if (arg == "--parameters")
                options.parameters = parseList(value());
            else if (arg == "--files")
                options.files = std::stoul(value());
            else if (arg == "--file-kib")
                options.file_kib = std::stoul(value());
            else if (arg == "--repeat")
                options.repeat = std::stoi(value());
            else if (arg == "--dir")
                options.dir = value();
            else if (arg == "--keep")
                options.keep = true;
            else if (arg == "--only")
                options.only = value();
            else
                throw std::invalid_argument("unknown option " + arg);
        } catch (const std::exception& e) {
            std::cerr << "error: " << e.what() << "\n"
                      << "usage: transfer_bench [--parameters 500,1000,2000] [--files 200] [--file-kib 250] "
                         "[--repeat 3] [--dir FOLDER] [--keep] [--only floor|export|check|import|writes]\n";
            return 2;
        }
    }

    std::cout << "files: " << options.files << " of " << options.file_kib << " KiB, one pair per parameter; "
              << "best of " << options.repeat << " rounds; folder: " << options.dir.string() << "\n\n";
    std::cout << std::left << std::setw(11) << "parameters" << std::right << std::setw(9) << "floor" << std::setw(9)
              << "export" << std::setw(9) << "import" << std::setw(14) << "floor+writes" << std::setw(14)
              << "export/floor" << std::setw(14) << "import/floor" << std::setw(23) << "import/(floor+writes)"
              << "   CPU: export/, import/floor" << std::setw(9) << "check" << std::setw(14) << "check/export"
              << "   CPU: check/export\n";
    std::vector<Result> results;
    try {
        results = measureAll(options);
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
    for (const Result& r : results) {
        std::cout << std::left << std::setw(11) << r.parameters << std::right << std::fixed << std::setprecision(3)
                  << std::setw(8) << r.floor.wall << "s" << std::setw(8) << r.exported.wall << "s" << std::setw(8)
                  << r.imported.wall << "s" << std::setw(13) << r.write_floor.wall << "s" << std::setprecision(2)
                  << std::setw(14) << r.exported.wall / r.floor.wall << std::setw(14) << r.imported.wall / r.floor.wall
                  << std::setw(23) << r.imported.wall / r.write_floor.wall << std::setw(13)
                  << r.exported.cpu / r.floor.cpu << ", " << r.imported.cpu / r.floor.cpu << std::setprecision(3)
                  << std::setw(8) << r.checked.wall << "s" << std::setprecision(2) << std::setw(14)
                  << r.checked.wall / r.exported.wall << std::setw(21) << r.checked.cpu / r.exported.cpu << "\n";
    }
    for (std::size_t i = 1; i < results.size(); ++i) {
        const Result& a = results[i - 1];
        const Result& b = results[i];
        std::cout << "\n"
                  << a.parameters << " -> " << b.parameters << " parameters: export x" << std::setprecision(2)
                  << b.exported.wall / a.exported.wall << ", import x" << b.imported.wall / a.imported.wall
                  << ", floor x" << b.floor.wall / a.floor.wall << " (CPU: export x" << b.exported.cpu / a.exported.cpu
                  << ", import x" << b.imported.cpu / a.imported.cpu << ", floor x" << b.floor.cpu / a.floor.cpu << ")";
    }
    std::cout << "\n";
    return 0;
}
