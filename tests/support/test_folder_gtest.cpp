// test_folder_gtest.cpp: scratch folders named after the running GoogleTest test.
#include "test_folder.h"

#include <gtest/gtest.h>

std::filesystem::path freshTestFolder(const std::string& prefix)
{
    std::string name = prefix;
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        name += std::string("_") + info->test_suite_name() + "_" + info->name();
    return freshFolder(name);
}
