// owner_only.cpp: whether a file or folder is its owner's alone (mode bits, or the Windows access list).
#include "owner_only.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on
#include <algorithm>
#include <vector>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

// Reads a path's permissions back from the system and compares them with a fixed expectation. On
// Windows, ownerOnlyProblem collects the SIDs of the list's allow entries, looks up the SID of the
// process's user and compares them as strings; elsewhere it compares the mode bits that stat
// reports. The first mismatch becomes the returned text. underWine stands apart from that check
// and looks for an ntdll export that Wine adds.
bool underWine()
{
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

std::string ownerOnlyProblem(const std::filesystem::path& path, bool protected_list)
{
#ifdef _WIN32
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // dacl points into descriptor, so only descriptor is freed, and the entries must be read
    // before that.
    if (GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return "its security descriptor cannot be read";
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    std::vector<std::wstring> sids;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        wchar_t* text = nullptr;
        // The SID lies inline in the entry from SidStart on, so the address of that field is the
        // SID.
        if (ConvertSidToStringSidW(reinterpret_cast<PSID>(&allowed->SidStart), &text)) {
            sids.emplace_back(text);
            LocalFree(text);
        }
    }
    LocalFree(descriptor);
    std::wstring user;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        // 64 elements of 8 bytes give 512 bytes, aligned for TOKEN_USER; its Sid pointer leads
        // into this same buffer.
        std::vector<std::uint64_t> buffer(64);
        DWORD size = 0;
        if (GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size() * 8), &size)) {
            wchar_t* text = nullptr;
            if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
                user = text;
                LocalFree(text);
            }
        }
        CloseHandle(token);
    }
    // unique drops adjacent repeats only, hence the sort; one account may hold several entries.
    std::sort(sids.begin(), sids.end());
    sids.erase(std::unique(sids.begin(), sids.end()), sids.end());
    const std::vector<std::wstring> allowed{user, L"S-1-5-18", L"S-1-5-32-544"};
    const bool others = std::any_of(sids.begin(), sids.end(), [&allowed](const std::wstring& sid) {
        return std::find(allowed.begin(), allowed.end(), sid) == allowed.end();
    });
    if (!dacl) return "no access list (everyone may use it)";
    // Administrators and SYSTEM may be missing, the user may not; a failed user lookup therefore
    // ends here too.
    if (others || std::find(sids.begin(), sids.end(), user) == sids.end()) {
        std::string listed;
        for (const std::wstring& sid : sids)
            listed += " " + std::filesystem::path(sid).string();
        return "its access list grants" + listed + " instead of the user, Administrators and SYSTEM alone";
    }
    if (protected_list && !(control & SE_DACL_PROTECTED)) return "its access list is not protected";
    return "";
#else
    (void)protected_list;
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0) return "cannot be looked at";
    const unsigned expected = S_ISDIR(info.st_mode) ? 0700 : 0600;
    // The mask keeps the setuid, setgid and sticky bits, so a folder of mode 02700 is reported as
    // well.
    const unsigned mode = info.st_mode & 07777;
    if (mode != expected) {
        char text[64];
        std::snprintf(text, sizeof text, "mode %04o instead of %04o", mode, expected);
        return text;
    }
    return "";
#endif
}
