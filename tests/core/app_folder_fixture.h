// app_folder_fixture.h: a GoogleTest fixture that runs each test inside a fresh, empty application folder.
#pragma once

#include "application.h"
#include "platform.h"
#include "test_files.h"
#include "test_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cctype>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

// Whether this is the Windows build, for the few checks whose expected result differs there: only Windows paths
// have a drive letter as their root name.
inline bool windowsBuild()
{
    return std::filesystem::path("C:/").has_root_name();
}

class AppFolderTest : public ::testing::Test
{
  protected:
    std::unique_ptr<application::Application> m_app;

    void SetUp() override
    {
        previous = std::filesystem::current_path();
        folder = freshTestFolder("tarvik_test");
        std::filesystem::current_path(folder);
    }

    void TearDown() override
    {
        m_app.reset();
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }

    // Reads the test's application folder as start-up does: app_data.xml and configurations.xml, once.
    void loadApp() { m_app = std::make_unique<application::Application>(application::Application::load(".")); }
    // The test's application folder: as loadApp last read it, or without a catalogue when it did not.
    const application::Application& appFolder()
    {
        if (!m_app) m_app = std::make_unique<application::Application>(".");
        return *m_app;
    }

    // The log's entries without their time stamps, each line end turned into "\n".
    static std::string logText()
    {
        std::string text = readFile("log.txt");
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
            out += text[i];
        }
        return out;
    }

    // The log's entries with time stamps removed, in order.
    static std::vector<std::string> logEntries()
    {
        std::vector<std::string> entries;
        const std::string text = logText();
        std::size_t pos = 0;
        // Each entry starts with a line feed; timed entries then carry "[dd/mm/YYYY HH:MM:SS] ".
        while (pos < text.size()) {
            std::size_t next = text.find("\n[", pos + 1);
            while (next != std::string::npos && !isStamp(text, next + 1))
                next = text.find("\n[", next + 1);
            std::string entry = text.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
            if (isStamp(entry, 0)) entry = entry.substr(22);
            entries.push_back(entry);
            if (next == std::string::npos) break;
            pos = next;
        }
        return entries;
    }

    static bool isStamp(const std::string& text, std::size_t at)
    {
        static const std::string shape = "[dd/dd/dddd dd:dd:dd] ";
        if (text.size() < at + shape.size()) return false;
        for (std::size_t i = 0; i < shape.size(); ++i) {
            const char c = text[at + i];
            if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(c)) : c != shape[i]) return false;
        }
        return true;
    }

    std::filesystem::path folder;
    std::filesystem::path previous;
};
