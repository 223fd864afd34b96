// iis_standin.h: IIS for the tests, run in a real PowerShell 7. Puts the stand-in powershell.exe
// (tests/tools/powershell_standin) first on the PATH; the generated script then runs against the stand-in
// WebAdministration module, whose IIS is a JSON file that the tests write before a run and read after it, together
// with the calls that the script made.
#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace iis_standin {

struct Pool
{
    std::string name;
    bool enable32BitAppOnWin64 = false;
    std::string managedPipelineMode = "Integrated";
    bool operator==(const Pool&) const = default;
    friend void PrintTo(const Pool& p, std::ostream* os);
};

struct Application
{
    std::string name;
    std::string site;
    std::string applicationPool;
    std::string physicalPath;
    bool operator==(const Application&) const = default;
    friend void PrintTo(const Application& a, std::ostream* os);
};

struct State
{
    std::vector<std::string> sites;
    std::vector<Pool> appPools;
    std::vector<Application> applications;
    std::vector<std::string> folders; // the Windows folders that exist
    bool operator==(const State&) const = default;
    friend void PrintTo(const State& s, std::ostream* os);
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
    static bool available(std::string* reason);

    // A fresh stand-in folder with the given IIS; the stand-in powershell.exe goes first on the PATH until the object
    // is destroyed.
    explicit StandIn(const State& initial);
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    void setState(const State& state) const;
    [[nodiscard]] State state() const;

    // Every call of a stand-in cmdlet so far, in order, from both the caller's and the elevated PowerShell.
    [[nodiscard]] std::vector<Call> calls() const;

    // The names of the cmdlets called so far, in order.
    [[nodiscard]] std::vector<std::string> commands() const;

    // From now on elevation fails as a declined consent prompt does.
    void refuseElevation() const;
    // From now on there is no desktop (as in a scheduled task, a service or a remote session): asking for elevation
    // fails as a declined consent prompt does.
    void removeDesktop() const;
    // From now on the elevated program cannot be started.
    void failElevatedStart() const;

    // What the elevated PowerShell wrote to its console, which nobody sees (for the messages of failed tests).
    std::string elevatedConsole() const;

    const std::filesystem::path folder;

  private:
    static void setVariable(const char* name, const std::string& value);

    std::string m_old_path;
};

} // namespace iis_standin
