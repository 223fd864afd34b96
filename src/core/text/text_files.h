// text_files.h: whole text files as the program reads and writes them: UTF-8 with "\n" line ends in memory, the
// platform's line ends on disk. installer_utils gives them to the application's modules under their usual names.
#pragma once

#include "platform_files.h"

#include <string>

namespace text_files {

// The whole file as UTF-8 with every line end normalised to "\n" (a byte-order mark stays), read into a buffer that
// the caller reuses (its capacity is kept); says why a read failed (text left empty then).
platform::ReadResult readTextFile(const std::string& filepath, std::string& text);

// Writes text as UTF-8 with the platform's line ends, replacing the target atomically (with access, as
// platform::replaceFileContent takes it). Throws platform::FileError.
void writeTextFile(const std::string& filepath, const std::string& text,
                   platform::FileAccess access = platform::FileAccess::Kept);

} // namespace text_files
