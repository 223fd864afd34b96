// iis_standin.h: IIS for the tests, run in a real PowerShell 7. Puts the stand-in powershell.exe
// (tests/tools/powershell_standin) first on the PATH; the generated script then runs against the stand-in
// WebAdministration module, whose IIS is a JSON file that the tests write before a run and read after it, together
// with the calls that the script made.
#pragma once

#include "core_seams.h"
#include "json_text.h"
#include "platform.h"
#include "powershell7.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace iis_standin {

struct Pool
{
    std::string name;
    bool enable32BitAppOnWin64 = false;
    std::string managedPipelineMode = "Integrated";
    bool operator==(const Pool&) const = default;
    friend void PrintTo(const Pool& p, std::ostream* os)
    {
        *os << "{" << jsonQuote(p.name) << ", 32-bit " << p.enable32BitAppOnWin64 << ", " << p.managedPipelineMode
            << "}";
    }
};

struct Application
{
    std::string name;
    std::string site;
    std::string applicationPool;
    std::string physicalPath;
    bool operator==(const Application&) const = default;
    friend void PrintTo(const Application& a, std::ostream* os)
    {
        *os << "{" << jsonQuote(a.name) << " in " << jsonQuote(a.site) << ", pool " << jsonQuote(a.applicationPool)
            << ", path " << jsonQuote(a.physicalPath) << "}";
    }
};

struct State
{
    std::vector<std::string> sites;
    std::vector<Pool> appPools;
    std::vector<Application> applications;
    std::vector<std::string> folders; // the Windows folders that exist
    bool operator==(const State&) const = default;
    friend void PrintTo(const State& s, std::ostream* os)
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
};

// One call of a stand-in cmdlet: its name and its arguments as text (a switch as "True", a list of one as its item).
struct Call
{
    std::string command;
    std::map<std::string, std::string> arguments;
};

class StandIn
{
  public:
    // Whether the stand-in can run here; when not, *reason says why.
    static bool available(std::string* reason) { return !powershell7::pwshPath(reason).empty(); }

    // A fresh stand-in folder with the given IIS; the stand-in powershell.exe goes first on the PATH until the object
    // is destroyed.
    explicit StandIn(const State& initial)
        : folder(std::filesystem::temp_directory_path() /
                 ("tarvik_iis_standin_" + std::to_string(std::random_device{}())))
    {
        std::filesystem::create_directories(folder);
        std::string reason;
        m_old_path = platform::environmentVariable("PATH");
        setVariable("TARVIK_PWSH", powershell7::pwshPath(&reason));
        setVariable("TARVIK_IIS_STANDIN", folder.string());
        setVariable("PATH", std::string(TARVIK_SOURCE_DIR) + "/tests/tools/powershell_standin:" + m_old_path);
        setState(initial);
        // A desktop on which the consent prompt can be shown, unless a test takes it away.
        std::ofstream(folder / "desktop") << "shown\n";
    }
    ~StandIn()
    {
        setVariable("PATH", m_old_path);
        core_seams::setEnvironmentVariable("TARVIK_IIS_STANDIN", nullptr);
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    void setState(const State& state) const
    {
        nlohmann::json root = {{"sites", nlohmann::json::array()},
                               {"appPools", nlohmann::json::array()},
                               {"applications", nlohmann::json::array()},
                               {"folders", state.folders}};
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
        std::ofstream(folder / "iis.json", std::ios::binary | std::ios::trunc) << root.dump() << "\n";
    }

    [[nodiscard]] State state() const
    {
        const nlohmann::json root = nlohmann::json::parse(read(folder / "iis.json"));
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

    // Every call of a stand-in cmdlet so far, in order, from both the caller's and the elevated PowerShell.
    [[nodiscard]] std::vector<Call> calls() const
    {
        std::vector<Call> calls;
        std::istringstream lines(read(folder / "calls.jsonl"));
        std::string line;
        while (std::getline(lines, line)) {
            const nlohmann::json entry = nlohmann::json::parse(line);
            Call call{entry.at("command").get<std::string>(), {}};
            // Switches read as PowerShell prints them, lists one item a line.
            for (const auto& [name, value] : entry.at("arguments").items()) {
                std::string text;
                if (value.is_boolean()) {
                    text = value.get<bool>() ? "True" : "False";
                } else if (value.is_array()) {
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

    // The names of the cmdlets called so far, in order.
    [[nodiscard]] std::vector<std::string> commands() const
    {
        std::vector<std::string> names;
        for (const Call& call : calls())
            names.push_back(call.command);
        return names;
    }

    // From now on elevation fails as a declined consent prompt does.
    void refuseElevation() const { std::ofstream(folder / "refuse_elevation") << "declined\n"; }
    // From now on there is no desktop (as in a scheduled task, a service or a remote session): asking for elevation
    // fails as a declined consent prompt does.
    void removeDesktop() const { std::filesystem::remove(folder / "desktop"); }
    // From now on the elevated program cannot be started.
    void failElevatedStart() const { std::ofstream(folder / "elevated_start_fails") << "missing\n"; }

    // What the elevated PowerShell wrote to its console, which nobody sees (for the messages of failed tests).
    std::string elevatedConsole() const { return read(folder / "elevated_console.txt"); }

    const std::filesystem::path folder;

  private:
    static std::string read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    static void setVariable(const char* name, const std::string& value)
    {
        core_seams::setEnvironmentVariable(name, value.c_str());
    }

    std::string m_old_path;
};

} // namespace iis_standin
