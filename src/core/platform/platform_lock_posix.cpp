// platform_lock_posix.cpp: locks between processes with flock, in lock files that every user of the machine may
// open; the machine-wide folder that holds the installations' lock files.
#include "platform_lock.h"

#include "platform.h"
#include "platform_files.h"
#include "platform_native_posix.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Not TMPDIR, which each user and service may set for itself: one folder for the whole machine.
constexpr const char* MACHINE_LOCK_FOLDER = "/var/lock/tarvik-installer";

// Opens the lock file, never through a symbolic link, without cutting it: for reading and writing where this user
// may (to write its process id in), else for reading only, which flock allows. A missing one is created, readable
// and writable by everyone, so that every user can lock it and write in whom it holds it.
native::UniqueFd openLockFile(const std::string& path)
{
    for (;;) {
        native::UniqueFd file(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
        if (!file && (errno == EACCES || errno == EPERM))
            file = native::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (file || errno != ENOENT) return file;
        file = native::UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (file) {
            // The creator's umask would keep other users from writing their process id.
            static_cast<void>(::fchmod(file.get(), 0666));
            return file;
        }
        if (errno != EEXIST) return file;
    }
}

// Writes this process's id at the start of the file it holds the lock of: only into a regular file with no other
// name, in place (no cutting: the record has a fixed width).
void writeHolder(int file)
{
    struct stat status
    {
    };
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1) return;
    if ((::fcntl(file, F_GETFL) & O_ACCMODE) == O_RDONLY) return;
    const std::string record = native::lockFileRecord(native::currentProcessId());
    static_cast<void>(::pwrite(file, record.data(), record.size(), 0));
}

} // namespace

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
    held->file = openLockFile(path);
    if (!held->file) failFile(path, errnoText(errno));
    int result = 0;
    do {
        result = ::flock(held->file.get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (errno == EWOULDBLOCK) return {};
        failFile(path, errnoText(errno));
    }
    writeHolder(held->file.get());
    return FileLock(std::move(held));
}

std::optional<unsigned long> native::lockFileProcess(const std::string& path)
{
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!file) return std::nullopt;
    char text[32];
    const ssize_t got = ::pread(file.get(), text, sizeof text, 0);
    if (got <= 0) return std::nullopt;
    return parseLockFileRecord(std::string_view(text, static_cast<std::size_t>(got)));
}

std::string machineLockFolder()
{
    struct stat status
    {
    };
    if (::lstat(MACHINE_LOCK_FOLDER, &status) != 0) {
        if (errno != ENOENT) native::failFile(MACHINE_LOCK_FOLDER, native::errnoText(errno));
        if (::mkdir(MACHINE_LOCK_FOLDER, 01777) == 0) {
            // As /tmp: everyone may create files, none remove another's; the umask is not to narrow it.
            if (::chmod(MACHINE_LOCK_FOLDER, 01777) != 0)
                native::failFile(MACHINE_LOCK_FOLDER, native::errnoText(errno));
        } else if (errno != EEXIST) {
            native::failFile(MACHINE_LOCK_FOLDER, native::errnoText(errno));
        }
        if (::lstat(MACHINE_LOCK_FOLDER, &status) != 0) native::failFile(MACHINE_LOCK_FOLDER, native::errnoText(errno));
    }
    if (!S_ISDIR(status.st_mode)) native::failFile(MACHINE_LOCK_FOLDER, "is not a folder");
    return MACHINE_LOCK_FOLDER;
}

} // namespace platform
