// platform_native.h: what the platform files share across their system halves: the owner of an open file or
// handle, and the functions that each system's file (the _posix or _windows .cpp) defines for the shared one.
// Included by the platform .cpp files only; the system's own headers are in platform_native_posix.h and
// platform_native_windows.h.
#pragma once

#include <csignal>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace process_util {
class StopSignal;
}

namespace platform {
enum class FileAccess;
class FileLock;
} // namespace platform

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

// ---- platform: the quoting of an argument that needs quotes, as this system's shell reads it back.
std::string quotedForShell(const std::string& argument);

// ---- paths: a canonical path as its identity is spelled: without trailing separators, and on Windows in lower
// case.
std::string identityText(const std::filesystem::path& canonical);

// ---- files
// Writes are cut into pieces of at most this size.
inline constexpr std::size_t WRITE_CHUNK = 1 << 20;
// How many of `requested` bytes the next low-level write may take (all of them unless a test says otherwise).
std::size_t allowedBytes(std::size_t requested);
// Throws FileError "<path>: <reason>".
[[noreturn]] void failFile(const std::string& path, const std::string& reason);
unsigned long currentProcessId();
bool processRuns(unsigned long id);
// Writes bytes to the temporary file beside the target and puts it in the target's place, with the target's
// permissions (access Kept) or the creator's alone; where the folder refuses new files but the file may be written,
// the file is written in place.
void replaceThroughTemporary(const std::string& path, const std::filesystem::path& target,
                             const std::filesystem::path& temporary, std::string_view bytes, FileAccess access,
                             bool target_exists);
// The system's half of checkWritable: throws FileError when the system refuses the user a write of the file.
void checkWritableBySystem(const std::string& path);
// Whether a new file may be created in folder, asked without leaving anything behind (Windows: a file probe, created
// delete-on-close at probe, the name of a temporary file of ours).
bool takesNewFiles(const std::filesystem::path& folder, const std::filesystem::path& probe);
// Makes an existing folder its creating user's alone; throws FileError.
void restrictToOwner(const std::string& folder, const std::filesystem::path& path);

// ---- interrupts: the exit code of the requested stop (0: none); the only thing a handler touches.
extern volatile std::sig_atomic_t interrupt_code;
// Gives the stop requests back to the system's handling.
void restoreInterruptHandling();

// ---- locks
// Opens (creating when missing) the lock file and tries once to lock it: a FileLock that holds nothing when another
// holds it. Throws FileError.
FileLock tryLock(const std::string& path);
// The process id that the lock file at path holds, as a holder wrote it (decimal digits at its start); nullopt when
// it cannot be read or holds none.
std::optional<unsigned long> lockFileProcess(const std::string& path);
// The process id as a holder writes it at the start of the lock file: decimal, padded with blanks to a fixed width
// and ended by a line feed, so that it is rewritten in place and never needs the file cut.
std::string lockFileRecord(unsigned long process);
// The process id at the start of what a lock file holds.
std::optional<unsigned long> parseLockFileRecord(std::string_view text);

// ---- processes: forgets the way to end the program when runProcess leaves, on every path, before its handles are
// closed.
class DetachOnExit
{
  public:
    explicit DetachOnExit(process_util::StopSignal* stop) : m_stop(stop) {}
    ~DetachOnExit();
    DetachOnExit(const DetachOnExit&) = delete;
    DetachOnExit& operator=(const DetachOnExit&) = delete;

  private:
    process_util::StopSignal* m_stop;
};

} // namespace platform::native
