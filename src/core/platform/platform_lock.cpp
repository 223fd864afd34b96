// platform_lock.cpp: locks between processes with each system's own calls, and the pipes through which tests hold a
// run part-way.
#include "platform_lock.h"

#include "detail/platform_native.h"
#include "platform.h"
#include "platform_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#endif

namespace platform {

#ifdef _WIN32
struct FileLock::Native
{
    native::UniqueHandle file;
};
#else
struct FileLock::Native
{
    native::UniqueFd file;
};
#endif

namespace {

// How often a taken lock is asked for again while waiting.
constexpr std::chrono::milliseconds RETRY_INTERVAL{25};

testing::LockWaitHook& lockWaitHook()
{
    static testing::LockWaitHook hook;
    return hook;
}

std::optional<std::chrono::milliseconds>& lockWaitOverride()
{
    static std::optional<std::chrono::milliseconds> limit;
    return limit;
}

[[noreturn]] void fail(const std::string& path, const std::string& reason)
{
    throw FileError(path + ": " + reason);
}

// Opens (creating when missing) the lock file and tries once to lock it: nullptr when another holds it.
std::unique_ptr<FileLock::Native> tryLock(const std::string& path)
{
    auto held = std::make_unique<FileLock::Native>();
#ifdef _WIN32
    // Others may open, and even delete, the file while it is locked: only the lock counts, not the handle.
    held->file = native::UniqueHandle(CreateFileW(native::wide(path).c_str(), GENERIC_READ,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!held->file) fail(path, native::lastErrorText());
    OVERLAPPED start{};
    if (!LockFileEx(held->file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start)) {
        if (GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING) return nullptr;
        fail(path, native::lastErrorText());
    }
#else
    // A lock file in a shared temporary folder may be another user's: it is opened for reading only (which flock
    // allows), never through a symbolic link, and created without following one either.
    for (;;) {
        held->file = native::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (held->file || errno != ENOENT) break;
        held->file = native::UniqueFd(::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (held->file || errno != EEXIST) break;
    }
    if (!held->file) fail(path, native::errnoText(errno));
    int result = 0;
    do {
        result = ::flock(held->file.get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (errno == EWOULDBLOCK) return nullptr;
        fail(path, native::errnoText(errno));
    }
#endif
    return held;
}

#ifndef _WIN32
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
#endif

} // namespace

FileLock::FileLock() = default;
FileLock::FileLock(std::unique_ptr<Native> native) noexcept : m_native(std::move(native)) {}
FileLock::FileLock(FileLock&& other) noexcept = default;
FileLock& FileLock::operator=(FileLock&& other) noexcept = default;
FileLock::~FileLock() = default; // closing the file releases its lock

bool FileLock::held() const noexcept
{
    return m_native != nullptr;
}

FileLock lockFile(const std::string& path, std::chrono::milliseconds limit, std::chrono::milliseconds& waited)
{
    if (auto held = tryLock(path)) return FileLock(std::move(held));
    if (const auto& hook = lockWaitHook()) hook(path);
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + limit;
    std::unique_ptr<FileLock::Native> held;
    while (!held && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            RETRY_INTERVAL,
            std::max<std::chrono::steady_clock::duration>(deadline - std::chrono::steady_clock::now(),
                                                          std::chrono::steady_clock::duration::zero())));
        held = tryLock(path);
    }
    waited += std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return held ? FileLock(std::move(held)) : FileLock();
}

std::string temporaryFolder()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) throw FileError("the folder for temporary files cannot be found: " + error.message());
    return utf8Path(folder);
}

std::string folderIdentity(const std::string& folder)
{
    std::error_code error;
    const std::filesystem::path given = fsPath(folder.empty() ? std::string(".") : folder);
    std::filesystem::path path = std::filesystem::weakly_canonical(given, error);
    if (error) path = std::filesystem::absolute(given, error).lexically_normal();
    path.make_preferred();
#ifdef _WIN32
    // Windows file names ignore case: C:\Tarvik and c:\TARVIK are one installation.
    std::wstring name = path.wstring();
    while (name.size() > 1 && name.back() == L'\\' && name[name.size() - 2] != L':')
        name.pop_back();
    if (!name.empty()) CharLowerBuffW(name.data(), static_cast<DWORD>(name.size()));
    return utf8Path(std::filesystem::path(name));
#else
    std::string text = utf8Path(path);
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
#endif
}

namespace testing {
void setLockWaitHook(LockWaitHook hook)
{
    lockWaitHook() = std::move(hook);
}

void followTestPipesFromEnvironment()
{
    const std::string wait = environmentVariable("TARVIK_TEST_LOCK_WAIT_MS");
    if (!wait.empty()) lockWaitOverride() = std::chrono::milliseconds(std::strtol(wait.c_str(), nullptr, 10));
#ifndef _WIN32
    g_events_fd = fdFromEnvironment("TARVIK_TEST_EVENTS_FD");
    g_step_fd = fdFromEnvironment("TARVIK_TEST_STEP_FD");
    if (g_events_fd < 0) return;
    setLockWaitHook([](const std::string& path) { tellTest("wait " + path + "\n"); });
    setReplaceObserver([](const std::string& path) {
        tellTest("write " + path + "\n");
        awaitStep();
    });
#endif
}

std::chrono::milliseconds lockWaitLimit(std::chrono::milliseconds usual)
{
    return lockWaitOverride().value_or(usual);
}

void setLockWaitLimit(std::optional<std::chrono::milliseconds> limit)
{
    lockWaitOverride() = limit;
}
} // namespace testing

} // namespace platform
