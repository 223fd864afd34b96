// platform_native.h: what the platform files share of the system's own interface: owners of open files and
// handles, and the text of the last system error. Included by the platform .cpp files only.
#pragma once

#include <string>
#include <utility>

#ifdef _WIN32
// shellapi.h needs the declarations of windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#else
#include <unistd.h>
#endif

namespace platform::native {

// Owns one open file or handle of the system and closes it when it goes; movable, not copyable.
template <class Traits> class Unique
{
  public:
    using Value = typename Traits::Value;

    Unique() = default;
    explicit Unique(Value value) noexcept : m_value(Traits::isValid(value) ? value : Traits::INVALID) {}
    Unique(Unique&& other) noexcept : m_value(other.release()) {}
    Unique& operator=(Unique&& other) noexcept
    {
        if (this != &other) reset(other.release());
        return *this;
    }
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;
    ~Unique() { reset(); }

    [[nodiscard]] Value get() const noexcept { return m_value; }
    explicit operator bool() const noexcept { return Traits::isValid(m_value); }
    Value release() noexcept { return std::exchange(m_value, Traits::INVALID); }
    // Closes what is held (a failure to close is not reported: every write is checked, and flushed where it must
    // reach the disk, before the close).
    void reset(Value value = Traits::INVALID) noexcept
    {
        const Value old = std::exchange(m_value, Traits::isValid(value) ? value : Traits::INVALID);
        if (Traits::isValid(old)) Traits::close(old);
    }

  private:
    Value m_value = Traits::INVALID;
};

#ifdef _WIN32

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

#else

struct FdTraits
{
    using Value = int;
    static constexpr int INVALID = -1;
    static bool isValid(int fd) noexcept { return fd >= 0; }
    static void close(int fd) noexcept { ::close(fd); }
};
using UniqueFd = Unique<FdTraits>;

// The message of an errno value.
std::string errnoText(int error);

#endif

} // namespace platform::native
