// platform_lock_windows.cpp: locks between processes with LockFileEx, in lock files that every signed-in user of the
// machine may open; the machine-wide folder (in ProgramData) that holds the installations' lock files.
#include "platform_lock.h"

#include "platform.h"
#include "platform_files.h"
#include "platform_native_windows.h"

// clang-format off
#include <sddl.h>
#include <shlobj.h>
// clang-format on

namespace platform {

namespace {

// The byte that is locked lies far beyond what the file holds: a lock of a range keeps others from reading it, and
// the process id at the file's start stays readable for those who wait.
constexpr DWORD LOCKED_OFFSET_HIGH = 1;

// SYSTEM and Administrators in full; signed-in users may list the folder, create files in it and read and write
// the files there (inherited), but not delete or rename another's.
constexpr const wchar_t* LOCK_FOLDER_SDDL =
    L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200a9;;;AU)(A;;0x2;;;AU)(A;OIIO;FRFW;;;AU)";

class LockFolderDescriptor
{
  public:
    LockFolderDescriptor()
    {
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(LOCK_FOLDER_SDDL, SDDL_REVISION_1, &m_descriptor,
                                                                  nullptr))
            m_descriptor = nullptr;
    }
    LockFolderDescriptor(const LockFolderDescriptor&) = delete;
    LockFolderDescriptor& operator=(const LockFolderDescriptor&) = delete;
    ~LockFolderDescriptor()
    {
        if (m_descriptor) LocalFree(m_descriptor);
    }
    SECURITY_ATTRIBUTES attributes() const { return {sizeof(SECURITY_ATTRIBUTES), m_descriptor, FALSE}; }

  private:
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
};

// Opens the lock file, created when missing: for reading and writing where this user may (to write its process id
// in), else for reading only, which LockFileEx allows. Nobody may delete it while it is open.
native::UniqueHandle openLockFile(const std::string& path)
{
    const std::wstring name = native::wide(path);
    native::UniqueHandle file(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file && GetLastError() == ERROR_ACCESS_DENIED)
        file = native::UniqueHandle(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file;
}

void writeHolder(HANDLE file)
{
    const std::string record = native::lockFileRecord(native::currentProcessId());
    OVERLAPPED start{};
    DWORD written = 0;
    static_cast<void>(WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, &start));
}

} // namespace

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
    held->file = openLockFile(path);
    if (!held->file) failFile(path, lastErrorText());
    OVERLAPPED at{};
    at.OffsetHigh = LOCKED_OFFSET_HIGH;
    if (!LockFileEx(held->file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        if (GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING) return {};
        failFile(path, lastErrorText());
    }
    writeHolder(held->file.get());
    return FileLock(std::move(held));
}

std::optional<unsigned long> native::lockFileProcess(const std::string& path)
{
    const UniqueHandle file(CreateFileW(wide(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    char text[32];
    DWORD got = 0;
    OVERLAPPED start{};
    if (!ReadFile(file.get(), text, sizeof text, &got, &start) || got == 0) return std::nullopt;
    return parseLockFileRecord(std::string_view(text, got));
}

std::string machineLockFolder()
{
    // The machine's ProgramData as the system names it, not as a variable of this process's environment does.
    wchar_t common[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common)))
        throw FileError("the machine's ProgramData folder cannot be found");
    const std::filesystem::path product = std::filesystem::path(common) / L"Tarvik Installer";
    const std::filesystem::path folder = product / L"locks";
    const LockFolderDescriptor descriptor;
    SECURITY_ATTRIBUTES attributes = descriptor.attributes();
    if (!CreateDirectoryW(product.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        native::failFile(utf8Path(product), native::lastErrorText());
    if (!CreateDirectoryW(folder.c_str(), &attributes) && GetLastError() != ERROR_ALREADY_EXISTS)
        native::failFile(utf8Path(folder), native::lastErrorText());
    return utf8Path(folder);
}

} // namespace platform
