// process_util.h: the system-independent half of starting a program: the signal that stops it, its Windows command
// line and its lookup on the PATH (platform_process.h starts it).
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace process_util {

// Lets another thread end a program that runProcess runs, together with every program it started: on Linux its
// process group, on Windows its job object (which also holds an elevated child where the program's rights let it
// start one directly). Shared by the thread that runs the program and the one that may stop it.
class StopSignal
{
  public:
    // Ends the running program's process tree; a program that has not started yet is ended as soon as it starts.
    // Stopping twice does nothing more.
    void stop();
    bool stopped() const;

    // For runProcess: while a program runs, `end` ends its tree (called at once when stop() came first).
    void attach(std::function<void()> end);
    void detach();

  private:
    mutable std::mutex m_mutex;
    bool m_stopped = false;
    std::function<void()> m_end;
};

// One argument quoted so that CommandLineToArgvW (and the C runtime's argument parser) gives it back unchanged:
// arguments without blanks, tabs, line ends or quotes stay as they are; others are put in double quotes, with a
// backslash before each quote and the backslashes that precede a quote or the closing quote doubled.
std::string quoteWindowsArgument(std::string_view argument);

// The whole Windows command line: the program's name (in quotes when it holds a blank) and the quoted arguments,
// separated by single blanks.
std::string windowsCommandLine(const std::string& program, const std::vector<std::string>& arguments);

// The first regular file named `name` in the folders of `path_list` (separated by `separator`; empty entries and
// entries in double quotes are allowed, as in a Windows PATH). nullopt when there is none.
std::optional<std::string> findOnPath(const std::string& name, std::string_view path_list, char separator);

} // namespace process_util
