// owner_only.h: whether a file or folder is its owner's alone, as the program makes the copies that may hold secrets:
// on Linux mode 0700 (folder) or 0600 (file); on Windows an access list of the user, Administrators and SYSTEM only,
// protected from inheriting where `protected_list` is asked for.
#pragma once

#include <filesystem>
#include <string>

// Whether the tests run under Wine, which keeps no access lists of its own: it derives them from the Unix mode bits
// (owner, SYSTEM, and Everyone where others may read), and a folder's list that the program sets does not change
// that mode.
bool underWine();

// "" when path is owner-only; otherwise what is wrong, for the failure message. On Windows the list must grant the
// user and no account but Administrators and SYSTEM.
std::string ownerOnlyProblem(const std::filesystem::path& path, bool protected_list = false);
