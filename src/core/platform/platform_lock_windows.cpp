// platform_lock_windows.cpp: locks between processes with LockFileEx.
#include "platform_lock.h"

#include "platform_native_windows.h"

namespace platform {

struct FileLock::Native
{
    native::UniqueHandle file;
};

FileLock::FileLock() = default;
FileLock::FileLock(std::unique_ptr<Native> native) noexcept : m_native(std::move(native)) {}
FileLock::FileLock(FileLock&& other) noexcept = default;
FileLock& FileLock::operator=(FileLock&& other) noexcept = default;
FileLock::~FileLock() = default; // closing the file releases its lock

FileLock native::tryLock(const std::string& path)
{
    auto held = std::make_unique<FileLock::Native>();
    // Others may open, and even delete, the file while it is locked: only the lock counts, not the handle.
    held->file = UniqueHandle(CreateFileW(wide(path).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!held->file) failFile(path, lastErrorText());
    OVERLAPPED start{};
    if (!LockFileEx(held->file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start)) {
        if (GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING) return {};
        failFile(path, lastErrorText());
    }
    return FileLock(std::move(held));
}

// The pipes that hold a run part-way are POSIX descriptors: on Windows a test cannot hand them over.

} // namespace platform
