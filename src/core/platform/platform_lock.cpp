// platform_lock.cpp: waiting for a lock between processes (platform_lock_posix.cpp and platform_lock_windows.cpp take
// the lock with each system's own calls).
#include "platform_lock.h"

#include "platform.h"
#include "platform_native.h"
#include "seams/core_seams.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace platform {

namespace {

// How often a taken lock is asked for again while waiting.
constexpr std::chrono::milliseconds RETRY_INTERVAL{25};

core_seams::LockWaitHook& lockWaitHook()
{
    static core_seams::LockWaitHook hook;
    return hook;
}

} // namespace

bool FileLock::held() const noexcept
{
    return m_native != nullptr;
}

FileLock lockFile(const std::string& path, std::chrono::milliseconds limit, std::chrono::milliseconds& waited)
{
    FileLock held = native::tryLock(path);
    if (held.held()) return held;
    if (const auto& hook = lockWaitHook()) hook(path);
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + limit;
    while (!held.held() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            RETRY_INTERVAL,
            std::max<std::chrono::steady_clock::duration>(deadline - std::chrono::steady_clock::now(),
                                                          std::chrono::steady_clock::duration::zero())));
        held = native::tryLock(path);
    }
    waited += std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return held;
}

} // namespace platform

void core_seams::setLockWaitHook(LockWaitHook hook)
{
    platform::lockWaitHook() = std::move(hook);
}
