// import_backup.h: the backup that an import can take of every product file it changes, and putting it back.
#pragma once

#include "installer_utils.h"
#include "platform_files.h"

#include <cstddef>
#include <optional>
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

// Where the wizard keeps the backups of its imports (in the application folder), and how many it keeps.
constexpr const char* WIZARD_BACKUPS_FOLDERNAME = "backups";
constexpr std::size_t WIZARD_BACKUPS_KEPT = 10;

// Creates a new, empty folder for a backup under parent, named after the local date and time
// ("2026-12-14_23-30-05", with "-2", "-3", ... when another import took that name in the same second), and parent
// itself when missing; both are the user's alone where the system has permission bits. Returns its path. Throws
// BackupError when it cannot be created.
std::string newBackupFolder(const std::string& parent);

// Removes the oldest backups under parent (the folders that hold a manifest, oldest by name first) until `keep` are
// left; anything else under parent stays. Returns the folders removed. A folder that cannot be removed stays.
std::vector<std::string> pruneBackups(const std::string& parent, std::size_t keep);

// A backup being taken. Each file's original bytes go to <folder>/<path relative to the root>, the bytes the import
// writes to <folder>/tarvik-backup-imported/<same path>, and the manifest lists root folder, version, time and each
// file's relative path. Everything is flushed before the import replaces the product file.
class Backup
{
  public:
    // Creates the folder (and its missing parents) and writes a manifest without files. Throws BackupError when the
    // folder is not free or cannot be written. `root` is the import's root folder as it prefixes the relative paths.
    Backup(std::string folder, const std::string& root, std::string version);

    // Takes back what the backup made, for an import that changed nothing after all: the folders it created, or,
    // where the folder was there already (empty), everything in it, so that the same folder can be given again.
    void discard() noexcept;

    // Saves one product file before the import replaces it. Throws BackupError, and then the file must not be
    // replaced: a file outside the root folder, or a copy or the manifest that cannot be written.
    void add(const std::string& path, std::string_view original, std::string_view imported);

    const std::string& folder() const { return m_folder; }
    // The files saved so far, relative to the root folder with "/", as the manifest lists them.
    const std::vector<std::string>& files() const { return m_files; }

  private:
    void writeManifest() const;

    std::string m_folder;
    std::string m_created; // the outermost folder that it created, "" when the folder was there
    std::string m_root;    // absolute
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
    bool exists = false; // the file is there (current holds it)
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
// With root, the files are taken below that folder instead of the root folder that the manifest names (an
// installation that was moved or renamed since).
BackupContent readBackup(const std::string& folder, const std::optional<std::string>& root = std::nullopt);

// Where the files that forced restores overwrite are kept: <folder>/overwritten/<n>/<relative path>, one number n for
// each restore that kept any (1, 2, ...), so that no restore replaces what an earlier one kept.
constexpr const char* OVERWRITTEN_FOLDERNAME = "overwritten";
// Claims the next free number below <folder>/overwritten (creating it, the user's alone) and returns that folder.
// Throws BackupError.
std::string newOverwrittenFolder(const std::string& folder);
// Keeps the file's current bytes in kept_folder (newOverwrittenFolder) at its relative path, flushed, and returns
// that path. Throws BackupError.
std::string keepOverwritten(const std::string& kept_folder, const BackedUpFile& file);

// Puts the original bytes back, atomically, through the same file layer as import. Throws platform::FileError.
void restoreFile(const BackedUpFile& file);

} // namespace import_backup
