// import_commit.cpp: the checks before an import's first write, its backup, its replaces and their undoing.
#include "import_commit.h"

#include "import_backup.h"
#include "platform_files.h"
#include "platform_interrupt.h"
#include "text_util.h"

#include <algorithm>
#include <exception>

namespace import_commit {
namespace {

// A failure's message without the path that it begins with ("<path>: <reason>").
std::string reasonOf(const std::string& message, const std::string& path)
{
    // The prefix counts only at position 0: for path "a/b.xml", "a/b.xml: access denied" becomes
    // "access denied", while a message that merely mentions the path further on is returned whole.
    // Callers print the path themselves, so leaving it in would show it twice.
    const std::string prefix = path + ": ";
    return message.rfind(prefix, 0) == 0 ? message.substr(prefix.size()) : message;
}

std::string problemLines(const std::vector<FileProblem>& problems)
{
    // A single problem stays on the caller's line; two or more get a count and then one indented
    // line each.
    if (problems.size() == 1) return problems.front().path + ": " + problems.front().reason;
    std::string lines = std::to_string(problems.size()) + " problems were found before the first write:";
    for (const FileProblem& problem : problems)
        lines += "\n  " + problem.path + ": " + problem.reason;
    return lines;
}

// Copies every file into the backup, flushed, before any of them is replaced; on any failure, or a stop asked for,
// what the backup made is taken back.
import_backup::Backup takeBackup(const std::vector<PlannedFile>& files, const BackupTarget& target)
{
    // Constructed outside the try: when this throws there is no Backup object yet to discard.
    import_backup::Backup backup(target.folder, target.root, target.version);
    try {
        for (const PlannedFile& file : files) {
            // With no replaced files the text is the "nothing was changed" one, which holds here
            // because copying into the backup touches no product file.
            platform::checkInterrupt(interruptedText({}, files.size(), ""));
            backup.add(file.path, file.original, file.bytes);
        }
    } catch (...) {
        // Catches everything, a stop request included, so no half-filled backup stays behind; the
        // original exception then goes on to the caller.
        backup.discard();
        throw;
    }
    return backup;
}

// Puts the first `replaced` files back as they were, the last first. Returns those that could not be, with why.
std::vector<FileProblem> putBack(const std::vector<PlannedFile>& files, std::size_t replaced) noexcept
{
    std::vector<FileProblem> left;
    // The decrement happens in the test: with replaced = 3 the loop visits 2, 1, 0, and with 0 it
    // does not run.
    for (std::size_t i = replaced; i-- > 0;) {
        try {
            platform::replaceFileContent(files[i].path, files[i].original);
        } catch (const std::exception& failure) {
            // A failure is noted rather than thrown, so the remaining files still get their
            // originals back.
            left.push_back({files[i].path, reasonOf(failure.what(), files[i].path)});
        } catch (...) {
            left.push_back({files[i].path, "cannot be put back"});
        }
    }
    // Failures were gathered last file first; reversing lists them in import order.
    std::reverse(left.begin(), left.end());
    return left;
}

} // namespace

void checkTarget(const std::string& path, std::vector<FileProblem>& problems)
{
    std::string problem = platform::replaceProblem(path);
    if (!problem.empty()) problems.push_back({path, std::move(problem)});
}

std::string refusalText(const std::vector<FileProblem>& problems)
{
    return "nothing was changed: " + problemLines(problems);
}

std::string interruptedText(const std::vector<std::string>& replaced, std::size_t planned,
                            const std::string& backup_folder)
{
    if (replaced.empty()) return "import interrupted before any file was written: nothing was changed";
    return "import interrupted after writing " + std::to_string(replaced.size()) + " of " + std::to_string(planned) +
           " files (" + text_util::join(replaced) +
           (backup_folder.empty() ? std::string() : ", backed up in " + backup_folder) + "); the others are unchanged";
}

void write(const std::vector<PlannedFile>& files, const std::optional<BackupTarget>& target, TransferReport& report)
{
    // Leaves before a backup folder is created for an import that changes nothing.
    if (files.empty()) return;
    std::optional<import_backup::Backup> backup;
    // Stands before the try below, so a backup failure leaves with the report untouched and
    // nothing to roll back.
    if (target) backup.emplace(takeBackup(files, *target));
    const std::string backup_folder = backup ? backup->folder() : std::string();
    if (backup) report.backed_up_files = backup->files();
    // Both the number of files finished and the index of the one in progress; it lives outside the
    // try because the handlers need it.
    std::size_t replaced = 0;
    try {
        for (; replaced < files.size(); ++replaced) {
            // Between files: the one written before is whole, the next one is not begun.
            platform::checkInterrupt(interruptedText(report.written_files, files.size(), backup_folder));
            platform::replaceFileContent(files[replaced].path, files[replaced].bytes);
            report.written_files.push_back(files[replaced].path);
        }
    } catch (const platform::Interrupted&) {
        // Once a file has been replaced, the backup must stay, since a stop does not roll back and
        // the backup holds the originals.
        if (replaced == 0 && backup) {
            backup->discard();
            report.backed_up_files.clear();
        }
        throw;
    } catch (const std::exception& failure) {
        // The counter was not advanced for the file that failed, so it still points at it.
        const FileProblem failed{files[replaced].path, reasonOf(failure.what(), files[replaced].path)};
        // Covers indexes 0 to replaced - 1: if the third file fails, replaced is 2 and files 1 and
        // 0 are put back.
        const std::vector<FileProblem> left = putBack(files, replaced);
        if (!left.empty()) {
            // From here the report names only the files still changed, and the backup is kept for
            // them.
            report.written_files.clear();
            for (const FileProblem& kept : left)
                report.written_files.push_back(kept.path);
            std::string message = std::string(failure.what()) + "; putting back the files replaced before failed too:";
            for (const FileProblem& kept : left)
                message += "\n  " + kept.path + ": " + kept.reason;
            throw platform::FileError(message);
        }
        report.written_files.clear();
        if (backup) {
            backup->discard();
            report.backed_up_files.clear();
        }
        throw configuration_transfer::ImportRefused("nothing was changed: " + std::string(failure.what()), {failed},
                                                    true);
    }
}

} // namespace import_commit
