// platform_files_windows.cpp: reading and writing whole files with the Windows API: handles, ReplaceFileW and
// access lists.
#include "platform_files.h"

#include "platform.h"
#include "platform_native_windows.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <system_error>
#include <vector>

// clang-format off
#include <aclapi.h>
#include <sddl.h>
// clang-format on

namespace platform {

using native::allowedBytes;
using native::failFile;
using native::lastErrorText;
using native::UniqueHandle;
using native::wide;
using native::WRITE_CHUNK;

namespace {

// Writes all bytes to an open handle; false on a short or failed write.
bool writeAll(HANDLE file, std::string_view bytes)
{
    std::size_t done = 0;
    // done moves on by what WriteFile reports, so a partial write continues from the next byte.
    // Empty input skips the loop and succeeds.
    while (done < bytes.size()) {
        const std::size_t chunk = std::min(bytes.size() - done, WRITE_CHUNK);
        const std::size_t allowed = allowedBytes(chunk);
        DWORD written = 0;
        // allowedBytes may grant less than the chunk. With a chunk of 100 and 40 allowed, 40 bytes
        // are written, then the check below fails the call as a full disk. With 0 allowed,
        // WriteFile isn't called.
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
    if (!writeAll(file.get(), bytes)) failFile(path, lastErrorText());
}

// Flushes the file to the disk and closes it; throws FileError naming path.
void flushAndClose(const std::string& path, UniqueHandle& file)
{
    if (!FlushFileBuffers(file.get())) failFile(path, lastErrorText());
    // The handle was opened without sharing, so replaceThroughTemporary can't rename or replace
    // the file until it is closed here.
    file.reset();
}

// Opens with share mode 0: this fails while another handle has the file open for reading or
// writing, and keeps others out until it closes. On failure the handle is empty and the callers
// read the system's last error.
UniqueHandle openForWrite(const std::string& path, DWORD disposition)
{
    return UniqueHandle(
        CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The fallback of replaceThroughTemporary when no temporary can be created. TRUNCATE_EXISTING
// doesn't create a missing file, and the old content is gone as soon as the open succeeds, so a
// later failure can't bring it back.
void writeInPlace(const std::string& path, std::string_view bytes)
{
    UniqueHandle file = openForWrite(path, TRUNCATE_EXISTING);
    if (!file) failFile(path, lastErrorText());
    writeOrFail(path, file, bytes);
    flushAndClose(path, file);
}

// A security descriptor of the creating user, Administrators and SYSTEM alone, its access list protected from
// inheriting; for a folder its entries pass on to what is created inside.
// The current user's SID, in a buffer of 8-byte words that keeps TOKEN_USER aligned; empty when it cannot be read.
std::vector<std::uint64_t> currentUserToken()
{
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
    const UniqueHandle token(raw);
    DWORD size = 0;
    // This first call is expected to fail: with no buffer it just reports the size needed.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    // Rounds up to whole 8-byte words: a size of 44 gives (44 + 7) / 8 = 6 words, or 48 bytes. The
    // SID pointer inside TOKEN_USER points into this same buffer, so the buffer must live as long
    // as the SID is used.
    std::vector<std::uint64_t> buffer((size + 7) / 8);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
    return buffer;
}

// A SID as its string form, for a message.
class OwnerOnlyDescriptor
{
  public:
    explicit OwnerOnlyDescriptor(bool folder)
    {
        const std::wstring user = currentUserSid();
        const std::wstring flags = folder ? L"OICI" : L"";
        // For a file the text becomes D:P(A;;FA;;;user)(A;;FA;;;BA)(A;;FA;;;SY), with the user's
        // SID in place of "user": P blocks inheritance from the folder, and each entry allows full
        // access. For a folder, OICI in each entry passes it on to the files and folders created
        // inside.
        const std::wstring sddl =
            L"D:P(A;" + flags + L";FA;;;" + user + L")(A;" + flags + L";FA;;;BA)(A;" + flags + L";FA;;;SY)";
        // When the SID can't be read or the text can't be converted, the pointer stays null. The
        // object then tests false and dacl() returns null, which is how callers learn of the
        // failure.
        if (user.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                                  &m_descriptor, nullptr))
            m_descriptor = nullptr;
    }
    // The destructor frees the descriptor, so a copy would free it a second time.
    OwnerOnlyDescriptor(const OwnerOnlyDescriptor&) = delete;
    OwnerOnlyDescriptor& operator=(const OwnerOnlyDescriptor&) = delete;
    ~OwnerOnlyDescriptor()
    {
        if (m_descriptor) LocalFree(m_descriptor);
    }

    explicit operator bool() const { return m_descriptor != nullptr; }
    // The result borrows the descriptor, so this object must outlive each use of it. FALSE keeps
    // child processes from inheriting the handle.
    SECURITY_ATTRIBUTES attributes() const { return {sizeof(SECURITY_ATTRIBUTES), m_descriptor, FALSE}; }
    // The returned list lies inside the descriptor and isn't to be freed separately; it is valid
    // as long as this object lives.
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
        std::vector<std::uint64_t> buffer = currentUserToken();
        if (buffer.empty()) return {};
        wchar_t* text = nullptr;
        if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return {};
        std::wstring sid(text);
        // The system allocated the text, so it is released once sid holds its own copy.
        LocalFree(text);
        return sid;
    }

    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
};

std::string sidText(PSID sid)
{
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return "another account";
    std::string shown = utf8Path(std::filesystem::path(text));
    LocalFree(text);
    return shown;
}

// The full form of a path: ReplaceFileW fails on relative ones under Wine ("The directory name is invalid").
std::wstring fullPath(const std::filesystem::path& path)
{
    std::error_code error;
    const auto full = std::filesystem::absolute(path, error);
    // When the absolute form can't be worked out, the path is used as given.
    return error ? path.wstring() : full.wstring();
}

} // namespace

namespace native {

unsigned long currentProcessId()
{
    return GetCurrentProcessId();
}

// When in doubt, a process counts as running. A refused open means that it exists but belongs to
// someone else, and an unreadable exit code gives true as well. An exited process can still be
// opened while some handle to it remains, hence the check of the exit code.
bool processRuns(unsigned long id)
{
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id)));
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    return !GetExitCodeProcess(process.get(), &code) || code == STILL_ACTIVE;
}

void replaceThroughTemporary(const std::string& path, const std::filesystem::path& target,
                             const std::filesystem::path& temporary, std::string_view bytes, FileAccess access,
                             bool target_exists)
{
    // Has to stay alive until CreateFileW returns, because attributes points into it.
    const OwnerOnlyDescriptor owner_only(false);
    SECURITY_ATTRIBUTES attributes = owner_only.attributes();
    UniqueHandle file(CreateFileW(temporary.wstring().c_str(), GENERIC_WRITE, 0, owner_only ? &attributes : nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        // Saved at once, since later system calls may overwrite the last error; it is put back
        // below for lastErrorText.
        const DWORD reason = GetLastError();
        // Writing in place needs an existing target, and is tried just for a refused or
        // write-protected folder. Other reasons, such as a full disk, end in FileError with the
        // target untouched.
        if (target_exists && (reason == ERROR_ACCESS_DENIED || reason == ERROR_WRITE_PROTECT)) {
            writeInPlace(path, bytes);
            return;
        }
        SetLastError(reason);
        failFile(path, lastErrorText());
    }
    try {
        // The content is complete, on the disk and closed before the target's name is touched, so
        // a failure up to there leaves the old file as it was.
        writeOrFail(path, file, bytes);
        flushAndClose(path, file);
        const std::wstring target_name = fullPath(target);
        const std::wstring temporary_name = fullPath(temporary);
        if (!target_exists && access == FileAccess::Kept) {
            // A new file takes what its folder passes on, as if it had been created there directly (where that
            // cannot be set, it stays owner-only).
            ACL empty{};
            // An access list without entries would by itself shut everyone out. Together with the
            // UNPROTECTED flag it drops the owner-only entries and lets the folder's inheritable
            // ones take their place.
            if (InitializeAcl(&empty, sizeof empty, ACL_REVISION))
                SetNamedSecurityInfoW(const_cast<wchar_t*>(temporary_name.c_str()), SE_FILE_OBJECT,
                                      DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                      nullptr, &empty, nullptr);
        }
        // ReplaceFileW gives the new content the target's attributes and security descriptor; a new file, and a copy
        // that holds secrets (whose owner-only descriptor must stay), is moved.
        const bool keep_target = target_exists && access == FileAccess::Kept;
        // IGNORE_MERGE_ERRORS lets the replacement go ahead even if the target's attributes or
        // access list can't be carried over. WRITE_THROUGH makes the move return only once it has
        // reached the disk.
        const bool replaced = keep_target ? ReplaceFileW(target_name.c_str(), temporary_name.c_str(), nullptr,
                                                         REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                                          : MoveFileExW(temporary_name.c_str(), target_name.c_str(),
                                                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        // Thrown inside the try block, so a failed swap also deletes the temporary file.
        if (!replaced) failFile(path, lastErrorText());
    } catch (const platform::FileError&) {
        file.reset(); // a write that failed left it open, and an open file cannot be deleted
        DeleteFileW(temporary.wstring().c_str());
        throw;
    }
}

void checkWritableBySystem(const std::string& path)
{
    const std::wstring name = wide(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    // A missing file and a folder both pass: the check is about existing files.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) failFile(path, "is read-only");
    // Opening for writing changes nothing; it only asks whether the file's access rights allow it.
    const UniqueHandle probe(CreateFileW(name.c_str(), GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    // Other failures pass. A file that another program holds open without sharing gives a sharing
    // violation, which doesn't make it read-only.
    if (!probe && GetLastError() == ERROR_ACCESS_DENIED) failFile(path, "is read-only");
}

bool takesNewFiles(const std::filesystem::path& /*folder*/, const std::filesystem::path& probe)
{
    // The system answers for access lists, attributes and media alike only when asked to create one.
    const UniqueHandle file(CreateFileW(probe.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                        nullptr));
    // Closing the handle on return deletes the probe again, through FILE_FLAG_DELETE_ON_CLOSE.
    // CREATE_NEW ensures that an existing file of that name is neither opened nor deleted.
    return static_cast<bool>(file);
}

void restrictToOwner(const std::string& folder, const std::filesystem::path& path)
{
    const OwnerOnlyDescriptor owner_only(true);
    PACL list = owner_only.dacl();
    // Going on with a null list would grant everyone full access, so this has to stop here.
    if (!list) failFile(folder, "its access list cannot be made (" + lastErrorText() + ")");
    const std::wstring name = fullPath(path);
    // PROTECTED cuts off what the parent folder passes on, leaving the three entries of the
    // descriptor.
    const DWORD result = SetNamedSecurityInfoW(const_cast<wchar_t*>(name.c_str()), SE_FILE_OBJECT,
                                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                               nullptr, list, nullptr);
    if (result != ERROR_SUCCESS) {
        // SetNamedSecurityInfoW returns its error code instead of setting the last error, which
        // lastErrorText reads.
        SetLastError(result);
        failFile(folder, "its access list cannot be set (" + lastErrorText() + ")");
    }
}

} // namespace native

ReadResult readFileBytes(const std::string& path, std::string& bytes)
{
    bytes.clear();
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
        // Cut to what was really read, in case the file shrank after its size was taken. That
        // short read also sets the stream's fail state, so the loop below is skipped.
        bytes.resize(static_cast<std::size_t>(in.gcount()));
    }
    if (in) {
        char buffer[1 << 16];
        // The last block is usually partial: read() then fails but gcount() is above 0, so it is
        // still appended. For 70000 further bytes the rounds give 65536, then 4464, then 0, which
        // ends the loop.
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
            bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    // Reaching the end sets eof and fail but not bad, so bad() singles out a real read error.
    if (in.bad()) {
        bytes.clear();
        return {ReadStatus::Failed};
    }
    return {};
}

std::string ownerOnlyProblem(const std::string& path)
{
    const std::wstring name = wide(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return "missing";
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "a folder, not a file";
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr,
                              &descriptor) != ERROR_SUCCESS)
        return "its access list cannot be read";
    const std::vector<std::uint64_t> user = currentUserToken();
    // An unknown user counts as a problem from the start, which also keeps the loop from using an
    // empty buffer as TOKEN_USER.
    std::string problem = user.empty() ? "the current user cannot be told" : "";
    // A null list grants everyone access, unlike a list with no entries, which grants none and
    // passes the loop.
    if (!list) problem = "everyone may read it (it has no access list)";
    for (DWORD i = 0; problem.empty() && i < list->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(list, i, &entry)) {
            problem = "its access list cannot be read";
            break;
        }
        const auto* header = static_cast<ACE_HEADER*>(entry);
        // Entries that deny access give nobody any rights, so they can't be what lets others read
        // the file.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        // The SID is stored in the entry itself, starting at SidStart, so the pointer is valid
        // until the descriptor is freed.
        PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart;
        const bool allowed = EqualSid(sid, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid) ||
                             IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid);
        if (!allowed)
            problem = "others may read it (" + sidText(sid) +
                      " may; only its user, Administrators and "
                      "SYSTEM may be allowed)";
    }
    // list and its entries lie inside this block, so it is freed only after the loop has built its
    // message.
    LocalFree(descriptor);
    return problem;
}

bool isLink(const std::string& path)
{
    // GetFileAttributesW describes the link itself, not its target, so a link that leads nowhere
    // still counts.
    const DWORD attributes = GetFileAttributesW(native::wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool createNewFile(const std::string& path, std::string_view bytes)
{
    // CREATE_NEW checks and creates in one step, so of two processes creating the same path only
    // one succeeds, and an existing file keeps its content.
    UniqueHandle file = openForWrite(path, CREATE_NEW);
    if (!file) {
        if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) return false;
        failFile(path, lastErrorText());
    }
    writeOrFail(path, file, bytes);
    return true;
}

void appendToFile(const std::string& path, std::string_view bytes)
{
    // With FILE_APPEND_DATA and no general write access, each write lands at the current end of
    // the file, even when another process has appended since the open. Sharing lets others read
    // and append meanwhile.
    UniqueHandle file(CreateFileW(wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) failFile(path, lastErrorText());
    writeOrFail(path, file, bytes);
}

} // namespace platform
