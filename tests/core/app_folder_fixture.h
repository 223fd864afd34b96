// app_folder_fixture.h: a GoogleTest fixture that runs each test inside a fresh, empty application folder.
#pragma once

#include "application.h"
#include "platform.h"
#include "test_files.h"
#include "test_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Whether this is the Windows build, for the few checks whose expected result differs there: only Windows paths
// have a drive letter as their root name.
bool windowsBuild();

class AppFolderTest : public ::testing::Test
{
  protected:
    std::unique_ptr<application::Application> m_app;

    void SetUp() override;
    void TearDown() override;

    // Reads the test's application folder as start-up does: app_data.xml and configurations.xml, once.
    void loadApp();
    // The test's application folder: as loadApp last read it, or without a catalogue when it did not.
    const application::Application& appFolder();

    // The log's entries without their time stamps, each line end turned into "\n".
    static std::string logText();

    // The log's entries with time stamps removed, in order.
    static std::vector<std::string> logEntries();

    // Whether text holds a time stamp "[dd/mm/YYYY HH:MM:SS] " at `at`.
    static bool isStamp(const std::string& text, std::size_t at);

    std::filesystem::path folder;
    std::filesystem::path previous;
};
