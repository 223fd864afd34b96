// Tests of the application folder: the command and the wizard, started from another folder, both read and write the
// folder that holds them, never the current one.
#include "cli_fixture.h"

#ifndef _WIN32

#include <poll.h>

namespace {

class AppFolderOfBoth : public CliTest
{
  protected:
    void SetUp() override
    {
        CliTest::SetUp();
        elsewhere = base / "elsewhere";
        std::filesystem::create_directories(elsewhere / "powershell_scripts");
        const std::filesystem::path resources = TARVIK_RESOURCES_DIR;
        std::filesystem::copy_file(resources / "app_data.xml", elsewhere / "app_data.xml");
        std::filesystem::copy_file(resources / "configurations.xml", elsewhere / "configurations.xml");
    }

    std::filesystem::path elsewhere; // the current folder of the runs: a second, whole application folder
};

TEST_F(AppFolderOfBoth, CommandReadsAndWritesItsOwnFolderFromAnywhere)
{
    const std::filesystem::path root = base / "inst";
    makeBareInstallation(root);
    const std::string elsewhere_before = readFile(elsewhere / "configurations.xml");

    const CliResult exported = runIn(elsewhere, {"export", "--root", utf8(root), "--version", "2025.1"});
    ASSERT_EQ(exported.code, 0) << exported.err;
    EXPECT_NE(readFile(configPath()).find(utf8(root)), std::string::npos) << "stored in the program's folder";
    EXPECT_TRUE(std::filesystem::exists(app / "log.txt"));
    EXPECT_EQ(readFile(elsewhere / "configurations.xml"), elsewhere_before);
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "log.txt"));

    // A broken configurations.xml in the program's folder is the one it reports, whatever the current folder holds.
    writeFile(configPath(), "<configurations>");
    const CliResult broken = runIn(elsewhere, {"versions"});
    EXPECT_EQ(broken.code, 1);
    EXPECT_NE(broken.err.find("configurations.xml"), std::string::npos) << broken.err;
}

#ifdef TARVIK_WIZARD_EXE
// The wizard started from elsewhere reads the configurations.xml beside it: a broken one there stops its start with
// the reason on standard error, though the current folder holds a good one.
TEST_F(AppFolderOfBoth, WizardReadsItsOwnFolderFromAnywhere)
{
    const std::filesystem::path built = TARVIK_WIZARD_EXE;
    const std::filesystem::path wizard = app / built.filename();
    std::error_code error;
    std::filesystem::create_hard_link(built, wizard, error);
    if (error) std::filesystem::copy_file(built, wizard);
    writeFile(configPath(), "<configurations>");

    int err_pipe[2];
    ASSERT_EQ(pipe(err_pipe), 0);
    const std::string program = utf8(wizard);
    const std::string folder = utf8(elsewhere);
    const pid_t child = fork();
    if (child == 0) {
        if (dup2(err_pipe[1], 2) < 0 || chdir(folder.c_str()) != 0) _exit(127);
        close(err_pipe[0]);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err_pipe[1]);
    // Its own line among what Qt may say first; bounded only so that a wizard that started anyway cannot hold the
    // test for ever.
    std::string said;
    std::string line;
    char c = 0;
    pollfd wait_for{err_pipe[0], POLLIN, 0};
    while (said.empty() && poll(&wait_for, 1, 60000) > 0 && read(err_pipe[0], &c, 1) == 1) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.rfind("tarvik-installer: ", 0) == 0) said = line;
        line.clear();
    }
    close(err_pipe[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(said.rfind("tarvik-installer: configurations.xml", 0), 0U) << said;
}
#endif

} // namespace

#endif
