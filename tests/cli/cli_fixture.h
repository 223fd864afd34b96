// cli_fixture.h: runs tarvik-installer-cli in a fresh application folder made from resources/ and captures what it
// prints and its exit code.
#pragma once

#include "test_files.h"
#include "test_folder.h"
#include "test_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct CliResult
{
    int code = -1;
    std::string out;
    std::string err;
};

class CliTest : public ::testing::Test
{
  protected:
    void SetUp() override;

    // What cannot be removed yet (under Wine a program's file stays held a moment after it ended) is left in the
    // temporary folder rather than failing a test that passed.
    void TearDown() override;

    // Sets the text of configurations.xml's element of that name (a transfer setting) as it stands, bytes unchanged.
    void storeSetting(const std::string& name, const std::string& value) const;

    // Runs the command with the application folder as its working directory.
    CliResult run(const std::vector<std::string>& args) const;

    // Runs the command with folder as its working directory.
    CliResult runIn(const std::filesystem::path& folder_path, const std::vector<std::string>& args) const;

    // How runIn starts the command (arguments after the program's own path) in folder, as the test has set it up.
    ProgramStart commandStart(const std::filesystem::path& folder_path, const std::vector<std::string>& args) const;

    std::filesystem::path configPath() const { return app / "configurations.xml"; }
    std::filesystem::path logPath() const { return app / "log.txt"; }

    // Runs the command as the user nobody from now on (for a test that needs a process without administrator rights;
    // the caller must be root). The test's folder, and `also`, become nobody's. Not on Windows, whose tests of this
    // kind do not run (they need PowerShell 7 and the stand-in IIS).
    void runAsNobody(const std::vector<std::filesystem::path>& also = {});

    bool run_as_nobody = false;
    // Variables set in the command's environment, beside what it inherits.
    std::vector<std::pair<std::string, std::string>> environment;

    std::filesystem::path base; // holds the application folder, installations and the captured output
    std::filesystem::path app;
    std::filesystem::path cli; // the command, in the application folder
#ifndef _WIN32
    // When set, the command's writes fail beyond this many bytes of a file, as on a full disk.
    std::optional<rlim_t> file_size_limit;
#endif
};

// Makes root the smallest installation that the root folder rule takes: the folder with one file that every version
// of the shipped catalogue names (Tarvik WebAPI/web.config), holding none of the catalogue's settings.
void makeBareInstallation(const std::filesystem::path& root);

// The values of the 2023.4 demo installation exported into configurations.xml, and a copy of the 2025.1 one to import
// them into.
class DemoImportTest : public CliTest
{
  protected:
    void SetUp() override;

    std::filesystem::path target; // the copy of the 2025.1 installation
};
