// platform_lock.h: exclusive locks between processes, each on a lock file of its own. A lock goes with the process
// that holds it (flock on Linux, LockFileEx on Windows), so a run that crashes leaves none behind. The holder writes
// its process id into the file, so that one who waits can say whom it waits for.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// One lock held; released when it goes. Movable, not copyable.
class FileLock
{
  public:
    FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    // Whether it holds the lock.
    [[nodiscard]] bool held() const noexcept;

    // What each system holds open for the lock (platform_lock_posix.cpp, platform_lock_windows.cpp).
    struct Native;
    explicit FileLock(std::unique_ptr<Native> native) noexcept;

  private:
    std::unique_ptr<Native> m_native;
};

// Takes the exclusive lock of the file at path, which is created when missing, waiting while another process (or
// another FileLock of this one) holds it, up to limit. Calls waiting once, when it begins to wait (not when limit is
// 0). Adds the time it waited to waited. Returns a FileLock that holds nothing when the time ran out. Throws
// FileError when the file cannot be created or opened.
FileLock lockFile(const std::string& path, std::chrono::milliseconds limit, std::chrono::milliseconds& waited,
                  const std::function<void()>& waiting = {});

// The process that holds, or last held, the lock of the file at path, as it wrote itself in: nullopt when the file
// names none or that process no longer runs.
std::optional<unsigned long> lockHolder(const std::string& path);

// The folder of lock files that every process of the machine sees, whatever its user, session or temporary folder,
// created when missing. POSIX: /var/lock/tarvik-installer, made world-writable with the sticky bit like /tmp (each
// may create lock files there, none remove another's). Windows: "Tarvik Installer\locks" in the machine's
// ProgramData folder, where every signed-in user may create lock files and lock them, and none delete another's.
// Throws FileError.
std::string machineLockFolder();

} // namespace platform
