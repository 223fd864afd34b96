// platform_files.cpp: reading and writing whole files with each system's own calls.
#include "platform_files.h"

#include "detail/platform_native.h"
#include "platform.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#ifdef _WIN32
// clang-format off
#include <aclapi.h>
#include <sddl.h>
// clang-format on
#else
#include <csignal>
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

testing::ReplaceObserver& replaceObserver()
{
    static testing::ReplaceObserver observer;
    return observer;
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
    static constexpr char HEX_DIGITS[] = "0123456789abcdef";
    std::string suffix;
    for (int i = 0; i < 12; ++i)
        suffix += HEX_DIGITS[engine() % 16];
    return suffix;
}

// Writes are cut into pieces of at most this size.
constexpr std::size_t WRITE_CHUNK = 1 << 20;

constexpr std::size_t TEMPORARY_DIGITS = 12;

unsigned long currentProcessId();
bool processRuns(unsigned long id);

// <prefix><target name>.<process id>.<12 hexadecimal digits>
std::filesystem::path temporaryPath(const std::filesystem::path& folder, const std::filesystem::path& target)
{
    return folder / fsPath(std::string(TEMPORARY_PREFIX) + utf8Path(target.filename()) + "." +
                           std::to_string(currentProcessId()) + "." + randomSuffix());
}

// The process id in a temporary file's name; 0 when the name is not one of ours.
unsigned long temporaryOwner(const std::string& name)
{
    const std::size_t prefix = std::char_traits<char>::length(TEMPORARY_PREFIX);
    if (name.size() <= prefix || name.compare(0, prefix, TEMPORARY_PREFIX) != 0) return 0;
    const std::size_t digits_dot = name.rfind('.');
    if (digits_dot == std::string::npos || name.size() - digits_dot - 1 != TEMPORARY_DIGITS) return 0;
    for (std::size_t i = digits_dot + 1; i < name.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return 0;
    }
    const std::size_t id_dot = name.rfind('.', digits_dot - 1);
    if (id_dot == std::string::npos || id_dot <= prefix || id_dot + 1 == digits_dot || digits_dot - id_dot > 11)
        return 0;
    unsigned long id = 0;
    for (std::size_t i = id_dot + 1; i < digits_dot; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
        id = id * 10 + static_cast<unsigned long>(name[i] - '0');
    }
    return id;
}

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

unsigned long currentProcessId()
{
    return GetCurrentProcessId();
}

bool processRuns(unsigned long id)
{
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id)));
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    return !GetExitCodeProcess(process.get(), &code) || code == STILL_ACTIVE;
}

// A security descriptor of the creating user, Administrators and SYSTEM alone, its access list protected from
// inheriting; for a folder its entries pass on to what is created inside.
class OwnerOnlyDescriptor
{
  public:
    explicit OwnerOnlyDescriptor(bool folder)
    {
        const std::wstring user = currentUserSid();
        const std::wstring flags = folder ? L"OICI" : L"";
        const std::wstring sddl =
            L"D:P(A;" + flags + L";FA;;;" + user + L")(A;" + flags + L";FA;;;BA)(A;" + flags + L";FA;;;SY)";
        if (user.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                                  &m_descriptor, nullptr))
            m_descriptor = nullptr;
    }
    OwnerOnlyDescriptor(const OwnerOnlyDescriptor&) = delete;
    OwnerOnlyDescriptor& operator=(const OwnerOnlyDescriptor&) = delete;
    ~OwnerOnlyDescriptor()
    {
        if (m_descriptor) LocalFree(m_descriptor);
    }

    explicit operator bool() const { return m_descriptor != nullptr; }
    SECURITY_ATTRIBUTES attributes() const { return {sizeof(SECURITY_ATTRIBUTES), m_descriptor, FALSE}; }
    PACL dacl() const
    {
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        PACL list = nullptr;
        if (!m_descriptor || !GetSecurityDescriptorDacl(m_descriptor, &present, &list, &defaulted) || !present)
            return nullptr;
        return list;
    }

  private:
    static std::wstring currentUserSid()
    {
        HANDLE raw = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
        const UniqueHandle token(raw);
        DWORD size = 0;
        GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
        // TOKEN_USER holds pointers: a buffer of 8-byte words keeps it aligned.
        std::vector<std::uint64_t> buffer((size + 7) / 8);
        if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
        wchar_t* text = nullptr;
        if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return {};
        std::wstring sid(text);
        LocalFree(text);
        return sid;
    }

    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
};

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

unsigned long currentProcessId()
{
    return static_cast<unsigned long>(::getpid());
}

bool processRuns(unsigned long id)
{
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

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

ReadResult readFileBytes(const std::string& path, std::string& bytes)
{
    bytes.clear();
#ifdef _WIN32
    std::error_code error;
    const auto fs_path = fsPath(path);
    const auto status = std::filesystem::status(fs_path, error);
    if (status.type() == std::filesystem::file_type::not_found) return {ReadStatus::Missing};
    if (std::filesystem::is_directory(status)) return {ReadStatus::Folder};
    if (error || !std::filesystem::is_regular_file(status)) return {ReadStatus::NotRegular};
    std::ifstream in(fs_path, std::ios::binary);
    if (!in) return {ReadStatus::NoPermission};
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
    if (in.bad()) {
        bytes.clear();
        return {ReadStatus::Failed};
    }
    return {};
#else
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
#endif
}

std::string ReadResult::reason() const
{
    switch (status) {
    case ReadStatus::Read:
        return "";
    case ReadStatus::Missing:
        return "missing";
    case ReadStatus::Folder:
        return "a folder, not a file";
    case ReadStatus::NotRegular:
        return "not a regular file";
    case ReadStatus::NoPermission:
        return "no permission to read it";
    case ReadStatus::NotUtf8:
        return "not UTF-8 (the first bad byte is at offset " + std::to_string(bad_offset) + ")";
    case ReadStatus::Failed:
        break;
    }
    return "cannot be read";
}

bool isLink(const std::string& path)
{
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(native::wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
    struct stat status
    {
    };
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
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

namespace {

// Writes bytes to the temporary file beside the target and puts it in the target's place, with the target's
// permissions (access Kept) or the creator's alone; where the folder refuses new files but the file may be written,
// the file is written in place.
#ifdef _WIN32
void replaceThroughTemporary(const std::string& path, const std::filesystem::path& target,
                             const std::filesystem::path& temporary, std::string_view bytes, FileAccess access,
                             bool target_exists)
{
    const OwnerOnlyDescriptor owner_only(false);
    SECURITY_ATTRIBUTES attributes = owner_only.attributes();
    UniqueHandle file(CreateFileW(temporary.wstring().c_str(), GENERIC_WRITE, 0, owner_only ? &attributes : nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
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
        const std::wstring target_name = fullPath(target);
        const std::wstring temporary_name = fullPath(temporary);
        if (!target_exists && access == FileAccess::Kept) {
            // A new file takes what its folder passes on, as if it had been created there directly (where that
            // cannot be set, it stays owner-only).
            ACL empty{};
            if (InitializeAcl(&empty, sizeof empty, ACL_REVISION))
                SetNamedSecurityInfoW(const_cast<wchar_t*>(temporary_name.c_str()), SE_FILE_OBJECT,
                                      DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                      nullptr, &empty, nullptr);
        }
        // ReplaceFileW gives the new content the target's attributes and security descriptor; a new file is moved.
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
}
#else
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
        fail(path, errnoText(reason));
    }
    try {
        writeOrFail(path, fd, bytes);
        // An owner-only copy stays as it was created.
        if (access == FileAccess::Kept && have_stat) {
            // The target's permissions (and owner, where we may set it), only now that the content is complete.
            if (::fchown(fd.get(), target_stat.st_uid, target_stat.st_gid) != 0) errno = 0;
            if (::fchmod(fd.get(), target_stat.st_mode & 07777) != 0) fail(path, errnoText(errno));
        } else if (access == FileAccess::Kept && ::fchmod(fd.get(), newFileMode()) != 0) {
            fail(path, errnoText(errno));
        }
        flushAndClose(path, fd);
        if (::rename(temporary.c_str(), path.c_str()) != 0) fail(path, errnoText(errno));
    } catch (const platform::FileError&) {
        fd.reset();
        ::unlink(temporary.c_str());
        throw;
    }
}
#endif

} // namespace

void replaceFileContent(const std::string& path, std::string_view bytes, FileAccess access)
{
    if (const auto& observer = replaceObserver()) observer(path);
    const auto target = fsPath(path);
    std::error_code error;
    if (std::filesystem::is_directory(target, error)) fail(path, "is a folder");
    // Someone who made the file read-only meant it not to change, even where the folder lets it be replaced.
    checkWritable(path);
    const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    removeLeftoverTemporariesOnce(utf8Path(folder));
    const auto temporary = temporaryPath(folder, target);
    const bool target_exists = std::filesystem::exists(target, error);
    replaceThroughTemporary(path, target, temporary, bytes, access, target_exists);
}

bool isTemporaryName(const std::string& filename)
{
    return temporaryOwner(filename) != 0;
}

std::size_t removeLeftoverTemporaries(const std::string& folder)
{
    std::size_t removed = 0;
    std::error_code error;
    std::filesystem::directory_iterator entries(fsPath(folder.empty() ? "." : folder), error);
    if (error) return 0;
    for (const auto& entry : entries) {
        const unsigned long owner = temporaryOwner(utf8Path(entry.path().filename()));
        if (owner == 0 || owner == currentProcessId() || processRuns(owner)) continue;
        std::error_code ignored;
        if (entry.is_regular_file(ignored) && std::filesystem::remove(entry.path(), ignored)) ++removed;
    }
    return removed;
}

void removeLeftoverTemporariesOnce(const std::string& folder)
{
    // The first write into a folder pays for one listing of it.
    static std::mutex mutex;
    static std::set<std::filesystem::path> done;
    std::error_code error;
    const auto path = fsPath(folder.empty() ? "." : folder);
    const auto absolute = std::filesystem::absolute(path, error);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!done.insert(error ? path : absolute).second) return;
    }
    removeLeftoverTemporaries(folder);
}

void createOwnerOnlyFolder(const std::string& folder)
{
    const auto path = fsPath(folder);
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error || !std::filesystem::is_directory(path, error))
        fail(folder, "cannot be created (" + (error ? error.message() : std::string("not a folder")) + ")");
#ifdef _WIN32
    const OwnerOnlyDescriptor owner_only(true);
    PACL list = owner_only.dacl();
    if (!list) fail(folder, "its access list cannot be made (" + lastErrorText() + ")");
    const std::wstring name = fullPath(path);
    const DWORD result = SetNamedSecurityInfoW(const_cast<wchar_t*>(name.c_str()), SE_FILE_OBJECT,
                                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                               nullptr, list, nullptr);
    if (result != ERROR_SUCCESS) {
        SetLastError(result);
        fail(folder, "its access list cannot be set (" + lastErrorText() + ")");
    }
#else
    if (::chmod(folder.c_str(), 0700) != 0) fail(folder, errnoText(errno));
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

void setReplaceObserver(ReplaceObserver observer)
{
    replaceObserver() = std::move(observer);
}
} // namespace testing

} // namespace platform
