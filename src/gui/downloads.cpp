// downloads.cpp: saving a copy of a text to the user's Downloads folder without overwriting anything.
#include "downloads.h"

#include "installer_utils.h"
#include "line_ends.h"
#include "message_windows.h"
#include "platform.h"
#include "platform_files.h"
#include "popups.h"
#include "wizard_application.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace downloads {

// The closing separator matters: saveNewFile and the log line join folder and name directly, with
// nothing in between.
std::string downloadsFolder()
{
    return platform::homeFolder() + platform::PATH_SEPARATOR + "Downloads" + platform::PATH_SEPARATOR;
}

std::string numberedName(const std::string& filename, int i)
{
    // With "log.txt" the split is 7 - 4 = 3, just before the dot. A name under four characters
    // splits at 0, so "ab" becomes " (1)ab"; without the check the unsigned subtraction would wrap
    // and substr would throw.
    const std::size_t split = filename.size() >= 4 ? filename.size() - 4 : 0;
    return filename.substr(0, split) + " (" + std::to_string(i) + ")" + filename.substr(split);
}

void ensureFolder(const std::string& folder)
{
    std::error_code error;
    const std::filesystem::path path = platform::fsPath(folder);
    if (std::filesystem::is_directory(path, error)) return;
    std::filesystem::create_directories(path, error);
    if (error || !std::filesystem::is_directory(path)) {
        throw std::runtime_error("Could not create the folder " + folder + ": " +
                                 (error ? error.message() : std::string("a file of that name is in the way")));
    }
}

std::string saveNewFile(const std::string& folder, const std::string& filename, const std::string& text)
{
    const std::string bytes = line_ends::toLineEnds(text);
    try {
        // A false result means the name is taken, so the next one is tried. Creating exclusively,
        // rather than testing for existence first, leaves no gap in which another program could
        // take the name.
        if (platform::createNewFile(folder + filename, bytes)) return filename;
        for (int i = 1; i <= MAX_NUMBERED_NAMES; ++i) {
            std::string name = numberedName(filename, i);
            if (platform::createNewFile(folder + name, bytes)) return name;
        }
    } catch (const std::exception& e) {
        throw std::runtime_error("Could not save " + filename + " to " + folder + ": " + e.what());
    }
    // Reached once the plain name and all 9999 numbered ones were refused. It stands outside the
    // try, so its message is not wrapped a second time.
    throw std::runtime_error("Could not save " + filename + " to " + folder + ": " + filename + " and " +
                             numberedName(filename, 1) + " to " + numberedName(filename, MAX_NUMBERED_NAMES) +
                             " exist already. Remove some of them and try again.");
}

} // namespace downloads

void downloadFile(const std::string& filename, const std::string& text)
{
    const std::string folder = downloads::downloadsFolder();
    message_windows::runReportingErrors(QStringLiteral("Download"), [&] {
        downloads::ensureFolder(folder);
        const std::string name = downloads::saveNewFile(folder, filename, text);
        wizard_application::current().log("Successfully saved " + folder + name);
        new SimpleMessagePopup(QStringLiteral("Download complete"),
                               QString::fromStdString("Successfully saved " + name + " to " + folder));
    });
}
