// platform_paths.cpp: product paths, canonical paths and their identity, and the folder for temporary files.
#include "platform_paths.h"

#include "platform.h"
#include "platform_files.h"
#include "platform_native.h"

#include <filesystem>
#include <system_error>

namespace platform {

namespace {

// A failing system call does not throw here: the result falls back to a purely lexical clean-up,
// in which links stay unresolved.
std::filesystem::path canonicalFsPath(const std::string& path)
{
    const std::filesystem::path given = fsPath(path.empty() ? std::string(".") : path);
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(given, error);
    if (error) return given.lexically_normal();
    // Resolves links in the part that exists and tidies the rest by text alone, so a file not yet
    // created still gets a path.
    std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : canonical;
}

} // namespace

std::string productFilePath(const std::string& root, const std::string& relative)
{
    // No separator is added: "/opt/x" and "/bin/a" give "/opt/x/bin/a".
    return root + relative;
}

std::string canonicalPath(const std::string& path)
{
    return utf8Path(canonicalFsPath(path));
}

std::string pathIdentity(const std::string& path)
{
    return native::identityText(canonicalFsPath(path).make_preferred());
}

std::string temporaryFolder()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    // This also happens when the folder named by the environment does not exist or is no folder.
    if (error) throw FileError("the folder for temporary files cannot be found: " + error.message());
    return utf8Path(folder);
}

} // namespace platform
