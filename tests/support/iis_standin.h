// iis_standin.h: IIS for the tests, run in a real PowerShell 7. Puts the stand-in powershell.exe
// (tests/tools/powershell_standin) first on the PATH; the generated script then runs against the stand-in
// WebAdministration module, whose IIS is a JSON file that the tests write before a run and read after it, together
// with the calls that the script made.
#pragma once

#include "json_value.h"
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
        *os << "{" << json::quote(p.name) << ", 32-bit " << p.enable32BitAppOnWin64 << ", " << p.managedPipelineMode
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
        *os << "{" << json::quote(a.name) << " in " << json::quote(a.site) << ", pool "
            << json::quote(a.applicationPool) << ", path " << json::quote(a.physicalPath) << "}";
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
            *os << " " << json::quote(site);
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
        platform::testing::setEnvironmentVariable("TARVIK_IIS_STANDIN", nullptr);
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    void setState(const State& state) const
    {
        std::string text = "{\"sites\": [";
        for (std::size_t i = 0; i < state.sites.size(); ++i)
            text += (i ? ", " : "") + std::string("{\"name\": ") + json::quote(state.sites[i]) +
                    ", \"id\": " + std::to_string(i + 1) + "}";
        text += "],\n\"appPools\": [";
        for (std::size_t i = 0; i < state.appPools.size(); ++i) {
            const Pool& pool = state.appPools[i];
            text += (i ? ", " : "") + std::string("{\"name\": ") + json::quote(pool.name) +
                    ", \"enable32BitAppOnWin64\": " + (pool.enable32BitAppOnWin64 ? "true" : "false") +
                    ", \"managedPipelineMode\": " + json::quote(pool.managedPipelineMode) + "}";
        }
        text += "],\n\"applications\": [";
        for (std::size_t i = 0; i < state.applications.size(); ++i) {
            const Application& app = state.applications[i];
            text += (i ? ", " : "") + std::string("{\"name\": ") + json::quote(app.name) +
                    ", \"site\": " + json::quote(app.site) +
                    ", \"applicationPool\": " + json::quote(app.applicationPool) +
                    ", \"physicalPath\": " + json::quote(app.physicalPath) + "}";
        }
        text += "],\n\"folders\": [";
        for (std::size_t i = 0; i < state.folders.size(); ++i)
            text += (i ? ", " : "") + json::quote(state.folders[i]);
        text += "]}\n";
        std::ofstream(folder / "iis.json", std::ios::binary | std::ios::trunc) << text;
    }

    [[nodiscard]] State state() const
    {
        const json::Value root = json::parse(read(folder / "iis.json"));
        State state;
        for (const json::Value& site : root["sites"].array)
            state.sites.push_back(site["name"].string);
        for (const json::Value& pool : root["appPools"].array)
            state.appPools.push_back(
                {pool["name"].string, pool["enable32BitAppOnWin64"].boolean, pool["managedPipelineMode"].string});
        for (const json::Value& app : root["applications"].array)
            state.applications.push_back(
                {app["name"].string, app["site"].string, app["applicationPool"].string, app["physicalPath"].string});
        for (const json::Value& entry : root["folders"].array)
            state.folders.push_back(entry.string);
        return state;
    }

    // Every call of a stand-in cmdlet so far, in order, from both the caller's and the elevated PowerShell.
    [[nodiscard]] std::vector<Call> calls() const
    {
        std::vector<Call> calls;
        std::istringstream lines(read(folder / "calls.jsonl"));
        std::string line;
        while (std::getline(lines, line)) {
            const json::Value entry = json::parse(line);
            Call call{entry["command"].string, {}};
            const json::Value& arguments = entry["arguments"];
            for (std::size_t i = 0; i < arguments.names.size(); ++i) {
                const json::Value& value = arguments.members[i];
                std::string text =
                    value.kind == json::Value::Kind::Bool ? (value.boolean ? "True" : "False") : value.string;
                for (std::size_t j = 0; j < value.array.size(); ++j)
                    text += (j ? "\n" : "") + value.array[j].string;
                call.arguments[arguments.names[i]] = text;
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
        platform::testing::setEnvironmentVariable(name, value.c_str());
    }

    std::string m_old_path;
};

} // namespace iis_standin
