// platform_windows.cpp: line end, separator, the home folder, the environment and the command line on Windows.
#include "platform.h"
#include "seams/core_seams.h"

#include "platform_native_windows.h"

#include <cstdlib>

namespace platform {

// Answers the program's questions about its Windows surroundings through wide-character system
// calls, so that names outside the ANSI code page survive. Callers deal in UTF-8: wide() converts
// on the way in and utf8Path on the way out. Reading and setting environment variables both go
// through the C runtime's wide environment, so a value set through the seam at the end is seen by
// later look-ups here.
const char* const LINE_END = "\r\n";
const char PATH_SEPARATOR = '\\';

namespace native {

std::wstring wide(const std::string& utf8)
{
    return fsPath(utf8).wstring();
}

std::string lastErrorText()
{
    // Read before anything else, since later system calls may overwrite the thread's last error.
    const DWORD error = GetLastError();
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : L"error " + std::to_wstring(error);
    if (buffer) LocalFree(buffer);
    // System messages end in a full stop and a line end: "Access is denied.\r\n" becomes "Access
    // is denied", ready to be put into a longer message.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.'))
        text.pop_back();
    return utf8Path(std::filesystem::path(text));
}

std::string quotedForShell(const std::string& argument)
{
    // Windows file names hold no double quote; cmd and PowerShell both take the text between them as it stands.
    return "\"" + argument + "\"";
}

std::string identityText(const std::filesystem::path& canonical)
{
    std::wstring name = canonical.wstring();
    // The backslash after a colon stays, because "C:" alone means the current folder on that
    // drive: "C:\Data\" ends as "c:\data", "C:\" as "c:\".
    while (name.size() > 1 && name.back() == L'\\' && name[name.size() - 2] != L':')
        name.pop_back();
    if (!name.empty()) CharLowerBuffW(name.data(), static_cast<DWORD>(name.size()));
    return utf8Path(std::filesystem::path(name));
}

} // namespace native

std::tm localTime(std::time_t moment)
{
    std::tm local{};
    localtime_s(&local, &moment);
    return local;
}

std::string homeFolder()
{
    const wchar_t* home = _wgetenv(L"USERPROFILE");
    return home ? utf8Path(std::filesystem::path(home)) : std::string();
}

std::vector<std::string> commandLineArguments(int argc, char** argv)
{
    int count = 0;
    LPWSTR* wide_args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide_args) {
        std::vector<std::string> args;
        // Starts at 1 to leave out the program's own name, as the argv fallback below does.
        for (int i = 1; i < count; ++i)
            args.push_back(utf8Path(std::filesystem::path(wide_args[i])));
        LocalFree(wide_args);
        return args;
    }
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

std::string executablePath()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A length equal to the buffer size means the path was cut off, so the loop doubles the
        // buffer (260, then 520) and asks again.
        if (length < buffer.size()) {
            buffer.resize(length);
            return utf8Path(std::filesystem::path(buffer));
        }
        buffer.resize(buffer.size() * 2);
    }
}

void useUtf8Console()
{
    SetConsoleOutputCP(CP_UTF8);
}

bool hasAdministratorRights()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    const native::UniqueHandle owned(token);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (!GetTokenInformation(owned.get(), TokenElevation, &elevation, sizeof(elevation), &size)) return false;
    return elevation.TokenIsElevated != 0;
}

std::string environmentVariable(const char* name)
{
    const wchar_t* value = _wgetenv(native::wide(name).c_str());
    // An unset variable and an empty one look the same to the caller.
    return value ? utf8Path(std::filesystem::path(value)) : std::string();
}

} // namespace platform

void core_seams::setEnvironmentVariable(const char* name, const char* value)
{
    // The C runtime removes a variable that is given an empty value, so nullptr and "" have the
    // same effect.
    _wputenv_s(platform::native::wide(name).c_str(), value ? platform::native::wide(value).c_str() : L"");
}
