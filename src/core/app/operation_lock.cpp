// operation_lock.cpp: the locks of an application folder and of an installation.
#include "operation_lock.h"

#include "platform.h"
#include "platform_paths.h"
#include "text_util.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

namespace operation_lock {

namespace {

// FNV-1a: a short, stable name for a path of any length and letters.
std::string hashText(const std::string& text)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    static const char* const DIGITS = "0123456789abcdef";
    std::string hex(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4)
        hex[static_cast<std::size_t>(i)] = DIGITS[hash & 0xF];
    return hex;
}

} // namespace

std::string installationLockPath(const std::string& root)
{
    return platform::utf8Path(platform::fsPath(platform::machineLockFolder()) /
                              ("tarvik-installation-" + hashText(platform::pathIdentity(root)) + ".lock"));
}

Locks::Locks(std::chrono::milliseconds limit, WaitNotice notice) : m_limit(limit), m_notice(std::move(notice)) {}

void Locks::lockApplicationFolder(const application::Application& app)
{
    lock(app.path(LOCK_FILENAME), platform::pathIdentity(app.folder()));
}

void Locks::lockInstallation(const std::string& root)
{
    lock(installationLockPath(root), root.empty() ? platform::pathIdentity("") : root);
}

void Locks::lock(const std::string& path, const std::string& folder)
{
    // A second lock of one file would wait for the first.
    if (std::find(m_locked.begin(), m_locked.end(), path) != m_locked.end()) return;
    const std::chrono::milliseconds left = m_limit > m_waited ? m_limit - m_waited : std::chrono::milliseconds(0);
    const auto waiting = [&] {
        if (m_notice) m_notice(folder, platform::lockHolder(path), left);
    };
    platform::FileLock held = platform::lockFile(path, left, m_waited, waiting);
    if (!held.held()) {
        const std::optional<unsigned long> holder = platform::lockHolder(path);
        throw Busy("another operation is running on " + text_util::showUnprintable(folder) +
                       (holder ? " (process " + std::to_string(*holder) + ")" : std::string()),
                   m_waited, holder);
    }
    m_held.push_back(std::move(held));
    m_locked.push_back(path);
}

} // namespace operation_lock
