// application.h: the application folder as the program sees it, made once at start: where configurations.xml,
// log.txt, the script files and the backups live, and the parameter catalogue read from app_data.xml.
#pragma once

#include "app_data.h"

#include <string>
#include <string_view>

namespace application {

class Application
{
  public:
    // The application folder at folder (made absolute), with the given catalogue. Reads nothing.
    explicit Application(const std::string& folder, app_data::Catalogue catalogue = {});

    // The application folder as start-up reads it: app_data.xml and configurations.xml parsed once, the catalogue
    // filled. Throws platform::FileError when either file is missing or malformed. A configuration path other than
    // "" stands for the folder's configurations.xml in every read and write (a copy that a dry run or check reads,
    // so that the folder's own stays as it is).
    static Application load(const std::string& folder, const std::string& configuration = {});

    // The folder, absolute, without a trailing separator.
    [[nodiscard]] const std::string& folder() const { return m_folder; }
    // A file or folder of the application folder, by its name there (one of app_data's *_FILENAME).
    [[nodiscard]] std::string path(std::string_view name) const;
    [[nodiscard]] std::string configPath() const
    {
        return m_configuration.empty() ? path(app_data::CONFIG_FILENAME) : m_configuration;
    }
    [[nodiscard]] std::string logPath() const { return path(app_data::LOG_FILENAME); }

    [[nodiscard]] const app_data::Catalogue& catalogue() const { return m_catalogue; }

    // Appends one entry to log.txt (installer_utils::log).
    void log(const std::string& text, bool log_time = true) const;
    // The text of a file (installer_utils::readTextFile), or "" after logging "WARNING: Filepath: \"<path>\" not
    // found" and setting *ok to false.
    std::string getStringFromFile(const std::string& filepath, bool* ok = nullptr) const;
    // The same for a file of the application folder by its name there (log.txt), which the warning names.
    std::string readAppFile(std::string_view name, bool* ok = nullptr) const;

  private:
    std::string readLogged(const std::string& filepath, const std::string& shown, bool* ok) const;

    std::string m_folder;
    std::string m_configuration; // "" for the folder's own configurations.xml
    app_data::Catalogue m_catalogue;
};

// How messages name a file of the application folder (configurations.xml, the working copy): by its name there.
std::string shownName(const std::string& path);

} // namespace application
