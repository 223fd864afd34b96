// root_folder.cpp: the root folder rule.
#include "root_folder.h"

#include "platform.h"

#include <filesystem>

namespace root_folder {

Finding check(const std::string& root, const std::string& where)
{
    if (root.empty()) return {Problem::Missing, "no root folder: store " + where + " in configurations.xml"};
    // The overload with an error code reports a failed query through the returned type instead of
    // throwing, so the type is what the tests below look at.
    std::error_code error;
    const auto status = std::filesystem::status(platform::fsPath(root), error);
    if (status.type() == std::filesystem::file_type::not_found)
        return {Problem::NotFound, "the root folder \"" + root + "\" does not exist"};
    if (status.type() == std::filesystem::file_type::none)
        return {Problem::Unreachable, "the root folder \"" + root + "\" cannot be reached (" + error.message() + ")"};
    // status follows symbolic links, so a link to a folder passes; anything else that exists and
    // is no directory ends here.
    if (!std::filesystem::is_directory(status))
        return {Problem::NotAFolder, "the root folder \"" + root + "\" is a file, not a folder"};
    return {};
}

} // namespace root_folder
