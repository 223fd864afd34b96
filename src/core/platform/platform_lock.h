// platform_lock.h: exclusive locks between processes, each on a lock file of its own. A lock goes with the process
// that holds it (flock on Linux, LockFileEx on Windows), so a run that crashes leaves none behind.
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

// Takes the exclusive lock of the file at path, which is created empty when missing, waiting while another process
// (or another FileLock of this one) holds it, up to limit. Adds the time it waited to waited. Returns a FileLock that
// holds nothing when the time ran out. Throws FileError when the file cannot be created or opened.
FileLock lockFile(const std::string& path, std::chrono::milliseconds limit, std::chrono::milliseconds& waited);

} // namespace platform
