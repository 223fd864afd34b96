// application.cpp: the application folder, its files and its catalogue.
#include "application.h"

#include "installer_utils.h"
#include "platform.h"

#include <filesystem>

namespace application {

// Ties a folder to the files in it and to the catalogue read from them. The constructor fixes the
// folder as a normalised path, load then fills the catalogue, and the other methods build their
// paths from that folder. Both ways of reading a text go through readLogged, which writes a failed
// read to the log and still returns.
Application::Application(const std::string& folder, app_data::Catalogue catalogue) : m_catalogue(std::move(catalogue))
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(platform::fsPath(folder), error);
    if (error) absolute = platform::fsPath(folder);
    absolute = absolute.lexically_normal();
    // Normalising "/opt/app/" keeps the last separator and so an empty file name; taking the
    // parent gives "/opt/app". A bare root such as "/" is left alone.
    if (!absolute.has_filename() && absolute.has_parent_path() && absolute != absolute.root_path())
        absolute = absolute.parent_path();
    m_folder = platform::utf8Path(absolute);
}

Application Application::load(const std::string& folder, const std::string& configuration)
{
    Application app(folder);
    app.m_configuration = configuration;
    app.m_catalogue = app_data::initializeData(app.path(app_data::APP_DATA_FILENAME), app.configPath());
    return app;
}

std::string Application::path(std::string_view name) const
{
    return platform::utf8Path(platform::fsPath(m_folder) / platform::fsPath(std::string(name)));
}

void Application::log(const std::string& text, bool log_time) const
{
    installer_utils::log(logPath(), text, log_time);
}

std::string Application::getStringFromFile(const std::string& filepath, bool* ok) const
{
    return readLogged(filepath, filepath, ok);
}

std::string Application::readAppFile(std::string_view name, bool* ok) const
{
    return readLogged(path(name), std::string(name), ok);
}

std::string Application::readLogged(const std::string& filepath, const std::string& shown, bool* ok) const
{
    std::string text;
    const bool read = static_cast<bool>(installer_utils::readTextFile(filepath, text));
    if (!read) log(installer_utils::unreadableFileWarning(shown));
    // Callers that pass no flag see a failed read just as the returned text and the log entry.
    if (ok) *ok = read;
    return text;
}

std::string shownName(const std::string& path)
{
    return platform::utf8Path(platform::fsPath(path).filename());
}

} // namespace application
