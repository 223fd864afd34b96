// platform_files.cpp: reading and writing whole files with each system's own calls.
#include "platform_files.h"

#include "detail/platform_native.h"
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <random>
#include <system_error>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace platform {

namespace {

testing::WriteHook& writeHook()
{
    static testing::WriteHook hook;
    return hook;
}

testing::ReadOnlyHook& readOnlyHook()
{
    static testing::ReadOnlyHook hook;
    return hook;
}

// How many of `requested` bytes the next low-level write may take (all of them unless a test says otherwise).
std::size_t allowedBytes(std::size_t requested)
{
    const auto& hook = writeHook();
    return hook ? std::min(hook(requested), requested) : requested;
}

[[noreturn]] void fail(const std::string& path, const std::string& reason)
{
    throw platform::FileError(path + ": " + reason);
}

std::string randomSuffix()
{
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::string suffix;
    for (int i = 0; i < 12; ++i)
        suffix += digits[engine() % 16];
    return suffix;
}

// Writes are cut into pieces of at most this size.
constexpr std::size_t WRITE_CHUNK = 1 << 20;

#ifdef _WIN32

using native::lastErrorText;
using native::UniqueHandle;
using native::wide;

// Writes all bytes to an open handle; false on a short or failed write.
bool writeAll(HANDLE file, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t chunk = std::min(bytes.size() - done, WRITE_CHUNK);
        const std::size_t allowed = allowedBytes(chunk);
        DWORD written = 0;
        if (allowed > 0 && !WriteFile(file, bytes.data() + done, static_cast<DWORD>(allowed), &written, nullptr))
            return false;
        if (allowed < chunk) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        done += written;
    }
    return true;
}

// Writes all bytes to the open file; throws FileError naming path.
void writeOrFail(const std::string& path, const UniqueHandle& file, std::string_view bytes)
{
    if (!writeAll(file.get(), bytes)) fail(path, lastErrorText());
}

// Flushes the file to the disk and closes it; throws FileError naming path.
void flushAndClose(const std::string& path, UniqueHandle& file)
{
    if (!FlushFileBuffers(file.get())) fail(path, lastErrorText());
    file.reset();
}

UniqueHandle openForWrite(const std::string& path, DWORD disposition)
{
    return UniqueHandle(
        CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

void writeInPlace(const std::string& path, std::string_view bytes)
{
    UniqueHandle file = openForWrite(path, TRUNCATE_EXISTING);
    if (!file) fail(path, lastErrorText());
    writeOrFail(path, file, bytes);
    flushAndClose(path, file);
}

// The full form of a path: ReplaceFileW fails on relative ones under Wine ("The directory name is invalid").
std::wstring fullPath(const std::filesystem::path& path)
{
    std::error_code error;
    const auto full = std::filesystem::absolute(path, error);
    return error ? path.wstring() : full.wstring();
}

#else

using native::errnoText;
using native::UniqueFd;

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
    if (!writeAll(fd.get(), bytes)) fail(path, errnoText(errno));
}

// Flushes the file to the disk and closes it; throws FileError naming path.
void flushAndClose(const std::string& path, UniqueFd& fd)
{
    if (::fsync(fd.get()) != 0) fail(path, errnoText(errno));
    fd.reset();
}

void writeInPlace(const std::string& path, std::string_view bytes)
{
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!fd) fail(path, errnoText(errno));
    writeOrFail(path, fd, bytes);
    flushAndClose(path, fd);
}

#endif

} // namespace

bool readFileBytes(const std::string& path, std::string& bytes)
{
    bytes.clear();
#ifdef _WIN32
    std::error_code error;
    const auto fs_path = fsPath(path);
    if (!std::filesystem::is_regular_file(fs_path, error)) return false;
    std::ifstream in(fs_path, std::ios::binary);
    if (!in) return false;
    // One read of the size the file has now, then whatever it grew by meanwhile.
    const auto size = std::filesystem::file_size(fs_path, error);
    if (!error && size > 0) {
        bytes.resize(static_cast<std::size_t>(size));
        in.read(bytes.data(), static_cast<std::streamsize>(size));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
    }
    if (in) {
        char buffer[1 << 16];
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
            bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    return !in.bad();
#else
    // Not blocking: a named pipe must fail the check below rather than wait for a writer.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return false;
    struct stat info
    {
    };
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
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
    return ok;
#endif
}

void checkWritable(const std::string& path)
{
    if (const auto& hook = readOnlyHook(); hook && hook(path)) {
        std::error_code error;
        if (std::filesystem::is_regular_file(fsPath(path), error)) fail(path, "is read-only");
    }
#ifdef _WIN32
    const std::wstring name = wide(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) fail(path, "is read-only");
    // Opening for writing changes nothing; it only asks whether the file's access rights allow it.
    const UniqueHandle probe(CreateFileW(name.c_str(), GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe && GetLastError() == ERROR_ACCESS_DENIED) fail(path, "is read-only");
#else
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return;
    // The effective user's rights, as a write would be judged: root passes, as for any write of its own.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EROFS))
        fail(path, "is read-only");
#endif
}

void replaceFileContent(const std::string& path, std::string_view bytes)
{
    const auto target = fsPath(path);
    std::error_code error;
    if (std::filesystem::is_directory(target, error)) fail(path, "is a folder");
    // Someone who made the file read-only meant it not to change, even where the folder lets it be replaced.
    checkWritable(path);
    const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const auto temporary = folder / fsPath("." + utf8Path(target.filename()) + ".tmp-" + randomSuffix());
    const bool target_exists = std::filesystem::exists(target, error);

#ifdef _WIN32
    UniqueHandle file(CreateFileW(temporary.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD reason = GetLastError();
        if (target_exists && (reason == ERROR_ACCESS_DENIED || reason == ERROR_WRITE_PROTECT)) {
            writeInPlace(path, bytes);
            return;
        }
        SetLastError(reason);
        fail(path, lastErrorText());
    }
    try {
        writeOrFail(path, file, bytes);
        flushAndClose(path, file);
        // ReplaceFileW keeps the target's attributes and access rights; a new file is simply moved into place.
        const std::wstring target_name = fullPath(target);
        const std::wstring temporary_name = fullPath(temporary);
        const bool replaced = target_exists ? ReplaceFileW(target_name.c_str(), temporary_name.c_str(), nullptr,
                                                           REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                                            : MoveFileExW(temporary_name.c_str(), target_name.c_str(),
                                                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!replaced) fail(path, lastErrorText());
    } catch (const platform::FileError&) {
        file.reset(); // a write that failed left it open, and an open file cannot be deleted
        DeleteFileW(temporary.wstring().c_str());
        throw;
    }
#else
    struct stat target_stat
    {
    };
    const bool have_stat = target_exists && ::stat(path.c_str(), &target_stat) == 0;
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd) {
        const int reason = errno;
        if (target_exists && (reason == EACCES || reason == EPERM || reason == EROFS)) {
            writeInPlace(path, bytes);
            return;
        }
        fail(path, errnoText(reason));
    }
    try {
        writeOrFail(path, fd, bytes);
        if (have_stat) {
            // Keep the target's permissions (and owner, where we may set it) on the file that replaces it.
            if (::fchmod(fd.get(), target_stat.st_mode & 07777) != 0) fail(path, errnoText(errno));
            if (::fchown(fd.get(), target_stat.st_uid, target_stat.st_gid) != 0) errno = 0;
        }
        flushAndClose(path, fd);
        if (::rename(temporary.c_str(), path.c_str()) != 0) fail(path, errnoText(errno));
    } catch (const platform::FileError&) {
        fd.reset();
        ::unlink(temporary.c_str());
        throw;
    }
#endif
}

bool createNewFile(const std::string& path, std::string_view bytes)
{
#ifdef _WIN32
    UniqueHandle file = openForWrite(path, CREATE_NEW);
    if (!file) {
        if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) return false;
        fail(path, lastErrorText());
    }
    writeOrFail(path, file, bytes);
#else
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd) {
        if (errno == EEXIST) return false;
        fail(path, errnoText(errno));
    }
    writeOrFail(path, fd, bytes);
#endif
    return true;
}

void appendToFile(const std::string& path, std::string_view bytes)
{
#ifdef _WIN32
    UniqueHandle file(CreateFileW(wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) fail(path, lastErrorText());
    writeOrFail(path, file, bytes);
#else
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
    if (!fd) fail(path, errnoText(errno));
    writeOrFail(path, fd, bytes);
#endif
}

namespace testing {
void setWriteHook(WriteHook hook)
{
    writeHook() = std::move(hook);
}

void setReadOnlyHook(ReadOnlyHook hook)
{
    readOnlyHook() = std::move(hook);
}
} // namespace testing

} // namespace platform
