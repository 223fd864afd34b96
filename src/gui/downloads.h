// downloads.h: saving a copy of a text to the user's Downloads folder without overwriting anything.
#pragma once

#include <string>

namespace downloads {

// How many numbered names are tried after the plain one before giving up.
inline constexpr int MAX_NUMBERED_NAMES = 9999;

// The home folder, the platform's separator, "Downloads" and a closing separator.
std::string downloadsFolder();

// "log.txt", 2 -> "log (2).txt": the name without its last four characters, " (i)", then the last four.
std::string numberedName(const std::string& filename, int i);

// Creates folder (and its missing parents) when it does not exist: a user may never have had a Downloads folder.
// Throws std::runtime_error naming the folder when it cannot be created.
void ensureFolder(const std::string& folder);

// Creates folder + filename, or else the first free numbered name, exclusively, and writes text there with the
// platform's line ends. Returns the name used. Throws std::runtime_error naming the folder when a file cannot be
// created for another reason than an existing one, and when every numbered name is taken.
std::string saveNewFile(const std::string& folder, const std::string& filename, const std::string& text);

} // namespace downloads

// Saves text as filename in the Downloads folder (created when missing), logs "Successfully saved <folder><name>" and
// shows "Download complete"; a failure shows an "Error" window naming the folder.
void downloadFile(const std::string& filename, const std::string& text);
