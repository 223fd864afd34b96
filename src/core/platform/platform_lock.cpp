// platform_lock.cpp: waiting for a lock between processes (platform_lock_posix.cpp and platform_lock_windows.cpp take
// the lock with each system's own calls).
#include "platform_lock.h"

#include "platform.h"
#include "platform_native.h"
#include "seams/core_seams.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace platform {

namespace {

// How often a taken lock is asked for again while waiting.
constexpr std::chrono::milliseconds RETRY_INTERVAL{25};

// Held inside the function, so it is constructed on first use; the reference lets setLockWaitHook
// replace the same object that lockFile reads.
core_seams::LockWaitHook& lockWaitHook()
{
    static core_seams::LockWaitHook hook;
    return hook;
}

} // namespace

std::string native::lockFileRecord(unsigned long process)
{
    std::string record = std::to_string(process);
    // Process 4242 gives 4 digits and 16 blanks, 21 bytes with the line feed, so a shorter id
    // fully overwrites a longer one.
    record.resize(20, ' ');
    return record + "\n";
}

std::optional<unsigned long> native::parseLockFileRecord(std::string_view text)
{
    // Process ids have at most 10 digits on both systems; what else the file holds is not a holder's.
    std::uint64_t process = 0;
    std::size_t digits = 0;
    // Up to 11 digits are read, so that an overlong number is told from a valid one of 10; 64 bits
    // hold them without overflow.
    for (; digits < text.size() && digits <= 10 && text[digits] >= '0' && text[digits] <= '9'; ++digits)
        process = process * 10 + static_cast<std::uint64_t>(text[digits] - '0');
    // 4294967296 has 10 digits but exceeds 32 bits: it is refused here, before the cast could cut
    // it to 0.
    if (digits == 0 || digits > 10 || process > 0xFFFFFFFFULL) return std::nullopt;
    return static_cast<unsigned long>(process);
}

bool FileLock::held() const noexcept
{
    return m_native != nullptr;
}

FileLock lockFile(const std::string& path, std::chrono::milliseconds limit, std::chrono::milliseconds& waited,
                  const std::function<void()>& waiting)
{
    FileLock held = native::tryLock(path);
    if (held.held()) return held;
    // Runs even when limit is 0, and before the clock starts, so its time is not added to waited.
    if (const auto& hook = lockWaitHook()) hook(path);
    if (waiting && limit > std::chrono::milliseconds(0)) waiting();
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + limit;
    while (!held.held() && std::chrono::steady_clock::now() < deadline) {
        // The last sleep is cut to the time left: a limit of 60 ms sleeps about 25, 25 and 10,
        // then tries once more. The deadline may pass after the loop's check, hence the floor of
        // zero.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            RETRY_INTERVAL,
            std::max<std::chrono::steady_clock::duration>(deadline - std::chrono::steady_clock::now(),
                                                          std::chrono::steady_clock::duration::zero())));
        held = native::tryLock(path);
    }
    waited += std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return held;
}

std::optional<unsigned long> lockHolder(const std::string& path)
{
    const std::optional<unsigned long> written = native::lockFileProcess(path);
    if (!written || *written == 0 || !native::processRuns(*written)) return std::nullopt;
    return written;
}

} // namespace platform

void core_seams::setLockWaitHook(LockWaitHook hook)
{
    platform::lockWaitHook() = std::move(hook);
}
