// test_folder.h: the one way the tests make a scratch folder of their own.
#pragma once

#include <cctype>
#include <filesystem>
#include <random>
#include <string>

// A fresh, empty folder in the system's temporary folder, named after name (with every character but letters and
// digits made "_") and a random number. The caller removes it.
inline std::filesystem::path freshFolder(std::string name)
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

// GoogleTest's tests (the window tests use Qt Test, whose build may not see GoogleTest).
#if __has_include(<gtest/gtest.h>)
#include <gtest/gtest.h>

// The same named after prefix and the running GoogleTest test, so that what a failed run leaves behind says whose it
// is.
inline std::filesystem::path freshTestFolder(const std::string& prefix)
{
    std::string name = prefix;
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        name += std::string("_") + info->test_suite_name() + "_" + info->name();
    return freshFolder(name);
}
#endif
