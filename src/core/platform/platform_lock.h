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

namespace testing {
// Called once per lockFile that finds the lock taken, with the lock file's path, before it begins to wait.
using LockWaitHook = std::function<void(const std::string& path)>;
void setLockWaitHook(LockWaitHook hook);

// Lets a test hold a run of the command part-way, through pipes that the test hands to it by number (POSIX only;
// nothing on Windows). TARVIK_TEST_EVENTS_FD: the run writes "write <path>\n" before each file it replaces and
// "wait <lock file>\n" when a lock it needs is taken. TARVIK_TEST_STEP_FD: after each "write" line it reads one byte
// before it goes on, and runs freely once that pipe is closed. TARVIK_TEST_LOCK_WAIT_MS: how long a lock is waited
// for instead of the usual limit. Without these variables, nothing changes.
void followTestPipesFromEnvironment();
// The limit that TARVIK_TEST_LOCK_WAIT_MS or setLockWaitLimit set, if any; else usual.
std::chrono::milliseconds lockWaitLimit(std::chrono::milliseconds usual);
// Sets (or, with nullopt, removes) that limit for the locks taken from now on.
void setLockWaitLimit(std::optional<std::chrono::milliseconds> limit);
} // namespace testing

} // namespace platform
