// platform.cpp: line end, separator, paths, the home folder, the environment and the command line of each system.
#include "platform.h"

#include "detail/platform_native.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace platform {

#ifdef _WIN32
const char* const LINE_END = "\r\n";
const char PATH_SEPARATOR = '\\';
#else
const char* const LINE_END = "\n";
const char PATH_SEPARATOR = '/';
#endif

namespace native {

#ifdef _WIN32

std::wstring wide(const std::string& utf8)
{
    return fsPath(utf8).wstring();
}

std::string lastErrorText()
{
    const DWORD error = GetLastError();
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : L"error " + std::to_wstring(error);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.'))
        text.pop_back();
    return utf8Path(std::filesystem::path(text));
}

#else

std::string errnoText(int error)
{
    return std::generic_category().message(error);
}

#endif

} // namespace native

std::filesystem::path fsPath(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Path(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::tm localTime(std::time_t moment)
{
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &moment);
#else
    localtime_r(&moment, &local);
#endif
    return local;
}

std::string homeFolder()
{
#ifdef _WIN32
    const wchar_t* home = _wgetenv(L"USERPROFILE");
    return home ? utf8Path(std::filesystem::path(home)) : std::string();
#else
    const char* home = std::getenv("HOME");
    return home ? std::string(home) : std::string();
#endif
}

std::vector<std::string> commandLineArguments(int argc, char** argv)
{
#ifdef _WIN32
    int count = 0;
    LPWSTR* wide_args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide_args) {
        std::vector<std::string> args;
        for (int i = 1; i < count; ++i)
            args.push_back(utf8Path(std::filesystem::path(wide_args[i])));
        LocalFree(wide_args);
        return args;
    }
#endif
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

std::string executablePath()
{
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return utf8Path(std::filesystem::path(buffer));
        }
        buffer.resize(buffer.size() * 2);
    }
#else
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : utf8Path(path);
#endif
}

std::string shellQuoted(const std::string& argument)
{
    // A backslash is a folder separator on Windows and an escape character in POSIX shells.
    const std::string_view punctuation = PATH_SEPARATOR == '\\' ? "_-.:/\\+=" : "_-.:/+=";
    const auto plain = [punctuation](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || std::isalnum(byte) || punctuation.find(c) != std::string_view::npos;
    };
    if (!argument.empty() && std::all_of(argument.begin(), argument.end(), plain)) return argument;
#ifdef _WIN32
    // Windows file names hold no double quote; cmd and PowerShell both take the text between them as it stands.
    return "\"" + argument + "\"";
#else
    std::string quoted = "'";
    for (const char c : argument)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
#endif
}

void useUtf8Console()
{
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);
#endif
}

bool hasAdministratorRights()
{
#ifdef _WIN32
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    const native::UniqueHandle owned(token);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (!GetTokenInformation(owned.get(), TokenElevation, &elevation, sizeof(elevation), &size)) return false;
    return elevation.TokenIsElevated != 0;
#else
    return ::geteuid() == 0;
#endif
}

std::string environmentVariable(const char* name)
{
#ifdef _WIN32
    const wchar_t* value = _wgetenv(native::wide(name).c_str());
    return value ? utf8Path(std::filesystem::path(value)) : std::string();
#else
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
#endif
}

namespace testing {
void setEnvironmentVariable(const char* name, const char* value)
{
#ifdef _WIN32
    _wputenv_s(native::wide(name).c_str(), value ? native::wide(value).c_str() : L"");
#else
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
#endif
}
} // namespace testing

} // namespace platform
