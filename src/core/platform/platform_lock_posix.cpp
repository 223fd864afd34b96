// platform_lock_posix.cpp: locks between processes with flock, and the POSIX pipes through which tests hold a run
// part-way.
#include "platform_lock.h"

#include "platform.h"
#include "platform_files.h"
#include "platform_native_posix.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>

namespace platform {

struct FileLock::Native
{
    native::UniqueFd file;
};

FileLock::FileLock() = default;
FileLock::FileLock(std::unique_ptr<Native> native) noexcept : m_native(std::move(native)) {}
FileLock::FileLock(FileLock&& other) noexcept = default;
FileLock& FileLock::operator=(FileLock&& other) noexcept = default;
FileLock::~FileLock() = default; // closing the file releases its lock

namespace {

// The pipes of followTestPipesFromEnvironment.
int g_events_fd = -1;
int g_step_fd = -1;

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
    const std::string value = environmentVariable(name);
    if (value.empty()) return -1;
    char* end = nullptr;
    const long fd = std::strtol(value.c_str(), &end, 10);
    return end && *end == '\0' && fd >= 0 ? static_cast<int>(fd) : -1;
}

} // namespace

FileLock native::tryLock(const std::string& path)
{
    auto held = std::make_unique<FileLock::Native>();
    // A lock file in a shared temporary folder may be another user's: it is opened for reading only (which flock
    // allows), never through a symbolic link, and created without following one either.
    for (;;) {
        held->file = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (held->file || errno != ENOENT) break;
        held->file = UniqueFd(::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (held->file || errno != EEXIST) break;
    }
    if (!held->file) failFile(path, errnoText(errno));
    int result = 0;
    do {
        result = ::flock(held->file.get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (errno == EWOULDBLOCK) return {};
        failFile(path, errnoText(errno));
    }
    return FileLock(std::move(held));
}

void native::followTestPipes()
{
    g_events_fd = fdFromEnvironment("TARVIK_TEST_EVENTS_FD");
    g_step_fd = fdFromEnvironment("TARVIK_TEST_STEP_FD");
    if (g_events_fd < 0) return;
    testing::setLockWaitHook([](const std::string& path) { tellTest("wait " + path + "\n"); });
    testing::setReplaceObserver([](const std::string& path) {
        tellTest("write " + path + "\n");
        awaitStep();
    });
}

} // namespace platform
