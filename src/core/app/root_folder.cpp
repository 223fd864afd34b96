// root_folder.cpp: the root folder rule.
#include "root_folder.h"

#include "platform.h"
#include "platform_paths.h"
#include "text_util.h"

#include <cctype>
#include <filesystem>

namespace root_folder {

namespace {

bool isDrivePath(const std::string& path)
{
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
           (path[2] == '/' || path[2] == '\\');
}

std::string shown(const std::string& root)
{
    return "\"" + text_util::showUnprintable(root) + "\"";
}

bool anyFileExists(const app_data::Catalogue& catalogue, const std::string& root, const std::string& version,
                   bool& names_any)
{
    for (const app_data::Parameter& parameter : catalogue.parameter_data_list) {
        const app_data::VersionEntry* entry = parameter.getVersionEntry(version);
        if (!entry) continue;
        for (const std::string& relative : entry->relative_filepaths) {
            names_any = true;
            std::error_code error;
            if (std::filesystem::is_regular_file(platform::fsPath(platform::productFilePath(root, relative)), error))
                return true;
        }
    }
    return false;
}

} // namespace

std::string asUsed(const std::string& root)
{
    std::string trimmed = text_util::trimWhitespace(root);
    const std::filesystem::path given = platform::fsPath(trimmed);
    if (trimmed.empty() || given.is_absolute() || isDrivePath(trimmed)) return trimmed;
    std::error_code error;
    const std::filesystem::path start = std::filesystem::current_path(error);
    if (error) return trimmed;
    return platform::utf8Path((start / given).lexically_normal());
}

Finding check(const std::string& root, const std::string& where)
{
    const std::string used = asUsed(root);
    if (used.empty()) return {Problem::Missing, "no root folder: store " + where + " in configurations.xml"};
    std::error_code error;
    const auto status = std::filesystem::status(platform::fsPath(used), error);
    if (status.type() == std::filesystem::file_type::not_found)
        return {Problem::NotFound, "the root folder " + shown(used) + " does not exist"};
    if (status.type() == std::filesystem::file_type::none)
        return {Problem::Unreachable,
                "the root folder " + shown(used) + " cannot be reached (" + error.message() + ")"};
    if (!std::filesystem::is_directory(status))
        return {Problem::NotAFolder, "the root folder " + shown(used) + " is a file, not a folder"};
    return {};
}

Finding checkInstallation(const app_data::Catalogue& catalogue, const std::string& root, const std::string& version,
                          const std::string& where)
{
    Finding finding = check(root, where);
    if (finding) return finding;
    const std::string used = asUsed(root);
    bool names_any = false;
    if (anyFileExists(catalogue, used, version, names_any) || !names_any) return {};
    return {Problem::NotAnInstallation, "no file of version " + text_util::showUnprintable(version) +
                                            " was found under " + text_util::showUnprintable(used) +
                                            ": is it the installation's root folder?"};
}

} // namespace root_folder
