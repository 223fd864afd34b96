// cli_fixture.h: runs tarvik-installer-cli in a fresh application folder made from resources/ and captures what it
// prints and its exit code.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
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
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        base = std::filesystem::temp_directory_path() /
               ("tarvik_cli_" + name + "_" + std::to_string(std::random_device{}()));
        std::filesystem::remove_all(base);
        app = base / "app";
        std::filesystem::create_directories(app / "powershell_scripts");
        const std::filesystem::path resources = TARVIK_RESOURCES_DIR;
        std::filesystem::copy_file(resources / "app_data.xml", app / "app_data.xml");
        std::filesystem::copy_file(resources / "configurations.xml", app / "configurations.xml");
    }

    void TearDown() override { std::filesystem::remove_all(base); }

    // Runs the command with the application folder as its working directory.
    CliResult run(const std::vector<std::string>& args) const
    {
        const std::filesystem::path out_path = base / "stdout.txt";
        const std::filesystem::path err_path = base / "stderr.txt";
        std::vector<std::string> all{TARVIK_CLI_EXE};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : all)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const std::string folder = app.string();
        const pid_t child = fork();
        if (child == 0) {
            const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(folder.c_str()) != 0) _exit(127);
            execv(argv[0], argv.data());
            _exit(127);
        }
        CliResult result;
        int status = 0;
        if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) result.code = WEXITSTATUS(status);
        result.out = readFile(out_path);
        result.err = readFile(err_path);
        return result;
    }

    static std::string readFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    static void writeFile(const std::filesystem::path& path, const std::string& bytes)
    {
        if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Every file below folder with its bytes, by path relative to folder.
    static std::map<std::string, std::string> snapshot(const std::filesystem::path& folder)
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file())
                files[std::filesystem::relative(entry.path(), folder).generic_string()] = readFile(entry.path());
        }
        return files;
    }

    std::filesystem::path configPath() const { return app / "configurations.xml"; }
    std::filesystem::path logPath() const { return app / "log.txt"; }

    std::filesystem::path base; // holds the application folder, installations and the captured output
    std::filesystem::path app;
};
