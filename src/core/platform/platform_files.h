// platform_files.h: reading and writing whole files with the system's own calls, so that a failed write never
// leaves a half-written file behind.
#pragma once

#include "platform_error.h"

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// The one failure type for files the program cannot parse or write. Its message names the file and the reason.
struct FileError : platform::Error
{
    using platform::Error::Error;
};

// How a whole-file read ended.
enum class ReadStatus {
    Read,
    Missing,
    Folder,       // a folder, not a file
    NotRegular,   // a device, a pipe or the like
    NoPermission, // or the system refused to open it for another reason
    NotUtf8,      // text reads only: bytes that are not UTF-8
    Failed,       // reading stopped part-way
};

// The outcome of a whole-file read: true when the file was read, else why not. Every reader of whole files answers
// with it.
struct ReadResult
{
    ReadStatus status = ReadStatus::Read;
    std::size_t bad_offset = 0; // NotUtf8: the offset of the first byte that is not UTF-8

    explicit operator bool() const { return status == ReadStatus::Read; }
    // Why, in the words of the checks: "missing", "a folder, not a file", "not a regular file", "no permission to read
    // it", "not UTF-8 (the first bad byte is at offset <n>)", "cannot be read"; "" for a file that was read.
    std::string reason() const;
};

// Reads the whole file as bytes (bytes left empty on failure).
ReadResult readFileBytes(const std::string& path, std::string& bytes);

// Every temporary file of replaceFileContent is named TEMPORARY_PREFIX, the target's name, ".", the writing
// process's id, "." and 12 hexadecimal digits, in the target's folder; nothing else of the program's or the product's
// begins so.
inline constexpr const char* TEMPORARY_PREFIX = ".tarvik-tmp-";

// Who may read a file that replaceFileContent writes.
enum class FileAccess {
    Kept,     // an existing target keeps its permissions; a new file gets those that new files get in its folder
    OwnerOnly // the creating user alone (Windows: the user, Administrators and SYSTEM), for copies that hold secrets;
              // an existing target is made so too
};

// Writes bytes to path without ever leaving a half-written file: a temporary file in the same folder is created
// owner-only, written, flushed, given the target's permissions (Linux mode and owner; on Windows ReplaceFileW keeps
// the target's security descriptor) and only then moved over the target. Falls back to writing in place when the
// folder does not allow new files but the target is writable. An existing target that the user may not write
// (checkWritable) is refused before anything is written. Before its first write into a folder, it removes the
// temporary files that a process of ours which no longer runs left there (killed while writing). Throws
// platform::FileError.
void replaceFileContent(const std::string& path, std::string_view bytes, FileAccess access = FileAccess::Kept);

// Whether a file name is one of replaceFileContent's temporary files.
bool isTemporaryName(const std::string& filename);

// Removes from folder the temporary files of replaceFileContent whose process no longer runs; returns how many.
std::size_t removeLeftoverTemporaries(const std::string& folder);
// The same, once per folder and run: replaceFileContent calls it before its first write into a folder, import for
// the folder of every file it looks at, written or not.
void removeLeftoverTemporariesOnce(const std::string& folder);

// Creates folder, and its missing parents, and makes folder itself the creating user's alone (Linux 0700; Windows a
// protected access list for the user, Administrators and SYSTEM, inherited by what is created inside). An existing
// folder is made so too. Throws platform::FileError.
void createOwnerOnlyFolder(const std::string& folder);

// Throws platform::FileError "<path>: is read-only" when path exists and the user may not write that file
// itself, whatever the folder allows: on Windows the read-only attribute or no write access to the file, elsewhere
// a mode without any write bit (which holds for root too, whom the system would let write it) or no write
// permission for the user. A missing file passes.
void checkWritable(const std::string& path);

// Why replaceFileContent could not put new bytes in place of the existing file at path through a temporary file
// beside it, found without writing anything; "" when it can. The reasons: "is missing", "is not a regular file",
// "is read-only" (checkWritable), "its folder does not allow new files, and each file is replaced through a new
// one beside it".
std::string replaceProblem(const std::string& path);

// Creates path only if it does not exist yet and writes bytes to it. Returns false when the file exists already;
// throws platform::FileError for any other failure.
bool createNewFile(const std::string& path, std::string_view bytes);

// Appends bytes to path, creating it when missing. Throws platform::FileError.
void appendToFile(const std::string& path, std::string_view bytes);

// Why the file at path is not its owner's alone, in words about the file ("others may read it", "it belongs to
// another user", "missing", ...); "" when it is a regular file of the current user that no one else may read
// (Linux: owned by the effective user, no permission for group or others; Windows: an access list that allows only
// the user, Administrators and SYSTEM, as createOwnerOnlyFolder and FileAccess::OwnerOnly make it).
std::string ownerOnlyProblem(const std::string& path);

// Whether path itself (not what it leads to) is a symbolic link, or on Windows any reparse point such as a
// junction; false when it does not exist.
bool isLink(const std::string& path);

} // namespace platform
