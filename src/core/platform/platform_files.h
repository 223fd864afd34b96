// platform_files.h: reading and writing whole files with the system's own calls, so that a failed write never
// leaves a half-written file behind.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// The one failure type for files the program cannot parse or write. Its message names the file and the reason.
struct FileError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Reads the whole file as bytes; false on failure (missing, a folder, no permission).
bool readFileBytes(const std::string& path, std::string& bytes);

// Writes bytes to path without ever leaving a half-written file: a temporary file in the same folder is written,
// flushed and then moved over the target, keeping the target's permissions. Falls back to writing in place when the
// folder does not allow new files but the target is writable. An existing target that the user may not write
// (checkWritable) is refused before anything is written. Throws platform::FileError.
void replaceFileContent(const std::string& path, std::string_view bytes);

// Throws platform::FileError "<path>: is read-only" when path exists and the user may not write that file
// itself, whatever the folder allows: on Windows the read-only attribute or no write access to the file, elsewhere
// no write permission on the file (root may write any file, as the system lets it). A missing file passes.
void checkWritable(const std::string& path);

// Creates path only if it does not exist yet and writes bytes to it. Returns false when the file exists already;
// throws platform::FileError for any other failure.
bool createNewFile(const std::string& path, std::string_view bytes);

// Appends bytes to path, creating it when missing. Throws platform::FileError.
void appendToFile(const std::string& path, std::string_view bytes);

namespace testing {
// A seam for tests: when set, every low-level write of file content goes through it and may fail by returning
// fewer bytes than asked (as a full disk does). Reset with nullptr.
using WriteHook = std::function<std::size_t(std::size_t requested)>;
void setWriteHook(WriteHook hook);
// A seam for tests that run as root, whom no file refuses: when set, checkWritable also refuses every existing path
// for which it returns true, as if the user might not write it. Reset with nullptr.
using ReadOnlyHook = std::function<bool(const std::string& path)>;
void setReadOnlyHook(ReadOnlyHook hook);
} // namespace testing

} // namespace platform
