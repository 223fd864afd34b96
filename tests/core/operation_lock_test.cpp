// operation_lock_test.cpp: one operation at a time per application folder and per installation.
#include "app_folder_fixture.h"
#include "core_seams.h"
#include "operation_lock.h"
#include "platform.h"
#include "platform_files.h"
#include "platform_lock.h"
#include "platform_paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using std::chrono::milliseconds;

// How a refusal names the holder of a lock that this process holds.
std::string heldHere()
{
#ifdef _WIN32
    const unsigned long self = GetCurrentProcessId();
#else
    const auto self = static_cast<unsigned long>(getpid());
#endif
    return " (process " + std::to_string(self) + ")";
}

// The tests hold locks in one Locks object and probe them through busyText with another. Locks
// taken by an object are released when it is destroyed, so scopes decide how long an operation
// lasts.
class OperationLockTest : public AppFolderTest
{
  protected:
    void TearDown() override
    {
        // The hook outlives a test body, and the one set below refers to that body's local
        // variables, so it must be cleared before another test can trigger it.
        core_seams::setLockWaitHook(nullptr);
        AppFolderTest::TearDown();
    }

    static std::string busyText(const std::function<void(operation_lock::Locks&)>& take)
    {
        // A limit of zero makes a taken lock fail at once instead of waiting. An empty result
        // means the lock was free; it is given back on return, so a probe leaves nothing locked.
        operation_lock::Locks second(milliseconds(0));
        try {
            take(second);
        } catch (const operation_lock::Busy& busy) {
            return busy.what();
        }
        return "";
    }
};

TEST_F(OperationLockTest, ASecondOperationIsRefusedNamingTheFolderUntilTheFirstEnds)
{
    std::filesystem::create_directories("inst/Tarvik App");
    const std::string root = platform::utf8Path(folder / "inst");
    const std::string here = platform::pathIdentity("");
    {
        operation_lock::Locks first(milliseconds(0));
        first.lockApplicationFolder(appFolder());
        first.lockInstallation(root);
        EXPECT_TRUE(std::filesystem::exists(operation_lock::LOCK_FILENAME)) << "beside configurations.xml";
        EXPECT_EQ(busyText([this](operation_lock::Locks& l) { l.lockApplicationFolder(appFolder()); }),
                  "another operation is running on " + here + heldHere());
        // Every spelling of the installation's folder is one lock; another installation is free.
        for (const std::string& spelling : {root, root + "/", root + "/./Tarvik App/..", std::string("inst")})
            EXPECT_EQ(busyText([&](operation_lock::Locks& l) { l.lockInstallation(spelling); }),
                      "another operation is running on " + spelling + heldHere())
                << spelling;
        std::filesystem::create_directories("other");
        EXPECT_EQ(busyText([](operation_lock::Locks& l) { l.lockInstallation("other"); }), "");
        // In the machine's folder of lock files, whatever this process's temporary folder.
        EXPECT_EQ(platform::fsPath(operation_lock::installationLockPath(root)).parent_path(),
                  platform::fsPath(platform::machineLockFolder()));
    }
    EXPECT_EQ(busyText([&](operation_lock::Locks& l) {
                  l.lockApplicationFolder(appFolder());
                  l.lockInstallation(root);
              }),
              "")
        << "released with the first operation";
}

// The second waits while the first holds the lock and takes it once it is free, saying how long it waited.
TEST_F(OperationLockTest, ASecondOperationWaitsForTheFirst)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool waiting = false;
    core_seams::setLockWaitHook([&](const std::string&) {
        const std::lock_guard<std::mutex> guard(mutex);
        waiting = true;
        changed.notify_all();
    });
    std::optional<operation_lock::Locks> first{operation_lock::Locks(milliseconds(0))};
    first->lockApplicationFolder(appFolder());
    operation_lock::Locks second(operation_lock::WAIT_LIMIT);
    std::thread waiter([&second, this] { second.lockApplicationFolder(appFolder()); });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return waiting; });
    }
    first.reset();
    waiter.join();
    EXPECT_LT(second.waited(), operation_lock::WAIT_LIMIT);
    EXPECT_NE(busyText([this](operation_lock::Locks& l) { l.lockApplicationFolder(appFolder()); }), "")
        << "the second holds it";
}

// Whatever temporary folder a run has (TMPDIR; TEMP and TMP on Windows, which each user, session and service sets
// for itself), the installation's lock is the machine's one.
TEST_F(OperationLockTest, TheInstallationsLockDoesNotFollowTheTemporaryFolder)
{
    std::filesystem::create_directories("inst");
    std::filesystem::create_directories("own temp");
    const std::string root = platform::utf8Path(folder / "inst");
    operation_lock::Locks first(milliseconds(0));
    first.lockInstallation(root);
    const std::string path = operation_lock::installationLockPath(root);
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    for (const char* name : {"TMPDIR", "TEMP", "TMP"}) {
        const char* value = std::getenv(name);
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        core_seams::setEnvironmentVariable(name, platform::utf8Path(folder / "own temp").c_str());
    }
    EXPECT_EQ(platform::pathIdentity(platform::temporaryFolder()), platform::pathIdentity("own temp"));
    EXPECT_EQ(operation_lock::installationLockPath(root), path);
    EXPECT_EQ(busyText([&](operation_lock::Locks& l) { l.lockInstallation(root); }),
              "another operation is running on " + root + heldHere());
    for (const auto& [name, value] : saved)
        core_seams::setEnvironmentVariable(name, value ? value->c_str() : nullptr);
}

#ifndef _WIN32
// The folder is open to every user as /tmp is; a lock file is every user's to lock and holds its holder's process id,
// written in place; a link in a lock file's place is not followed.
TEST_F(OperationLockTest, TheMachinesLockFilesAreSharedAndOpenedSafely)
{
    struct stat status
    {
    };
    ASSERT_EQ(::stat(platform::machineLockFolder().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 01777U);
    std::filesystem::create_directories("inst");
    const std::string root = platform::utf8Path(folder / "inst");
    const std::string path = operation_lock::installationLockPath(root);
    {
        operation_lock::Locks held(milliseconds(0));
        held.lockInstallation(root);
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0666U);
        EXPECT_EQ(platform::lockHolder(path), static_cast<unsigned long>(getpid()));
    }
    // Not cut: what follows the process id stays.
    std::filesystem::remove(path);
    writeFile(path, std::string(30, '7') + " and the rest");
    {
        operation_lock::Locks held(milliseconds(0));
        held.lockInstallation(root);
    }
    EXPECT_EQ(readFile(path).substr(20), std::string("\n") + std::string(9, '7') + " and the rest");

    std::filesystem::remove(path);
    writeFile("elsewhere", "keep");
    std::filesystem::create_symlink(folder / "elsewhere", path);
    EXPECT_THROW(operation_lock::Locks(milliseconds(0)).lockInstallation(root), platform::FileError);
    EXPECT_EQ(readFile("elsewhere"), "keep");
    std::filesystem::remove(path);
}

// A lock goes with its process: one that dies holding it leaves it free.
TEST_F(OperationLockTest, AProcessThatDiesLeavesNoLockBehind)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        operation_lock::Locks held(milliseconds(0));
        held.lockApplicationFolder(appFolder());
        const char byte = 'x';
        if (write(ready[1], &byte, 1) != 1) _exit(1);
        abort();
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(platform::lockHolder(operation_lock::LOCK_FILENAME), std::nullopt) << "a holder that died is not named";
    EXPECT_EQ(busyText([this](operation_lock::Locks& l) { l.lockApplicationFolder(appFolder()); }), "");
}
#endif

} // namespace
