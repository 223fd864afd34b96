// platform_native_windows.h: the Windows interface that the _windows platform files share: the owner of a handle,
// wide paths and the text of the last system error.
#pragma once

#include "platform_native.h"

// shellapi.h needs the declarations of windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace platform::native {

struct HandleTraits
{
    using Value = HANDLE;
    static inline const HANDLE INVALID = nullptr;
    // Creating a file fails with INVALID_HANDLE_VALUE, other calls with a null handle.
    static bool isValid(HANDLE handle) noexcept { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static void close(HANDLE handle) noexcept { CloseHandle(handle); }
};
using UniqueHandle = Unique<HandleTraits>;

// The path as the wide string that the system's W functions take.
std::wstring wide(const std::string& utf8);
// GetLastError() as the system's message in UTF-8, without its closing full stop and line end.
std::string lastErrorText();

} // namespace platform::native
