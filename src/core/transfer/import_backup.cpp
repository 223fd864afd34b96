// import_backup.cpp: the backup folder of an import (copies and manifest) and restoring from it.
#include "import_backup.h"

#include "detail/xml_util.h"
#include "line_ends.h"
#include "platform.h"
#include "platform_files.h"
#include "platform_paths.h"
#include "text_util.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <set>

namespace import_backup {
namespace {

namespace fs = std::filesystem;

constexpr const char* MANIFEST_ROOT = "tarvik-backup";

// Only the pointer type changes: the bytes reach libxml2 as they stand, so s has to be UTF-8
// already.
const xmlChar* xml(const char* s)
{
    return reinterpret_cast<const xmlChar*>(s);
}

// The four-iterator std::equal also compares lengths, so a mere prefix never matches. Case is
// folded because a file system that ignores case would put both spellings in the same place.
bool sameName(const std::string& a, const char* b)
{
    return std::equal(a.begin(), a.end(), b, b + std::char_traits<char>::length(b), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// A path that stays inside the folder it is relative to: no root, no "." or ".." step, and none of the backup's own
// names at its start. Manifest entries come from a file anyone could have edited; they must not lead elsewhere.
bool staysInside(const fs::path& relative)
{
    // Root name and root directory are tested apart because on Windows "C:x" has only the first
    // and "\x" only the second. Refusing the empty path also keeps *relative.begin() below valid.
    if (relative.empty() || relative.has_root_name() || relative.has_root_directory()) return false;
    for (const fs::path& part : relative) {
        // An empty part comes from a trailing separator, as in "a/b/", which names a folder and
        // not a file.
        if (part.empty() || part == "." || part == "..") return false;
    }
    // Only the first step can collide, since the manifest and the folder of imported copies sit
    // directly in the backup folder; the same names deeper down are ordinary product paths.
    const std::string first = platform::utf8Path(*relative.begin());
    return !sameName(first, MANIFEST_FILENAME) && !sameName(first, IMPORTED_FOLDERNAME);
}

std::string localTimeText()
{
    const std::tm local = platform::localTime(std::time(nullptr));
    char buffer[32];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buffer, length);
}

// Writes a copy into the backup, owner-only like every folder it creates there below `base`: the copies hold what the
// product's files hold, passwords included. Flushed before it returns.
void writeCopy(const fs::path& base, const fs::path& relative, std::string_view bytes)
{
    // For "a/b/c.xml" this creates base/a, then base/a/b, then writes the file. The base itself is
    // expected to exist, and relative must have passed staysInside, or the copy could land outside
    // it.
    try {
        fs::path folder = base;
        for (const fs::path& part : relative.parent_path()) {
            folder /= part;
            platform::createOwnerOnlyFolder(platform::utf8Path(folder));
        }
        platform::replaceFileContent(platform::utf8Path(base / relative), bytes, platform::FileAccess::OwnerOnly);
    } catch (const platform::FileError& failure) {
        throw BackupError(failure.what());
    }
}

// Only the user may enter the folder (where the system has permission bits).
void keepToOwner(const fs::path& folder)
{
    // The error is dropped on purpose: failing to narrow the permissions does not stop the caller.
    std::error_code error;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
}

// Used only while readBackup and its helpers are reading, before anything is written, which is
// what makes "nothing was restored" true.
[[noreturn]] void damaged(const std::string& what, const std::string& reason)
{
    throw BackupError(what + ": " + reason + "; the backup is damaged, nothing was restored");
}

// A copy is read only through folders and files of the backup's own: a link on the way could lead anywhere.
void refuseLinks(const fs::path& base, const fs::path& relative)
{
    // Each prefix is tested in turn: for "a/b.xml" first base/a, then base/a/b.xml. The base
    // itself is not tested, so the user may reach the backup folder through a link.
    fs::path path = base;
    for (const fs::path& part : relative) {
        path /= part;
        if (platform::isLink(platform::utf8Path(path)))
            damaged(platform::utf8Path(path), "a symbolic link or junction, which a backup never holds");
    }
}

} // namespace

bool isFreeFolder(const std::string& folder)
{
    std::error_code error;
    const fs::path path = platform::fsPath(folder);
    // symlink_status does not follow a link, so a dangling one is not taken for a free name. The
    // type is looked at before error, because a missing path may set the error code as well.
    const fs::file_status status = fs::symlink_status(path, error);
    if (status.type() == fs::file_type::not_found) return true;
    if (error || !fs::is_directory(path, error)) return false;
    // A directory_iterator that fails to open also equals the end iterator; only the error code,
    // tested afterwards, tells an unreadable folder from an empty one.
    return fs::directory_iterator(path, error) == fs::directory_iterator() && !error;
}

// The order matters: the folder is checked, the missing levels are recorded while they are still
// missing, then the folder is created and a manifest without files written. The time is taken once
// here, so later rewrites of the manifest keep it.
Backup::Backup(std::string folder, const std::string& root, std::string version)
    : m_folder(std::move(folder)), m_version(std::move(version)), m_time(localTimeText())
{
    if (!isFreeFolder(m_folder))
        throw BackupError(m_folder + ": not an empty folder; a backup goes into a new or empty folder");
    // The folders that the backup creates, so that discard() can take them back. Not normalised: a ".." after a link
    // leads where the system takes it.
    std::error_code error;
    // Walks upwards until something exists, leaving the topmost missing folder in m_created. If
    // only /a exists and the backup goes to /a/b/c, it ends as /a/b. If the backup folder itself
    // exists, m_created stays empty.
    fs::path missing = fs::absolute(platform::fsPath(m_folder), error);
    // A trailing separator leaves an empty filename; dropping it keeps "b/" and "b" from counting
    // as two levels.
    if (missing.filename().empty()) missing = missing.parent_path();
    while (!error && !missing.empty()) {
        std::error_code absent;
        if (fs::symlink_status(missing, absent).type() != fs::file_type::not_found) break;
        m_created = platform::utf8Path(missing);
        // The parent of a root is the root itself, so without this the loop would not end.
        if (missing == missing.parent_path()) break;
        missing = missing.parent_path();
    }
    try {
        platform::createOwnerOnlyFolder(m_folder);
    } catch (const platform::FileError& failure) {
        throw BackupError(failure.what());
    }
    // add() works out relative paths by text alone, so the root and each file's path must both be
    // in canonical form to share a prefix.
    m_root = platform::canonicalPath(root);
    writeManifest();
}

// Being noexcept, it reports no failure: what cannot be removed stays behind. A folder that
// existed before the backup is emptied but kept.
void Backup::discard() noexcept
{
    std::error_code error;
    if (!m_created.empty()) {
        fs::remove_all(platform::fsPath(m_created), error);
        return;
    }
    // The folder was there and empty: what is in it now is the backup's own.
    const fs::path folder = platform::fsPath(m_folder);
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code ignored;
        fs::remove_all(entry->path(), ignored);
    }
}

// Both copies are written before the manifest lists the file, so a listed file has its copies. Add
// each file once, because readBackup rejects a manifest that names a path twice.
void Backup::add(const std::string& path, std::string_view original, std::string_view imported)
{
    // With root /srv/app, /srv/app/web/x.config gives web/x.config, while /srv/other/x gives
    // ../other/x, which staysInside refuses. Paths on different drives give an empty path, refused
    // too.
    const fs::path relative =
        platform::fsPath(platform::canonicalPath(path)).lexically_relative(platform::fsPath(m_root));
    if (!staysInside(relative))
        throw BackupError(path + ": not below the root folder " + m_root + ", so it cannot be backed up");
    // The generic form uses "/" on every system; readEntry turns it back into the system's own
    // separators.
    const std::string listed = platform::utf8Path(relative.generic_u8string());
    if (!text_util::isXmlText(listed)) throw BackupError(path + ": its name cannot be listed in the backup");
    const fs::path folder = platform::fsPath(m_folder);
    writeCopy(folder, relative, original);
    writeCopy(folder, IMPORTED_FOLDERNAME / relative, imported);
    m_files.push_back(listed);
    writeManifest();
}

// Builds the whole document anew from m_files each time, so the file on disk matches the list
// after every add().
void Backup::writeManifest() const
{
    const xml_util::XmlPtr<xmlDoc> doc(xmlNewDoc(xml("1.0")));
    xmlNode* root = xmlNewDocNode(doc.get(), nullptr, xml(MANIFEST_ROOT), nullptr);
    xmlDocSetRootElement(doc.get(), root); // the document owns it now
    xmlNewProp(root, xml("root"), xml(m_root.c_str()));
    xmlNewProp(root, xml("version"), xml(m_version.c_str()));
    xmlNewProp(root, xml("time"), xml(m_time.c_str()));
    // xmlNewProp takes the raw value and the serialiser escapes it, so a path containing "&" needs
    // no treatment here.
    for (const std::string& file : m_files)
        xmlNewProp(xmlNewChild(root, nullptr, xml("file"), nullptr), xml("path"), xml(file.c_str()));
    try {
        xml_util::indentTree(root);
        platform::replaceFileContent(platform::utf8Path(platform::fsPath(m_folder) / MANIFEST_FILENAME),
                                     line_ends::toLineEnds(xml_util::serialise(doc.get())),
                                     platform::FileAccess::OwnerOnly);
    } catch (const platform::FileError& failure) {
        throw BackupError(failure.what());
    }
}

// One entry of the backup as it stands: its copies read (refusing links and missing copies) and the target compared
// with them.
namespace {

// Expects a path that readBackup has already passed through staysInside. Links are refused before
// either copy is opened.
BackedUpFile readEntry(const fs::path& base, const std::string& files_root, const std::string& relative,
                       const fs::path& path)
{
    BackedUpFile file;
    file.relative = relative;
    file.path = platform::utf8Path((platform::fsPath(files_root) / path).make_preferred());
    std::string imported;
    refuseLinks(base, path);
    refuseLinks(base, fs::path(IMPORTED_FOLDERNAME) / path);
    if (!platform::readFileBytes(platform::utf8Path(base / path), file.original))
        damaged(platform::utf8Path(base / path), "the copy of the original is missing");
    if (!platform::readFileBytes(platform::utf8Path(base / IMPORTED_FOLDERNAME / path), imported))
        damaged(platform::utf8Path(base / IMPORTED_FOLDERNAME / path), "the copy of what the import wrote is missing");
    const bool exists = static_cast<bool>(platform::readFileBytes(file.path, file.current));
    file.exists = exists;
    // The original is compared first, so a file whose two copies are equal counts as Original. A
    // target that is missing ends as ChangedSince, with exists false to tell it from an edited
    // one.
    if (exists && file.current == file.original)
        file.state = FileState::Original;
    else if (exists && file.current == imported)
        file.state = FileState::Imported;
    else
        file.state = FileState::ChangedSince;
    return file;
}

} // namespace

// Only reads, and is all or nothing: one bad entry throws and no content is returned, so a restore
// never starts from part of a backup.
BackupContent readBackup(const std::string& folder, const std::optional<std::string>& root_override)
{
    const fs::path base = platform::fsPath(folder);
    std::error_code error;
    if (!fs::is_directory(base, error)) throw BackupError(folder + ": no such backup folder");
    const std::string manifest = platform::utf8Path(base / MANIFEST_FILENAME);
    // Has to come before is_regular_file, which follows links and would accept one that points to
    // a file.
    if (platform::isLink(manifest)) damaged(manifest, "a symbolic link or junction, which a backup never holds");
    if (!fs::is_regular_file(platform::fsPath(manifest), error))
        throw BackupError(folder + ": holds no backup of an import (" + MANIFEST_FILENAME + " is missing)");
    xml_util::XmlPtr<xmlDoc> doc;
    try {
        doc = xml_util::parseXmlFile(manifest);
    } catch (const platform::FileError& failure) {
        damaged(failure.what(), "not readable");
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    bool has_root = false;
    BackupContent content;
    content.root = xml_util::attribute(root, "root", &has_root);
    content.version = xml_util::attribute(root, "version");
    content.time = xml_util::attribute(root, "time");
    if (!xml_util::hasName(root, MANIFEST_ROOT)) damaged(manifest, "not the manifest of a backup");
    // A relative root would depend on the process's current folder and could send the restore
    // elsewhere.
    if (!has_root || !platform::fsPath(content.root).is_absolute()) damaged(manifest, "no absolute root folder");
    // The override moves only the targets; content.root still reports the folder named in the
    // manifest.
    const std::string files_root = root_override ? *root_override : content.root;

    std::set<std::string> listed;
    for (const xmlNode* entry : xml_util::childElements(root)) {
        bool has_path = false;
        const std::string relative = xml_util::attribute(entry, "path", &has_path);
        const fs::path path = platform::fsPath(relative);
        if (!xml_util::hasName(entry, "file") || !has_path) damaged(manifest, "an entry that is not a file");
        if (!staysInside(path)) damaged(manifest, "the path \"" + relative + "\" leads outside the root folder");
        // Normalising makes "a//b" and "a/b" the same entry. "." and ".." are already refused, so
        // it cannot change which file is meant.
        if (!listed.insert(platform::utf8Path(path.lexically_normal())).second)
            damaged(manifest, "\"" + relative + "\" is listed twice");
        content.files.push_back(readEntry(base, files_root, relative, path));
    }
    return content;
}

std::string newOverwrittenFolder(const std::string& folder)
{
    const fs::path base = platform::fsPath(folder) / OVERWRITTEN_FOLDERNAME;
    try {
        platform::createOwnerOnlyFolder(platform::utf8Path(base));
    } catch (const platform::FileError& failure) {
        throw BackupError(failure.what());
    }
    std::error_code error;
    for (int number = 1; number < 100000; ++number) {
        const fs::path kept = base / std::to_string(number);
        // create_directory reports an existing folder as not created, so two restores never share one.
        if (fs::create_directory(kept, error)) {
            keepToOwner(kept);
            return platform::utf8Path(kept);
        }
        // An existing folder leaves error clear and the next number is tried; a real failure ends
        // the search at once.
        if (error) throw BackupError(platform::utf8Path(kept) + ": cannot be created (" + error.message() + ")");
    }
    throw BackupError(platform::utf8Path(base) + ": no free number for the files this restore overwrites");
}

// Call this before restoreFile replaces the target. The bytes are those readBackup found there;
// the target is not read again.
std::string keepOverwritten(const std::string& kept_folder, const BackedUpFile& file)
{
    const fs::path relative = platform::fsPath(file.relative);
    writeCopy(platform::fsPath(kept_folder), relative, file.current);
    // In the system's own separators, as the other paths the restore names.
    return platform::utf8Path((platform::fsPath(kept_folder) / relative).make_preferred());
}

// Writes the original whatever file.state says, so the caller decides which files to restore. A
// platform::FileError passes through here unconverted, unlike in writeCopy.
void restoreFile(const BackedUpFile& file)
{
    platform::replaceFileContent(file.path, file.original);
}

std::string newBackupFolder(const std::string& parent)
{
    const fs::path base = platform::fsPath(parent);
    std::error_code error;
    // Only a parent created here is narrowed to the owner; an existing one keeps its permissions.
    if (!fs::is_directory(base, error)) {
        fs::create_directories(base, error);
        if (error) throw BackupError(parent + ": the backup folder cannot be created (" + error.message() + ")");
        keepToOwner(base);
    }
    const std::tm local = platform::localTime(std::time(nullptr));
    char stamp[32];
    // strftime fills stamp while the arguments are evaluated, before the string copies from it.
    // Year first makes names sort by time, and Windows allows no colons in file names.
    const std::string name(stamp, std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local));
    for (int number = 1; number < 1000; ++number) {
        // The first try is the bare stamp, then "-2", "-3" and so on. The folder returned exists
        // and is empty, which the Backup constructor accepts.
        const fs::path folder = base / platform::fsPath(number == 1 ? name : name + "-" + std::to_string(number));
        // create_directory reports an existing folder as not created, so two imports never share one.
        if (fs::create_directory(folder, error)) {
            keepToOwner(folder);
            return platform::utf8Path(folder);
        }
        if (error)
            throw BackupError(platform::utf8Path(folder) + ": the backup folder cannot be created (" + error.message() +
                              ")");
    }
    throw BackupError(parent + ": no free name for a backup folder of " + name);
}

std::vector<std::string> pruneBackups(const std::string& parent, std::size_t keep)
{
    std::vector<fs::path> backups;
    std::error_code error;
    for (fs::directory_iterator entry(platform::fsPath(parent), error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code kind;
        // is_directory follows links, hence the separate symlink test. Folders without a manifest
        // are never deleted.
        if (entry->is_directory(kind) && !entry->is_symlink(kind) &&
            fs::is_regular_file(entry->path() / MANIFEST_FILENAME, kind))
            backups.push_back(entry->path());
    }
    // Sorting by path puts earlier time stamps first, so the oldest are removed first.
    std::sort(backups.begin(), backups.end());
    std::vector<std::string> removed;
    // With 5 backups and keep 3, indexes 0 and 1 go. Adding keep to i avoids size() - keep, which
    // would wrap round when there are fewer backups than keep.
    for (std::size_t i = 0; i + keep < backups.size(); ++i) {
        std::error_code failure;
        fs::remove_all(backups[i], failure);
        // A backup that could not be fully removed is left out of the result, and the loop goes on
        // with the next.
        if (!failure) removed.push_back(platform::utf8Path(backups[i]));
    }
    return removed;
}

} // namespace import_backup
