// test_folder.cpp: scratch folders of the tests and the source tree's folders that they read.
#include "test_folder.h"

#include <cctype>
#include <random>

std::filesystem::path freshFolder(std::string name)
{
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (name + "_" + std::to_string(std::random_device{}()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::filesystem::path demoFolder()
{
    return std::filesystem::path(TARVIK_SOURCE_DIR) / "examples" / "demo";
}
