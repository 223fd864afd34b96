// core_seams.h: where a test puts itself between core and the system: file writes that fail part-way, files that
// refuse their user, a run held before each file it replaces or while it waits for a lock, the environment, the
// interrupt handling and the regular expressions' match limit. Only the tests' include path reaches this header;
// nothing in the programs sets these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace core_seams {

// When set, every low-level write of file content goes through it and may fail by returning fewer bytes than asked
// (as a full disk does). Reset with nullptr.
using WriteHook = std::function<std::size_t(std::size_t requested)>;
void setWriteHook(WriteHook hook);
// For tests that run as root, whom no file refuses: when set, the check before a file is replaced also refuses every
// existing path for which it returns true, as if the user might not write it. Reset with nullptr.
using ReadOnlyHook = std::function<bool(const std::string& path)>;
void setReadOnlyHook(ReadOnlyHook hook);
// When set, replacing a file's content calls it with the path before it writes anything. Reset with nullptr.
using ReplaceObserver = std::function<void(const std::string& path)>;
void setReplaceObserver(ReplaceObserver observer);
// Called once per lock that is found taken, with the lock file's path, before the wait begins. Reset with nullptr.
using LockWaitHook = std::function<void(const std::string& path)>;
void setLockWaitHook(LockWaitHook hook);

// Sets (or, with nullptr, removes) an environment variable of this process, so that tests can change the PATH in
// which programs are looked up.
void setEnvironmentVariable(const char* name, const char* value);
// Forgets an interrupt request and gives the signals back to the system's handling.
void resetInterrupts() noexcept;
// The match limit of the calling thread's regular expressions (0 restores the usual one).
void setMatchLimit(std::uint32_t limit);

} // namespace core_seams
