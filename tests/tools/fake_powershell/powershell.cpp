// powershell.cpp: the stand-in "powershell.exe" of the Windows build's tests of the IIS set-up run (see
// tests/support/fake_powershell.h). It takes its orders from files beside itself: it records its arguments as Windows
// splits its command line (CommandLineToArgvW) in "arguments", one UTF-8 argument after another, each ended by a NUL;
// writes plenty to both output streams; copies "output", when it exists, to powershell_scripts/redirect_output.txt in
// its working folder; and exits with the number in "exit_code" (0 without that file).
#ifndef NOMINMAX
#define NOMINMAX
#endif
// shellapi.h needs the declarations of windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string utf8(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

std::filesystem::path ownFolder()
{
    wchar_t name[32768];
    const DWORD length = GetModuleFileNameW(nullptr, name, 32768);
    return std::filesystem::path(std::wstring(name, length)).parent_path();
}

// More than a pipe holds, the error stream first: a reader that waits on the output stream alone would never end.
void flood(DWORD stream)
{
    const std::string zeros(300000, '\0');
    DWORD written = 0;
    WriteFile(GetStdHandle(stream), zeros.data(), static_cast<DWORD>(zeros.size()), &written, nullptr);
}

} // namespace

int main()
{
    const std::filesystem::path folder = ownFolder();
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    {
        std::ofstream arguments(folder / "arguments", std::ios::binary | std::ios::trunc);
        for (int i = 1; i < argc; ++i)
            arguments << utf8(argv[i]) << '\0';
    }
    LocalFree(argv);

    flood(STD_ERROR_HANDLE);
    flood(STD_OUTPUT_HANDLE);

    std::ifstream output(folder / "output", std::ios::binary);
    if (output) {
        std::ofstream("powershell_scripts/redirect_output.txt", std::ios::binary | std::ios::trunc)
            << std::string(std::istreambuf_iterator<char>(output), std::istreambuf_iterator<char>());
    }
    int exit_code = 0;
    std::ifstream(folder / "exit_code") >> exit_code;
    return exit_code;
}
