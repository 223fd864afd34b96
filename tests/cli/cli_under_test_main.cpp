// cli_under_test_main.cpp: the command as the lock tests run it: held part-way through pipes that the test hands to
// it by number. TARVIK_TEST_EVENTS_FD: it writes "write <path>\n" before each file it replaces (a file of its
// application folder named as there) and "wait <lock file>\n" when a lock it needs is taken. TARVIK_TEST_STEP_FD:
// after each "write" line it reads one byte before it goes on, and runs freely once that pipe is closed.
// TARVIK_TEST_LOCK_WAIT_MS: how long it waits for a lock instead of the usual limit.
#include "commands.h"
#include "core_seams.h"

#include "core_seams.h"
#include "platform.h"
#include "platform_files.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

int g_events_fd = -1;
int g_step_fd = -1;
std::string g_app_folder;

void tellTest(const std::string& line)
{
    std::size_t done = 0;
    while (g_events_fd >= 0 && done < line.size()) {
        const ssize_t written = ::write(g_events_fd, line.data() + done, line.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        done += static_cast<std::size_t>(written);
    }
}

void awaitStep()
{
    char byte = 0;
    ssize_t got = 0;
    do {
        got = g_step_fd >= 0 ? ::read(g_step_fd, &byte, 1) : 0;
    } while (got < 0 && errno == EINTR);
    if (got <= 0) g_step_fd = -1; // closed: run freely
}

int fdFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value) return -1;
    char* end = nullptr;
    const long fd = std::strtol(value, &end, 10);
    return end && *end == '\0' && fd >= 0 ? static_cast<int>(fd) : -1;
}

// A file of the application folder by its name there, as the tests expect it.
std::string shown(const std::string& path)
{
    const std::string prefix = g_app_folder + "/";
    return path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
}

} // namespace

int main(int argc, char** argv)
{
    CommandSettings settings;
    if (const char* wait = std::getenv("TARVIK_TEST_LOCK_WAIT_MS"))
        settings.lock_wait = std::chrono::milliseconds(std::strtol(wait, nullptr, 10));
    g_app_folder = platform::utf8Path(std::filesystem::path(platform::executablePath()).parent_path());
    g_events_fd = fdFromEnvironment("TARVIK_TEST_EVENTS_FD");
    g_step_fd = fdFromEnvironment("TARVIK_TEST_STEP_FD");
    if (g_events_fd >= 0) {
        core_seams::setLockWaitHook([](const std::string& path) { tellTest("wait " + path + "\n"); });
        core_seams::setReplaceObserver([](const std::string& path) {
            tellTest("write " + shown(path) + "\n");
            awaitStep();
        });
    }
    return static_cast<int>(runCommandLine(platform::commandLineArguments(argc, argv), settings));
}
