// platform_paths.h: the one home of path rules: a product file's path under an installation's root folder, the
// canonical spelling and identity of a path (case folded on Windows), and the system's folder for temporary files.
#pragma once

#include <string>

namespace platform {

// The path of a product file: the installation's root folder followed by the file's path as the catalogue gives it
// (which begins with a separator), joined as written.
std::string productFilePath(const std::string& root, const std::string& relative);

// The path made absolute, without "." and "..", and with links resolved as far as it exists; spelled otherwise as
// given (letter case kept). "" stands for the current folder.
std::string canonicalPath(const std::string& path);

// A path that is the same however it is spelled: canonicalPath with the system's separators, without trailing
// separators, and on Windows in lower case (its file names ignore case: C:\Tarvik and c:\TARVIK are one folder).
std::string pathIdentity(const std::string& path);

// The folder of the system for temporary files (TMPDIR elsewhere, TEMP or TMP on Windows). Throws FileError when the
// system names none.
std::string temporaryFolder();

} // namespace platform
