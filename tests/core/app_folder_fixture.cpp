// app_folder_fixture.cpp: the core tests' fixture of a fresh, empty application folder.
#include "app_folder_fixture.h"

#include <cctype>

bool windowsBuild()
{
    return std::filesystem::path("C:/").has_root_name();
}

void AppFolderTest::SetUp()
{
    // Must be saved before the folder changes, because TearDown() returns to it.
    previous = std::filesystem::current_path();
    folder = freshTestFolder("tarvik_test");
    std::filesystem::current_path(folder);
}

void AppFolderTest::TearDown()
{
    // The order counts: the application is released while its folder still exists, and the process
    // leaves the folder before it is removed, because Windows refuses to delete a current
    // directory.
    m_app.reset();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}

void AppFolderTest::loadApp()
{
    // If load() throws, the assignment does not happen and m_app keeps its former value.
    m_app = std::make_unique<application::Application>(application::Application::load("."));
}

const application::Application& AppFolderTest::appFolder()
{
    if (!m_app) m_app = std::make_unique<application::Application>(".");
    return *m_app;
}

std::string AppFolderTest::logText()
{
    return withoutCarriageReturns(readFile("log.txt"));
}

std::vector<std::string> AppFolderTest::logEntries()
{
    std::vector<std::string> entries;
    const std::string text = logText();
    std::size_t pos = 0;
    // Each entry starts with a line feed; timed entries then carry "[dd/mm/YYYY HH:MM:SS] ".
    while (pos < text.size()) {
        std::size_t next = text.find("\n[", pos + 1);
        // A line feed and bracket without a full time stamp belong to the entry's own text, so the
        // search goes on.
        while (next != std::string::npos && !isStamp(text, next + 1))
            next = text.find("\n[", next + 1);
        std::string entry = text.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
        // 22 is the length of the stamp with its trailing space; an entry without a stamp stays
        // whole.
        if (isStamp(entry, 0)) entry = entry.substr(22);
        entries.push_back(entry);
        if (next == std::string::npos) break;
        pos = next;
    }
    return entries;
}

bool AppFolderTest::isStamp(const std::string& text, std::size_t at)
{
    static const std::string shape = "[dd/dd/dddd dd:dd:dd] ";
    // Keeps text[at + i] within range in the loop below.
    if (text.size() < at + shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const char c = text[at + i];
        // A 'd' in shape accepts any digit, and other characters must be equal. The cast is needed
        // because isdigit is undefined for negative char values.
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(c)) : c != shape[i]) return false;
    }
    return true;
}
