// process_util.cpp: the portable half of starting programs (quoting, PATH look-up); runProcess itself, with the
// system calls, is in platform_process.cpp.
#include "process_util.h"

#include "platform.h"

#include <filesystem>
#include <utility>

namespace process_util {

// The program is ended while the lock is held: once detach() has returned, the program's process (and with it its
// id) may be gone and the id taken by another, which must never be hit.
void StopSignal::stop()
{
    const std::lock_guard lock(m_mutex);
    if (m_stopped) return;
    m_stopped = true;
    if (m_end) m_end();
}

bool StopSignal::stopped() const
{
    const std::lock_guard lock(m_mutex);
    return m_stopped;
}

void StopSignal::attach(std::function<void()> end)
{
    const std::lock_guard lock(m_mutex);
    m_end = std::move(end);
    if (m_stopped) m_end();
}

void StopSignal::detach()
{
    const std::lock_guard lock(m_mutex);
    m_end = nullptr;
}

std::string quoteWindowsArgument(std::string_view argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\n\v\r\"") == std::string_view::npos)
        return std::string(argument);

    std::string quoted = "\"";
    std::size_t i = 0;
    while (true) {
        std::size_t backslashes = 0;
        while (i < argument.size() && argument[i] == '\\') {
            ++backslashes;
            ++i;
        }
        if (i == argument.size()) {
            // Backslashes before the closing quote are doubled, so that the quote still closes the argument.
            quoted.append(backslashes * 2, '\\');
            break;
        }
        if (argument[i] == '"') {
            // Backslashes before a quote are doubled and the quote itself gets one more.
            quoted.append(backslashes * 2 + 1, '\\');
            quoted += '"';
        } else {
            // Backslashes anywhere else stand for themselves.
            quoted.append(backslashes, '\\');
            quoted += argument[i];
        }
        ++i;
    }
    quoted += '"';
    return quoted;
}

std::string windowsCommandLine(const std::string& program, const std::vector<std::string>& arguments)
{
    // The program name is read up to the next blank, or between quotes, without any backslash rules.
    std::string line = program.find_first_of(" \t") == std::string::npos ? program : "\"" + program + "\"";
    for (const std::string& argument : arguments) {
        line += ' ';
        line += quoteWindowsArgument(argument);
    }
    return line;
}

std::optional<std::string> findOnPath(const std::string& name, std::string_view path_list, char separator)
{
    std::size_t start = 0;
    while (start <= path_list.size()) {
        std::size_t end = path_list.find(separator, start);
        if (end == std::string_view::npos) end = path_list.size();
        std::string folder(path_list.substr(start, end - start));
        if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"')
            folder = folder.substr(1, folder.size() - 2);
        if (!folder.empty()) {
            const auto candidate = platform::fsPath(folder) / platform::fsPath(name);
            std::error_code error;
            if (std::filesystem::is_regular_file(candidate, error)) return platform::utf8Path(candidate);
        }
        start = end + 1;
    }
    return std::nullopt;
}

} // namespace process_util
