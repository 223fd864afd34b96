// iis_standin.cpp: IIS for the tests, run in a real PowerShell 7 against the stand-in WebAdministration module.
#include "iis_standin.h"
#include "core_seams.h"

#include "json_text.h"
#include "platform.h"
#include "powershell7.h"
#include "test_files.h"

#include <fstream>
#include <random>
#include <sstream>

namespace iis_standin {

void PrintTo(const Pool& p, std::ostream* os)
{
    *os << "{" << jsonQuote(p.name) << ", 32-bit " << p.enable32BitAppOnWin64 << ", " << p.managedPipelineMode << "}";
}

// Quoting as JSON makes blanks and control characters visible in a failure message, but also
// doubles backslashes: C:\site prints as "C:\\site".
void PrintTo(const Application& a, std::ostream* os)
{
    *os << "{" << jsonQuote(a.name) << " in " << jsonQuote(a.site) << ", pool " << jsonQuote(a.applicationPool)
        << ", path " << jsonQuote(a.physicalPath) << "}";
}

void PrintTo(const State& s, std::ostream* os)
{
    *os << "\n  sites:";
    for (const auto& site : s.sites)
        *os << " " << jsonQuote(site);
    *os << "\n  pools:";
    for (const auto& pool : s.appPools) {
        *os << " ";
        PrintTo(pool, os);
    }
    *os << "\n  applications:";
    for (const auto& application : s.applications) {
        *os << "\n    ";
        PrintTo(application, os);
    }
    *os << "\n";
}

bool StandIn::available(std::string* reason)
{
    // An empty path means that no usable PowerShell 7 was found; the reason is filled in by
    // pwshPath.
    return !powershell7::pwshPath(reason).empty();
}

// The random number in the name keeps test processes running at the same time out of each other's
// state.
StandIn::StandIn(const State& initial)
    : folder(std::filesystem::temp_directory_path() / ("tarvik_iis_standin_" + std::to_string(std::random_device{}())))
{
    std::filesystem::create_directories(folder);
    std::string reason;
    // Must be read before PATH is changed below, because the destructor restores this value.
    m_old_path = platform::environmentVariable("PATH");
    setVariable("TARVIK_PWSH", powershell7::pwshPath(&reason));
    setVariable("TARVIK_IIS_STANDIN", folder.string());
    setVariable("PATH", std::string(TARVIK_SOURCE_DIR) + "/tests/tools/powershell_standin:" + m_old_path);
    setState(initial);
    // A desktop on which the consent prompt can be shown, unless a test takes it away.
    std::ofstream(folder / "desktop") << "shown\n";
}

StandIn::~StandIn()
{
    setVariable("PATH", m_old_path);
    core_seams::setEnvironmentVariable("TARVIK_IIS_STANDIN", nullptr);
    // With an error_code a failed removal is ignored instead of throwing from the destructor.
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}

void StandIn::setState(const State& state) const
{
    // The empty arrays are written even when there is nothing to put in them, because state()
    // reads each key with at(), which throws when a key is missing.
    nlohmann::json root = {{"sites", nlohmann::json::array()},
                           {"appPools", nlohmann::json::array()},
                           {"applications", nlohmann::json::array()},
                           {"folders", state.folders}};
    // Site ids count from 1 in list order: the sites "A" and "B" get the ids 1 and 2.
    for (std::size_t i = 0; i < state.sites.size(); ++i)
        root["sites"].push_back({{"name", state.sites[i]}, {"id", i + 1}});
    for (const Pool& pool : state.appPools)
        root["appPools"].push_back({{"name", pool.name},
                                    {"enable32BitAppOnWin64", pool.enable32BitAppOnWin64},
                                    {"managedPipelineMode", pool.managedPipelineMode}});
    for (const Application& app : state.applications)
        root["applications"].push_back({{"name", app.name},
                                        {"site", app.site},
                                        {"applicationPool", app.applicationPool},
                                        {"physicalPath", app.physicalPath}});
    // Replaces the whole file, including changes a script made. The temporary stream closes at the
    // end of this statement, so the content is on file before a following run reads it.
    std::ofstream(folder / "iis.json", std::ios::binary | std::ios::trunc) << root.dump() << "\n";
}

// Rebuilds a State from the file in its stored order, so a test can compare it with an expected
// one. The site ids are left out, as State has no place for them; a missing key or a value of the
// wrong type throws.
State StandIn::state() const
{
    const nlohmann::json root = nlohmann::json::parse(readFile(folder / "iis.json"));
    State state;
    for (const nlohmann::json& site : root.at("sites"))
        state.sites.push_back(site.at("name").get<std::string>());
    for (const nlohmann::json& pool : root.at("appPools"))
        state.appPools.push_back({pool.at("name").get<std::string>(), pool.at("enable32BitAppOnWin64").get<bool>(),
                                  pool.at("managedPipelineMode").get<std::string>()});
    for (const nlohmann::json& app : root.at("applications"))
        state.applications.push_back({app.at("name").get<std::string>(), app.at("site").get<std::string>(),
                                      app.at("applicationPool").get<std::string>(),
                                      app.at("physicalPath").get<std::string>()});
    for (const nlohmann::json& entry : root.at("folders"))
        state.folders.push_back(entry.get<std::string>());
    return state;
}

std::vector<Call> StandIn::calls() const
{
    std::vector<Call> calls;
    // Each line of the file is one complete JSON object, so it is parsed line by line and the
    // order of the lines is the order of the calls.
    std::istringstream lines(readFile(folder / "calls.jsonl"));
    std::string line;
    while (std::getline(lines, line)) {
        const nlohmann::json entry = nlohmann::json::parse(line);
        Call call{entry.at("command").get<std::string>(), {}};
        // Switches read as PowerShell prints them, lists one item a line.
        for (const auto& [name, value] : entry.at("arguments").items()) {
            std::string text;
            // A value of any other kind, such as null or a number, leaves the text empty, though
            // its name is still entered in the map.
            if (value.is_boolean()) {
                text = value.get<bool>() ? "True" : "False";
            } else if (value.is_array()) {
                // The line break goes before each item but the first: ["a","b"] becomes "a", a
                // line break and "b", while ["a"] reads the same as the plain string "a". Items
                // must be strings, or get throws.
                for (std::size_t j = 0; j < value.size(); ++j)
                    text += (j ? "\n" : "") + value[j].get<std::string>();
            } else if (value.is_string()) {
                text = value.get<std::string>();
            }
            call.arguments[name] = text;
        }
        calls.push_back(std::move(call));
    }
    return calls;
}

std::vector<std::string> StandIn::commands() const
{
    // Reads and parses the call file anew, so the result includes calls made since the last look.
    std::vector<std::string> names;
    for (const Call& call : calls())
        names.push_back(call.command);
    return names;
}

void StandIn::refuseElevation() const
{
    // No method here takes the marker away again, so the refusal lasts for the rest of this
    // object's life.
    std::ofstream(folder / "refuse_elevation") << "declined\n";
}

void StandIn::removeDesktop() const
{
    // Takes away the marker that the constructor wrote; calling this twice does no harm, as
    // removing a missing file is not an error.
    std::filesystem::remove(folder / "desktop");
}

void StandIn::failElevatedStart() const
{
    std::ofstream(folder / "elevated_start_fails") << "missing\n";
}

std::string StandIn::elevatedConsole() const
{
    return readFile(folder / "elevated_console.txt");
}

void StandIn::setVariable(const char* name, const std::string& value)
{
    core_seams::setEnvironmentVariable(name, value.c_str());
}

} // namespace iis_standin
