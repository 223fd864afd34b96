// operation_lock.h: one operation at a time on an application folder and on an installation. Whatever writes
// configurations.xml or an installation's files holds these locks for the whole operation, in the command and in
// the wizard, so that two runs never interleave their writes; a read-only operation takes none.
#pragma once

#include "application.h"
#include "platform_error.h"
#include "platform_lock.h"

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace operation_lock {

// The lock file of the application folder, beside configurations.xml.
inline constexpr const char* LOCK_FILENAME = "configurations.xml.lock";
// How long a run waits, in all, for the locks that another run holds.
inline constexpr std::chrono::milliseconds WAIT_LIMIT{10000};

// "another operation is running on <folder>" and, when the holder wrote itself in, " (process <id>)": a lock was
// still taken when the wait ran out.
struct Busy : platform::Error
{
    Busy(const std::string& message, std::chrono::milliseconds waited_in_all,
         std::optional<unsigned long> holder_process = std::nullopt)
        : platform::Error(message), waited(waited_in_all), holder(holder_process)
    {
    }
    std::chrono::milliseconds waited;    // how long the run waited for its locks, in all
    std::optional<unsigned long> holder; // the process that held the lock, when it is known
};

// Told once for each lock that a run begins to wait for: the folder it is the lock of (as Busy names it), the
// process that holds it when that is known, and how long the run waits at most.
using WaitNotice = std::function<void(const std::string& folder, std::optional<unsigned long> holder,
                                      std::chrono::milliseconds limit)>;

// The locks of one operation, released together when it goes. Take the application folder's first, then the
// installation's, so that two operations never wait for each other.
class Locks
{
  public:
    explicit Locks(std::chrono::milliseconds limit = WAIT_LIMIT, WaitNotice notice = {});

    // Locks the application folder (the one that holds configurations.xml). Throws Busy naming it, or
    // platform::FileError when the lock file cannot be opened.
    void lockApplicationFolder(const application::Application& app);
    // Locks the installation below root (the root folder as given: relative to the current folder, "" for the
    // current folder itself), through a lock file in the machine's folder of lock files named after its canonical
    // path, so that every copy of the program sees it. Nothing when these locks hold that installation already. Throws
    // Busy naming root, or platform::FileError. The machine-wide folder of lock files (platform::machineLockFolder) is
    // seen by every process, whatever its user, session or temporary folder.
    void lockInstallation(const std::string& root);

    // How long taking the locks waited, in all.
    [[nodiscard]] std::chrono::milliseconds waited() const noexcept { return m_waited; }

  private:
    void lock(const std::string& path, const std::string& folder);

    std::vector<std::string> m_locked; // the lock files held
    std::chrono::milliseconds m_limit;
    WaitNotice m_notice;
    std::chrono::milliseconds m_waited{0};
    std::vector<platform::FileLock> m_held;
};

// The lock file of the installation below root, in the machine's folder of lock files.
std::string installationLockPath(const std::string& root);

} // namespace operation_lock
