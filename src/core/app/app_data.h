// app_data.h: the application's file names and the parameter catalogue read from app_data.xml.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace app_data {

inline constexpr const char* CONFIG_FILENAME = "configurations.xml";
inline constexpr const char* CONFIG_DATABASES_FILENAME = "configurations_databases.xml";
inline constexpr const char* LOG_FILENAME = "log.txt";
inline constexpr const char* PS_IISAPPS_CREATE_FILENAME = "powershell_scripts/IIS_Apps_create.ps1";
inline constexpr const char* PS_TEMP_OUTPUT_FILENAME = "powershell_scripts/redirect_output.txt";
inline constexpr const char* APP_DATA_FILENAME = "app_data.xml";
inline constexpr const char* ICON_FILENAME = "images/import_export_icon.ico";
inline constexpr const char* ARROW_DOWN_FILENAME = "images/arrow_down.png";
inline constexpr const char* FILE_IMAGE_FILENAME = "images/file_image.png";
inline constexpr const char* IISAPP_ICON_FILENAME = "images/IISApp_icon.png";
inline constexpr const char* LOADING_ANIMATION_FILENAME = "images/loading_animation.gif";

// Where a parameter lives in one product version: the i-th pattern belongs to the i-th relative file path.
struct VersionEntry
{
    std::vector<std::string> relative_filepaths;
    std::vector<std::string> files_regex_patterns;
};

class Parameter
{
  public:
    Parameter(std::string name, std::map<std::string, std::optional<VersionEntry>> data, bool marked_sensitive = false);

    const std::string& getParameterName() const { return parameter_name; }

    // The entry of a version, or nullptr when the parameter is absent in it or the version is unknown.
    const VersionEntry* getVersionEntry(const std::string& version) const;
    std::optional<std::vector<std::string>> getFilepathList(const std::string& version) const;
    std::optional<std::vector<std::string>> getFilesRegexPatternList(const std::string& version) const;
    const std::map<std::string, std::optional<VersionEntry>>& getParameterData() const { return parameter_data; }
    // Whether its values are secrets that the program never shows: its name says so (secret_masking::isSensitiveName)
    // or a parameter element of its name in the catalogue carries sensitive="true".
    bool isSensitive() const;

  private:
    std::string parameter_name;
    std::map<std::string, std::optional<VersionEntry>> parameter_data;
    bool sensitive = false; // marked in the catalogue
};

// The catalogue: the product versions that app_data.xml names, in its order, and the parameters of
// configurations.xml with their entry in each version. Read once at start-up and never refreshed while the program
// runs.
struct Catalogue
{
    std::vector<std::string> versions_list;
    std::vector<Parameter> parameter_data_list;

    // The parameter of that name, or nullptr.
    [[nodiscard]] const Parameter* find(const std::string& name) const;
};

// Whether versions hold a version of that name.
bool isKnownVersion(const std::string& version, const std::vector<std::string>& versions);
// What is said of a version that versions do not hold: "the catalogue knows no version "<version>"; known versions:
// <their names, in order>" ("none" when there are none).
std::string unknownVersionMessage(const std::string& version, const std::vector<std::string>& versions);

// Parses app_data.xml and configurations.xml at the given paths and returns the catalogue. Throws
// platform::FileError when either file is missing or malformed.
Catalogue initializeData(const std::string& app_data_path, const std::string& config_path);

// Where a version's pairs look: the catalogue's patterns by the file they name (as root folder + relative path),
// in catalogue order, and how many pairs name each file.
struct FilePatterns
{
    std::vector<const std::string*> patterns;
    std::size_t pairs = 0;
};
std::unordered_map<std::string, FilePatterns> patternsByFile(const Catalogue& catalogue, const std::string& root,
                                                             const std::string& version);

} // namespace app_data
