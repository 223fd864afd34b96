// platform_files.cpp: the system-independent half of whole-file reads and writes: temporary files, their leftovers
// and the seams for tests (platform_files_posix.cpp and platform_files_windows.cpp hold each system's calls).
#include "platform_files.h"
#include "seams/core_seams.h"

#include "platform.h"
#include "platform_native.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <utility>

namespace platform {

namespace {

// A function-local static is built on first use, so a seam can be set before other static objects
// exist. The setters at the end assign through the returned reference. No lock guards it, so set a
// seam only while no other thread is using these functions.
core_seams::WriteHook& writeHook()
{
    static core_seams::WriteHook hook;
    return hook;
}

core_seams::ReplaceObserver& replaceObserver()
{
    static core_seams::ReplaceObserver observer;
    return observer;
}

core_seams::ReadOnlyHook& readOnlyHook()
{
    static core_seams::ReadOnlyHook hook;
    return hook;
}

} // namespace

namespace native {

std::size_t allowedBytes(std::size_t requested)
{
    const auto& hook = writeHook();
    // Without a hook the full request is allowed. The minimum keeps a hook that answers more than
    // was requested from raising the count beyond the caller's bytes.
    return hook ? std::min(hook(requested), requested) : requested;
}

void failFile(const std::string& path, const std::string& reason)
{
    throw platform::FileError(path + ": " + reason);
}

} // namespace native

namespace {

using native::currentProcessId;
using native::failFile;

constexpr std::size_t TEMPORARY_DIGITS = 12;

std::string randomSuffix()
{
    // One engine per thread, seeded once, lets threads draw suffixes without a lock.
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    static constexpr char HEX_DIGITS[] = "0123456789abcdef";
    std::string suffix;
    // The count must stay equal to TEMPORARY_DIGITS, because temporaryOwner rejects any other
    // length and leftovers would then never be removed.
    for (int i = 0; i < 12; ++i)
        suffix += HEX_DIGITS[engine() % 16];
    return suffix;
}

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
    // Parsed from the right, since the target name may contain dots itself: in
    // <prefix>a.b.txt.4321.0123456789ab the last dot precedes the hexadecimal digits and the one
    // before it precedes the id 4321.
    const std::size_t digits_dot = name.rfind('.');
    if (digits_dot == std::string::npos || name.size() - digits_dot - 1 != TEMPORARY_DIGITS) return 0;
    for (std::size_t i = digits_dot + 1; i < name.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return 0;
    }
    const std::size_t id_dot = name.rfind('.', digits_dot - 1);
    // At least one character of target name must stand between prefix and id, and the id must not
    // be empty. The distance counts the dot, so 11 admits ten digits, as many as 4294967295 has.
    if (id_dot == std::string::npos || id_dot <= prefix || id_dot + 1 == digits_dot || digits_dot - id_dot > 11)
        return 0;
    unsigned long id = 0;
    for (std::size_t i = id_dot + 1; i < digits_dot; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
        id = id * 10 + static_cast<unsigned long>(name[i] - '0');
    }
    return id;
}

} // namespace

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
        // Leaves the switch for the general text below, which also serves a status value outside
        // the enumeration.
        break;
    }
    return "cannot be read";
}

void checkWritable(const std::string& path)
{
    if (const auto& hook = readOnlyHook(); hook && hook(path)) {
        std::error_code error;
        // Only an existing regular file is refused here, so a new file can still be created while
        // the hook answers true.
        if (std::filesystem::is_regular_file(fsPath(path), error)) failFile(path, "is read-only");
    }
    native::checkWritableBySystem(path);
}

std::string replaceProblem(const std::string& path)
{
    const auto target = fsPath(path);
    std::error_code error;
    const auto status = std::filesystem::status(target, error);
    if (status.type() == std::filesystem::file_type::not_found) return "is missing";
    // A status that could not be determined also ends here, since its type is then not that of a
    // regular file.
    if (!std::filesystem::is_regular_file(status)) return "is not a regular file";
    try {
        checkWritable(path);
    } catch (const FileError&) {
        return "is read-only";
    }
    const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // The trial name has the same form as a real temporary, so a file left under it would be
    // recognised by removeLeftoverTemporaries.
    if (!native::takesNewFiles(folder, temporaryPath(folder, target)))
        return "its folder does not allow new files, and each file is replaced through a new one beside it";
    return "";
}

void replaceFileContent(const std::string& path, std::string_view bytes, FileAccess access)
{
    // Called before any check, so the observer also hears of replacements that then fail.
    if (const auto& observer = replaceObserver()) observer(path);
    const auto target = fsPath(path);
    std::error_code error;
    if (std::filesystem::is_directory(target, error)) failFile(path, "is a folder");
    // Someone who made the file read-only meant it not to change, even where the folder lets it be replaced.
    checkWritable(path);
    // A bare name such as a.txt has no parent path; its folder is the current one.
    const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    removeLeftoverTemporariesOnce(utf8Path(folder));
    const auto temporary = temporaryPath(folder, target);
    const bool target_exists = std::filesystem::exists(target, error);
    native::replaceThroughTemporary(path, target, temporary, bytes, access, target_exists);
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
        // This process's own files are skipped because another thread may be writing one right
        // now, and those of a running process because they may still be in use. If a dead owner's
        // id has been reused, its file stays for a later clean-up.
        if (owner == 0 || owner == currentProcessId() || native::processRuns(owner)) continue;
        std::error_code ignored;
        // Only files that this call itself deleted are counted; one that is already gone or cannot
        // be removed is passed over silently.
        if (entry.is_regular_file(ignored) && std::filesystem::remove(entry.path(), ignored)) ++removed;
    }
    return removed;
}

void removeLeftoverTemporariesOnce(const std::string& folder)
{
    // The first write into a folder pays for one listing of it.
    static std::mutex mutex;
    // Kept for the life of the process, so leftovers that appear after a folder's first listing
    // are not looked for again by this function.
    static std::set<std::filesystem::path> done;
    std::error_code error;
    const auto path = fsPath(folder.empty() ? "." : folder);
    // With /srv as the current folder, data and /srv/data become one entry. Links are not
    // resolved, so another spelling through a link costs one more listing.
    const auto absolute = std::filesystem::absolute(path, error);
    {
        // The lock covers only the insertion, not the slow listing. A second thread may therefore
        // go on to write while the first still lists, which works because files with this
        // process's id are skipped.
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
    // The result of create_directories is not used, as it is false for a folder that already
    // exists; the error code and the folder test decide instead.
    if (error || !std::filesystem::is_directory(path, error))
        failFile(folder, "cannot be created (" + (error ? error.message() : std::string("not a folder")) + ")");
    // Runs for a folder that existed before as well, but is given only the last folder of the
    // path, not parents created on the way.
    native::restrictToOwner(folder, path);
}

} // namespace platform

// An empty function removes the seam, since each reader tests the stored one before calling it;
// the same holds for the two setters below.
void core_seams::setWriteHook(WriteHook hook)
{
    platform::writeHook() = std::move(hook);
}

void core_seams::setReadOnlyHook(ReadOnlyHook hook)
{
    platform::readOnlyHook() = std::move(hook);
}

void core_seams::setReplaceObserver(ReplaceObserver observer)
{
    platform::replaceObserver() = std::move(observer);
}
