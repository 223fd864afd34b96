// platform_files_posix.cpp: reading and writing whole files with POSIX calls: descriptors, rename and modes.
#include "platform_files.h"

#include "platform.h"
#include "platform_native_posix.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using native::allowedBytes;
using native::errnoText;
using native::failFile;
using native::UniqueFd;
using native::WRITE_CHUNK;

namespace {

// The permissions that a file created with 0666 gets here: the process's umask, read without changing it (a
// umask() call would change it for a moment for every thread).
mode_t newFileMode()
{
    static const mode_t mode = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("Umask:", 0) == 0)
                return static_cast<mode_t>(0666 & ~std::stoul(line.substr(6), nullptr, 8));
        }
        return static_cast<mode_t>(0644);
    }();
    return mode;
}

bool writeAll(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t chunk = std::min(bytes.size() - done, WRITE_CHUNK);
        const std::size_t allowed = allowedBytes(chunk);
        if (allowed > 0) {
            const ssize_t written = ::write(fd, bytes.data() + done, allowed);
            if (written < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += static_cast<std::size_t>(written);
        }
        if (allowed < chunk) {
            errno = ENOSPC;
            return false;
        }
    }
    return true;
}

// Writes all bytes to the open file; throws FileError naming path.
void writeOrFail(const std::string& path, const UniqueFd& fd, std::string_view bytes)
{
    if (!writeAll(fd.get(), bytes)) failFile(path, errnoText(errno));
}

// Flushes the file to the disk and closes it; throws FileError naming path.
void flushAndClose(const std::string& path, UniqueFd& fd)
{
    if (::fsync(fd.get()) != 0) failFile(path, errnoText(errno));
    fd.reset();
}

void writeInPlace(const std::string& path, std::string_view bytes)
{
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!fd) failFile(path, errnoText(errno));
    writeOrFail(path, fd, bytes);
    flushAndClose(path, fd);
}

} // namespace

namespace native {

unsigned long currentProcessId()
{
    return static_cast<unsigned long>(::getpid());
}

bool processRuns(unsigned long id)
{
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

void replaceThroughTemporary(const std::string& path, const std::filesystem::path& /*target*/,
                             const std::filesystem::path& temporary, std::string_view bytes, FileAccess access,
                             bool target_exists)
{
    struct stat target_stat
    {
    };
    const bool have_stat = target_exists && ::stat(path.c_str(), &target_stat) == 0;
    // Owner-only while it is written: the content may hold secrets that the target's permissions protect.
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd) {
        const int reason = errno;
        if (target_exists && (reason == EACCES || reason == EPERM || reason == EROFS)) {
            writeInPlace(path, bytes);
            return;
        }
        failFile(path, errnoText(reason));
    }
    try {
        writeOrFail(path, fd, bytes);
        // An owner-only copy stays as it was created.
        if (access == FileAccess::Kept && have_stat) {
            // The target's permissions (and owner, where we may set it), only now that the content is complete.
            if (::fchown(fd.get(), target_stat.st_uid, target_stat.st_gid) != 0) errno = 0;
            if (::fchmod(fd.get(), target_stat.st_mode & 07777) != 0) failFile(path, errnoText(errno));
        } else if (access == FileAccess::Kept && ::fchmod(fd.get(), newFileMode()) != 0) {
            failFile(path, errnoText(errno));
        }
        flushAndClose(path, fd);
        if (::rename(temporary.c_str(), path.c_str()) != 0) failFile(path, errnoText(errno));
    } catch (const platform::FileError&) {
        fd.reset();
        ::unlink(temporary.c_str());
        throw;
    }
}

void checkWritableBySystem(const std::string& path)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return;
    // No write bit at all: someone made the file read-only, which root respects too, though the system lets it write.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) failFile(path, "is read-only");
    // The effective user's rights, as a write would be judged.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EROFS))
        failFile(path, "is read-only");
}

bool takesNewFiles(const std::filesystem::path& folder, const std::filesystem::path& /*probe*/)
{
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

void restrictToOwner(const std::string& folder, const std::filesystem::path& /*path*/)
{
    if (::chmod(folder.c_str(), 0700) != 0) failFile(folder, errnoText(errno));
}

} // namespace native

ReadResult readFileBytes(const std::string& path, std::string& bytes)
{
    bytes.clear();
    // Not blocking: a named pipe must fail the check below rather than wait for a writer.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return {errno == ENOENT || errno == ENOTDIR ? ReadStatus::Missing : ReadStatus::NoPermission};
    struct stat info
    {
    };
    if (::fstat(fd.get(), &info) != 0) return {ReadStatus::Failed};
    if (S_ISDIR(info.st_mode)) return {ReadStatus::Folder};
    if (!S_ISREG(info.st_mode)) return {ReadStatus::NotRegular};
    // Read the size the file has now, then whatever it grew by meanwhile, until the end.
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t done = 0;
    bool ok = true;
    while (true) {
        if (done == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t got = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(ok ? done : 0);
    return {ok ? ReadStatus::Read : ReadStatus::Failed};
}

std::string ownerOnlyProblem(const std::string& path)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR ? "missing" : errnoText(errno);
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    if (info.st_uid != ::geteuid()) return "it belongs to another user";
    if ((info.st_mode & 077) != 0) return "others may read it (make it its owner's alone: chmod 600)";
    return {};
}

bool isLink(const std::string& path)
{
    struct stat status
    {
    };
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool createNewFile(const std::string& path, std::string_view bytes)
{
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd) {
        if (errno == EEXIST) return false;
        failFile(path, errnoText(errno));
    }
    writeOrFail(path, fd, bytes);
    return true;
}

void appendToFile(const std::string& path, std::string_view bytes)
{
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
    if (!fd) failFile(path, errnoText(errno));
    writeOrFail(path, fd, bytes);
}

} // namespace platform
