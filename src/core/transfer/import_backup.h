// import_backup.h: the backup that an import can take of every product file it changes, and putting it back.
#pragma once

#include "installer_utils.h"
#include "platform_files.h"

#include <string>
#include <string_view>
#include <vector>

namespace import_backup {

// A backup that cannot be taken, or a backup folder that is missing or damaged. Its message names the file and the
// reason.
struct BackupError : platform::FileError
{
    using platform::FileError::FileError;
};

// The manifest in the backup folder, and the folder beside it that holds what the import wrote.
constexpr const char* MANIFEST_FILENAME = "tarvik-backup.xml";
constexpr const char* IMPORTED_FOLDERNAME = "tarvik-backup-imported";

// Whether folder can take a new backup: it does not exist yet, or it is an empty folder.
bool isFreeFolder(const std::string& folder);

// A backup being taken. Each file's original bytes go to <folder>/<path relative to the root>, the bytes the import
// writes to <folder>/tarvik-backup-imported/<same path>, and the manifest lists root folder, version, time and each
// file's relative path. Everything is flushed before the import replaces the product file.
class Backup
{
  public:
    // Creates the folder (and its missing parents) and writes a manifest without files. Throws BackupError when the
    // folder is not free or cannot be written. `root` is the import's root folder as it prefixes the relative paths.
    Backup(std::string folder, const std::string& root, std::string version);

    // Saves one product file before the import replaces it. Throws BackupError, and then the file must not be
    // replaced: a file outside the root folder, or a copy or the manifest that cannot be written.
    void add(const std::string& path, std::string_view original, std::string_view imported);

    const std::string& folder() const { return m_folder; }

  private:
    void writeManifest() const;

    std::string m_folder;
    std::string m_root; // absolute
    std::string m_version;
    std::string m_time;
    std::vector<std::string> m_files; // relative to the root, with "/"
};

// One backed-up file as it stands now.
enum class FileState {
    Imported,    // holds what the import wrote: restoring puts the original back
    Original,    // holds the original already (restored before, or the import never replaced it)
    ChangedSince // holds something else, or is gone: changed since the import
};

struct BackedUpFile
{
    std::string relative; // as the manifest lists it
    std::string path;     // root folder joined with it
    std::string original;
    std::string current; // "" when the file is gone
    FileState state = FileState::ChangedSince;
};

struct BackupContent
{
    std::string root;
    std::string version;
    std::string time;
    std::vector<BackedUpFile> files; // in the manifest's order
};

// Reads a backup and compares each file with the installation; writes nothing. Throws BackupError, naming the
// folder or file, when the folder or its manifest is missing or damaged: a manifest that is not the program's, a
// path that leaves the root or the backup folder, a copy that is missing.
BackupContent readBackup(const std::string& folder);

// Puts the original bytes back, atomically, through the same file layer as import. Throws platform::FileError.
void restoreFile(const BackedUpFile& file);

} // namespace import_backup
