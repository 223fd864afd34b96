// platform_lock_posix.cpp: locks between processes with flock, and the POSIX pipes through which tests hold a run
// part-way.
#include "platform_lock.h"

#include "platform.h"
#include "platform_files.h"
#include "platform_native_posix.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>

namespace platform {

struct FileLock::Native
{
    native::UniqueFd file;
};

FileLock::FileLock() = default;
FileLock::FileLock(std::unique_ptr<Native> native) noexcept : m_native(std::move(native)) {}
FileLock::FileLock(FileLock&& other) noexcept = default;
FileLock& FileLock::operator=(FileLock&& other) noexcept = default;
FileLock::~FileLock() = default; // closing the file releases its lock

FileLock native::tryLock(const std::string& path)
{
    auto held = std::make_unique<FileLock::Native>();
    // A lock file in a shared temporary folder may be another user's: it is opened for reading only (which flock
    // allows), never through a symbolic link, and created without following one either.
    for (;;) {
        held->file = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (held->file || errno != ENOENT) break;
        held->file = UniqueFd(::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (held->file || errno != EEXIST) break;
    }
    if (!held->file) failFile(path, errnoText(errno));
    int result = 0;
    do {
        result = ::flock(held->file.get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (errno == EWOULDBLOCK) return {};
        failFile(path, errnoText(errno));
    }
    return FileLock(std::move(held));
}

} // namespace platform
