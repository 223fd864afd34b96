// platform.cpp: the only place where Windows and the other systems differ.
#include "platform.h"

#include "installer_utils.h"
#include "process_util.h"
#include "utf8_util.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#ifdef _WIN32
// shellapi.h needs the declarations of windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#include <io.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. runProgram hands it to posix_spawnp, so the child
// gets this process's environment.
extern char** environ;
#endif

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TARVIK_HAVE_SSE2 1
#else
// Without SSE2 normaliseText relies on its eight-byte loop alone, with the same result.
#define TARVIK_HAVE_SSE2 0
#endif

namespace platform {

#ifdef _WIN32
const char* const LINE_END = "\r\n";
const char PATH_SEPARATOR = '\\';
#else
const char* const LINE_END = "\n";
const char PATH_SEPARATOR = '/';
#endif

namespace {

// The hook lives inside a function so that it is constructed at first use, whatever the order of
// static initialisation. No lock guards it: set it while no other thread is writing.
testing::WriteHook& writeHook()
{
    static testing::WriteHook hook;
    return hook;
}

// How many of `requested` bytes the next low-level write may take (all of them unless a test says otherwise).
std::size_t allowedBytes(std::size_t requested)
{
    const auto& hook = writeHook();
    // The minimum keeps a hook from pushing a write past the end of the buffer. A smaller answer
    // makes writeAll act out a full disk: for a chunk of 100 and an answer of 40, it writes up to
    // 40 bytes and then fails.
    return hook ? std::min(hook(requested), requested) : requested;
}

[[noreturn]] void fail(const std::string& path, const std::string& reason)
{
    throw installer_utils::FileError(path + ": " + reason);
}

std::string randomSuffix()
{
    // One engine per thread needs no lock. A repeated suffix does no harm to an existing file,
    // because the temporary file is opened in a mode that refuses a name already taken.
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    static constexpr char digits[] = "0123456789abcdef";
    std::string suffix;
    for (int i = 0; i < 12; ++i)
        suffix += digits[engine() % 16];
    return suffix;
}

#ifdef _WIN32

std::wstring wide(const std::string& utf8)
{
    return fsPath(utf8).wstring();
}

std::string lastErrorText()
{
    // Fetched before anything else, as later system calls may overwrite the thread's last error.
    // For the same reason callers take this text before they close handles.
    const DWORD error = GetLastError();
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : L"error " + std::to_wstring(error);
    if (buffer) LocalFree(buffer);
    // System messages usually end with a full stop and a line end; both go, so that the text fits
    // after the path in a one-line message.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.'))
        text.pop_back();
    return utf8Path(std::filesystem::path(text));
}

// Writes all bytes to an open handle; false on a short or failed write.
bool writeAll(HANDLE file, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // WriteFile takes a 32-bit count, so large content goes out in pieces of at most 1 MiB:
        // 2.5 MiB becomes pieces of 1, 1 and 0.5 MiB.
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 1 << 20);
        const std::size_t allowed = allowedBytes(chunk);
        DWORD written = 0;
        if (allowed > 0 && !WriteFile(file, bytes.data() + done, static_cast<DWORD>(allowed), &written, nullptr))
            return false;
        if (allowed < chunk) {
            // No real call has failed here, so the error is set by hand for the caller's
            // lastErrorText to report.
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        done += written;
    }
    return true;
}

HANDLE openForWrite(const std::string& path, DWORD disposition)
{
    // The share mode of 0 keeps others from opening the file until the handle is closed.
    // appendToFile therefore opens its file itself, with sharing.
    return CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void writeInPlace(const std::string& path, std::string_view bytes)
{
    // The old content is gone as soon as this open succeeds, so a later failure cannot bring it
    // back. That is why replaceFileContent comes here only when it may not create a temporary file
    // beside the target.
    HANDLE file = openForWrite(path, TRUNCATE_EXISTING);
    if (file == INVALID_HANDLE_VALUE) fail(path, lastErrorText());
    const bool ok = writeAll(file, bytes) && FlushFileBuffers(file);
    const std::string reason = ok ? std::string() : lastErrorText();
    CloseHandle(file);
    if (!ok) fail(path, reason);
}

// The full form of a path: ReplaceFileW fails on relative ones under Wine ("The directory name is invalid").
std::wstring fullPath(const std::filesystem::path& path)
{
    std::error_code error;
    const auto full = std::filesystem::absolute(path, error);
    return error ? path.wstring() : full.wstring();
}

#else

std::string errnoText(int error)
{
    return std::generic_category().message(error);
}

bool writeAll(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 1 << 20);
        const std::size_t allowed = allowedBytes(chunk);
        if (allowed > 0) {
            const ssize_t written = ::write(fd, bytes.data() + done, allowed);
            if (written < 0) {
                // A signal arrived before anything was written; done is unchanged, so the same
                // bytes are tried again.
                if (errno == EINTR) continue;
                return false;
            }
            done += static_cast<std::size_t>(written);
        }
        if (allowed < chunk) {
            errno = ENOSPC;
            return false;
        }
    }
    return true;
}

void writeInPlace(const std::string& path, std::string_view bytes)
{
    // Without O_CREAT a target that has vanished meanwhile is an error instead of a new file. As
    // in the Windows form, O_TRUNC drops the old content at once.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) fail(path, errnoText(errno));
    const bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // Saved before close, which may change errno. The value matters only when ok is false.
    const int error = errno;
    ::close(fd);
    if (!ok) fail(path, errnoText(error));
}

#endif

} // namespace

std::string toLineEnds(std::string_view text, std::string_view line_end)
{
    // The text is expected to hold plain line feeds. A CR LF already in it would gain a second CR
    // when line_end is CR LF, so text from elsewhere goes through normaliseLineEnds first.
    if (line_end == "\n") return std::string(text);
    std::string out;
    // Room for one extra byte per 32 characters: 3200 characters reserve 3300, enough for 100 line
    // ends of two bytes. Text with shorter lines merely makes the string grow again.
    out.reserve(text.size() + text.size() / 32);
    for (const char c : text) {
        if (c == '\n')
            out += line_end;
        else
            out += c;
    }
    return out;
}

std::string normaliseLineEnds(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // A CR LF pair counts as one line end and a lone CR as one too: "a\r\nb\rc" becomes
            // "a\nb\nc".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool isValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8_util::decode(text, i).length;
        // A length of 0 marks a malformed sequence. It must end the loop, as i would otherwise
        // stand still.
        if (length == 0) return false;
        i += length;
    }
    return true;
}

namespace {

constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;

std::uint64_t loadWord(const char* at)
{
    std::uint64_t word = 0;
    // A copy instead of a pointer cast, because the address need not be aligned for a 64-bit
    // integer.
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Whether any of the eight bytes of word is a CR or has its high bit set.
bool hasSpecialByte(std::uint64_t word)
{
    // The XOR turns a CR into a zero byte, and the next expression raises the high bit of a zero
    // byte. For a CR, x is 0x00 and 0xFF & 0xFF has the bit; for 'A' (0x41), x is 0x4C and 0x4B &
    // 0xB3 is 0x03, without it. A borrow out of a zero byte may also mark its neighbour, which is
    // harmless since only "any or none" is asked.
    const std::uint64_t x = word ^ 0x0D0D0D0D0D0D0D0DULL;
    return ((word | ((x - 0x0101010101010101ULL) & ~x)) & HIGH_BITS) != 0;
}

} // namespace

// Does the work of isValidUtf8 and normaliseLineEnds in a single pass within the string's own
// memory. On false the front of the text may already have been moved, so the caller must discard
// it.
bool normaliseText(std::string& text)
{
    // Product files run to hundreds of kilobytes: blocks of plain ASCII without a CR, by far the most of a file,
    // are moved whole; only CRs and multi-byte characters are looked at one by one.
    char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t read = 0;
    std::size_t write = 0; // never past read: the text shrinks where a CR LF becomes a line feed
    while (read < size) {
#if TARVIK_HAVE_SSE2
        while (read + 16 <= size) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + read));
            // The mask collects the top bit of each byte. Bytes of multi-byte characters have it
            // themselves, and the comparison gives 0xFF for each CR, so one test finds both.
            const int special = _mm_movemask_epi8(_mm_or_si128(block, _mm_cmpeq_epi8(block, _mm_set1_epi8('\r'))));
            if (special) {
                // The lowest set bit is the first special byte, so its index is the number of
                // plain bytes before it: a CR at index 5 sets bit 5, and five bytes are moved.
                const auto plain = static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(special)));
                // Storing the whole block is safe once the text has shrunk by 16 bytes: it then cannot reach the
                // bytes after the plain ones, which are still to be read.
                if (read - write >= 16)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(data + write), block);
                else if (write != read)
                    std::memmove(data + write, data + read, plain);
                write += plain;
                read += plain;
                // read now stands on the special byte. The eight-byte loop stops on it at once,
                // the code below handles that one character, and the outer loop then returns to
                // whole blocks.
                break;
            }
            // The whole block was loaded first, and write <= read: the store cannot overwrite unread bytes.
            if (write != read) _mm_storeu_si128(reinterpret_cast<__m128i*>(data + write), block);
            write += 16;
            read += 16;
        }
#endif
        while (read + 8 <= size) {
            const std::uint64_t word = loadWord(data + read);
            // Also reached with plain bytes before the special one; these go singly through the
            // code below, one per turn of the outer loop. The last few bytes of the text, too few
            // for a word, take the same way.
            if (hasSpecialByte(word)) break;
            if (write != read) std::memcpy(data + write, &word, sizeof word);
            write += 8;
            read += 8;
        }
        // The block loops may have used up the text exactly, and data[read] would then lie past
        // its end.
        if (read >= size) break;
        const auto c = static_cast<unsigned char>(data[read]);
        if (c == '\r') {
            data[write++] = '\n';
            ++read;
            if (read < size && data[read] == '\n') ++read;
        } else if (c < 0x80) {
            data[write++] = data[read++];
        } else {
            // Decoding the buffer while it is being rewritten works because only bytes before read
            // have been overwritten. For "AB\r\nÄ", read goes from 0 to 6 and write from 0 to 5.
            const std::size_t length = utf8_util::decode(std::string_view(data, size), read).length;
            if (length == 0) return false;
            for (std::size_t k = 0; k < length; ++k)
                data[write++] = data[read++];
        }
    }
    // Cuts off the leftovers between write and the old end; until here the string kept its full
    // size.
    text.resize(write);
    return true;
}

std::filesystem::path fsPath(const std::string& utf8)
{
    // The char8_t string tells the path class that the bytes are UTF-8. From a plain std::string,
    // Windows would take them to be in the process's ANSI code page.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Path(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::tm localTime(std::time_t moment)
{
    std::tm local{};
#ifdef _WIN32
    // The two functions take their arguments in opposite order. Both fill the caller's structure,
    // whereas std::localtime returns a shared one that another thread could overwrite.
    localtime_s(&local, &moment);
#else
    localtime_r(&moment, &local);
#endif
    return local;
}

std::string homeFolder()
{
#ifdef _WIN32
    const wchar_t* home = _wgetenv(L"USERPROFILE");
    return home ? utf8Path(std::filesystem::path(home)) : std::string();
#else
    const char* home = std::getenv("HOME");
    return home ? std::string(home) : std::string();
#endif
}

std::vector<std::string> commandLineArguments(int argc, char** argv)
{
#ifdef _WIN32
    int count = 0;
    // On Windows argv comes in the ANSI code page and may have lost characters, so the wide
    // command line is split anew. If that fails, argv serves after all.
    LPWSTR* wide_args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide_args) {
        std::vector<std::string> args;
        for (int i = 1; i < count; ++i)
            args.push_back(utf8Path(std::filesystem::path(wide_args[i])));
        LocalFree(wide_args);
        return args;
    }
#endif
    // Both ways leave out the program's name. argc can be 0, in which case argv + 1 must not be
    // used.
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void useUtf8Console()
{
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);
#endif
}

bool readFileBytes(const std::string& path, std::string& bytes)
{
    bytes.clear();
#ifdef _WIN32
    std::error_code error;
    const auto fs_path = fsPath(path);
    if (!std::filesystem::is_regular_file(fs_path, error)) return false;
    std::ifstream in(fs_path, std::ios::binary);
    if (!in) return false;
    // One read of the size the file has now, then whatever it grew by meanwhile.
    const auto size = std::filesystem::file_size(fs_path, error);
    if (!error && size > 0) {
        bytes.resize(static_cast<std::size_t>(size));
        in.read(bytes.data(), static_cast<std::streamsize>(size));
        // The file may have shrunk since its size was asked, so only the bytes that arrived are
        // kept.
        bytes.resize(static_cast<std::size_t>(in.gcount()));
    }
    // A short read has set the stream's fail state and already reached the end. Only a stream that
    // delivered the full size can have more.
    if (in) {
        char buffer[1 << 16];
        // The last, partly filled read reports failure although it brought bytes; the count lets
        // them in before the loop ends.
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
            bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    return !in.bad();
#else
    // Not blocking: a named pipe must fail the check below rather than wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info
    {
    };
    // Opening a folder for reading succeeds here, so the type must be checked. Asking the
    // descriptor instead of the path makes sure that the answer is about the file that was opened.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    // Read the size the file has now, then whatever it grew by meanwhile, until the end.
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t done = 0;
    bool ok = true;
    while (true) {
        // The buffer starts one byte larger than the file, which leaves room for the read that
        // finds the end: 100 bytes go into 101, the next read returns 0 and nothing grows. A
        // reported size of 0 starts at 1, so doubling works there too.
        if (done == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(ok ? done : 0);
    return ok;
#endif
}

// The new content is written in full to a temporary file, which then takes the target's name, so a
// failed write leaves the old content in place. Only the writeInPlace fallback gives up this
// protection.
void replaceFileContent(const std::string& path, std::string_view bytes)
{
    const auto target = fsPath(path);
    std::error_code error;
    if (std::filesystem::is_directory(target, error)) fail(path, "is a folder");
    // The temporary file must be in the target's own folder, since a rename works only within one
    // file system. A bare name such as "a.txt" has no parent path and uses the current folder.
    const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const auto temporary = folder / fsPath("." + utf8Path(target.filename()) + ".tmp-" + randomSuffix());
    const bool target_exists = std::filesystem::exists(target, error);

#ifdef _WIN32
    HANDLE file =
        CreateFileW(temporary.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD reason = GetLastError();
        // The folder may refuse new files while the target itself is writable. Other reasons, such
        // as a full disk, do not fall back, because emptying the target would then lose its
        // content for nothing.
        if (target_exists && (reason == ERROR_ACCESS_DENIED || reason == ERROR_WRITE_PROTECT)) {
            writeInPlace(path, bytes);
            return;
        }
        SetLastError(reason);
        fail(path, lastErrorText());
    }
    // Flushed before the swap, so that the target's name does not come to stand for data that has
    // not reached the disk.
    const bool written = writeAll(file, bytes) && FlushFileBuffers(file);
    std::string reason = written ? std::string() : lastErrorText();
    CloseHandle(file);
    bool replaced = false;
    if (written) {
        // ReplaceFileW keeps the target's attributes and access rights; a new file is simply moved into place.
        const std::wstring target_name = fullPath(target);
        const std::wstring temporary_name = fullPath(temporary);
        replaced = target_exists ? ReplaceFileW(target_name.c_str(), temporary_name.c_str(), nullptr,
                                                REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                                 : MoveFileExW(temporary_name.c_str(), target_name.c_str(),
                                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!replaced) reason = lastErrorText();
    }
    if (!replaced) {
        DeleteFileW(temporary.wstring().c_str());
        fail(path, reason);
    }
#else
    struct stat target_stat
    {
    };
    const bool have_stat = target_exists && ::stat(path.c_str(), &target_stat) == 0;
    // O_EXCL makes the open fail if the name exists, even as a symbolic link. The mode, less the
    // umask, stays in force for a new target; an existing one passes on its own below.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int reason = errno;
        if (target_exists && (reason == EACCES || reason == EPERM || reason == EROFS)) {
            writeInPlace(path, bytes);
            return;
        }
        fail(path, errnoText(reason));
    }
    bool ok = writeAll(fd, bytes);
    if (ok && have_stat) {
        // Keep the target's permissions (and owner, where we may set it) on the file that replaces it.
        ok = ::fchmod(fd, target_stat.st_mode & 07777) == 0;
        if (ok && ::fchown(fd, target_stat.st_uid, target_stat.st_gid) != 0) errno = 0;
    }
    ok = ok && ::fsync(fd) == 0;
    int reason = errno;
    ::close(fd);
    // rename swaps the name in one step: whoever opens the path gets either the old file or the
    // complete new one.
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        reason = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        fail(path, errnoText(reason));
    }
#endif
}

// The open itself tests for an existing file, so of two callers at the same moment only one
// succeeds. False means that the name was taken and nothing was written; other failures throw.
bool createNewFile(const std::string& path, std::string_view bytes)
{
#ifdef _WIN32
    HANDLE file = openForWrite(path, CREATE_NEW);
    if (file == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) return false;
        fail(path, lastErrorText());
    }
    const bool ok = writeAll(file, bytes);
    const std::string reason = ok ? std::string() : lastErrorText();
    CloseHandle(file);
    if (!ok) fail(path, reason);
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        fail(path, errnoText(errno));
    }
    const bool ok = writeAll(fd, bytes);
    const int reason = errno;
    ::close(fd);
    if (!ok) fail(path, errnoText(reason));
#endif
    return true;
}

// The append modes place each write at the current end of the file, so several processes can add
// to one log without overwriting each other. The file is created when it does not exist.
void appendToFile(const std::string& path, std::string_view bytes)
{
#ifdef _WIN32
    HANDLE file = CreateFileW(wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) fail(path, lastErrorText());
    const bool ok = writeAll(file, bytes);
    const std::string reason = ok ? std::string() : lastErrorText();
    CloseHandle(file);
    if (!ok) fail(path, reason);
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) fail(path, errnoText(errno));
    const bool ok = writeAll(fd, bytes);
    const int reason = errno;
    ::close(fd);
    if (!ok) fail(path, errnoText(reason));
#endif
}

std::string environmentVariable(const char* name)
{
#ifdef _WIN32
    const wchar_t* value = _wgetenv(wide(name).c_str());
    // An unset variable and an empty one give the same result, so callers cannot tell them apart.
    return value ? utf8Path(std::filesystem::path(value)) : std::string();
#else
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
#endif
}

#ifdef _WIN32

int runProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    const auto cannotStart = [&program](const std::string& reason) {
        // This must always throw: the code after each call relies on not being reached, such as
        // the use of *found below.
        throw process_util::ProcessError(program + " could not be started: " + reason);
    };

    // Looked up on the PATH only: CreateProcessW on its own would also try the application's and the current
    // folder first.
    std::string executable = program;
    if (program.find_first_of("/\\:") == std::string::npos) {
        const auto found = process_util::findOnPath(program, environmentVariable("PATH"), ';');
        if (!found) cannotStart("not found on the PATH");
        executable = *found;
    }
    // CreateProcessW may write into the command line, so it gets a string of its own that can be
    // changed.
    std::wstring command_line = wide(process_util::windowsCommandLine(executable, arguments));

    // One pipe takes both the output and the error stream: the two are discarded alike, and a single reader can
    // never block while the child waits on the other stream.
    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) cannotStart(lastErrorText());
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (input == INVALID_HANDLE_VALUE) {
        const std::string reason = lastErrorText();
        CloseHandle(read_end);
        CloseHandle(write_end);
        cannotStart(reason);
    }

    // The child inherits these two handles and no other inheritable handle that the program holds at the moment.
    HANDLE inherited[2] = {input, write_end};
    SIZE_T attribute_size = 0;
    // This first call is expected to fail; it only reports how many bytes the list needs. The
    // second call sets the list up in the buffer.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attribute_size);
    std::vector<char> attribute_buffer(attribute_size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_buffer.data());
    const bool have_attributes = InitializeProcThreadAttributeList(attributes, 1, 0, &attribute_size);
    // The list keeps a pointer to inherited and no copy, so that array and attribute_buffer must
    // both live until CreateProcessW has returned.
    bool started = have_attributes && UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                                inherited, sizeof inherited, nullptr, nullptr);

    STARTUPINFOEXW startup{};
    // The size is that of the extended structure. Together with EXTENDED_STARTUPINFO_PRESENT it
    // makes Windows read lpAttributeList.
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = write_end;
    startup.StartupInfo.hStdError = write_end;
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION process{};
    // Handle inheritance must be switched on even though a list is given; the list only narrows
    // it. Naming the executable separately keeps Windows from guessing where its path ends at a
    // space.
    started = started && CreateProcessW(wide(executable).c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                        &startup.StartupInfo, &process);
    const std::string reason = started ? std::string() : lastErrorText();
    if (have_attributes) DeleteProcThreadAttributeList(attributes);
    // Only the child holds the writing end now, so reading ends when the child (and whatever inherited it) ends.
    CloseHandle(write_end);
    CloseHandle(input);
    if (!started) {
        CloseHandle(read_end);
        cannotStart(reason);
    }
    CloseHandle(process.hThread);

    char buffer[16384];
    DWORD read = 0;
    // The output is dropped, but it must be read or the child would block on a full pipe. ReadFile
    // fails once the last writing handle is closed, which ends the loop.
    while (ReadFile(read_end, buffer, sizeof buffer, &read, nullptr)) {
    }
    CloseHandle(read_end);

    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exit_code = 1;
    GetExitCodeProcess(process.hProcess, &exit_code);
    CloseHandle(process.hProcess);
    return static_cast<int>(exit_code);
}

#else

namespace {

// Owns both descriptors of a pipe, so a throwing cannotStart leaks none. The value -1 marks a
// closed end, which lets closeEnd run again on it, as the destructor does after the explicit
// calls.
struct Pipe
{
    int ends[2] = {-1, -1};
    ~Pipe()
    {
        closeEnd(0);
        closeEnd(1);
    }
    void closeEnd(int which)
    {
        if (ends[which] >= 0) ::close(ends[which]);
        ends[which] = -1;
    }
};

} // namespace

int runProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    const auto cannotStart = [&program](int error) {
        throw process_util::ProcessError(program + " could not be started: " + errnoText(error));
    };

    std::vector<std::string> argument_copies;
    argument_copies.reserve(arguments.size() + 1);
    argument_copies.push_back(program);
    argument_copies.insert(argument_copies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of argument_copies, so they are taken only once that
    // vector is complete; adding to it later could leave them dangling.
    for (std::string& argument : argument_copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // Close-on-exec from the start, so that a program started at the same time by another thread cannot inherit
    // our ends and keep the pipes open.
    Pipe output;
    Pipe error;
    if (::pipe2(output.ends, O_CLOEXEC) != 0 || ::pipe2(error.ends, O_CLOEXEC) != 0) cannotStart(errno);

    posix_spawn_file_actions_t actions;
    int result = posix_spawn_file_actions_init(&actions);
    if (result != 0) cannotStart(result);
    result = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The duplicate on the standard descriptor does not carry close-on-exec, so it survives into
    // the program while the original pipe ends close.
    if (result == 0) result = posix_spawn_file_actions_adddup2(&actions, output.ends[1], STDOUT_FILENO);
    if (result == 0) result = posix_spawn_file_actions_adddup2(&actions, error.ends[1], STDERR_FILENO);
    pid_t child = -1;
    // Looks the program up on the PATH when its name has no slash. The error comes back as the
    // return value, which is why result and not errno goes to cannotStart.
    if (result == 0) result = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // As long as this process held a writing end, the streams would never report their end and the
    // loop below would not finish.
    output.closeEnd(1);
    error.closeEnd(1);
    if (result != 0) cannotStart(result);

    // Both streams are read as they fill, so the child never waits on a full pipe.
    pollfd streams[2] = {{output.ends[0], POLLIN, 0}, {error.ends[0], POLLIN, 0}};
    int open_streams = 2;
    char buffer[16384];
    while (open_streams > 0) {
        if (::poll(streams, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (pollfd& stream : streams) {
            if (stream.fd < 0 || stream.revents == 0) continue;
            const ssize_t got = ::read(stream.fd, buffer, sizeof buffer);
            if (got > 0 || (got < 0 && (errno == EINTR || errno == EAGAIN))) continue;
            stream.fd = -1; // end of the stream (or an error): poll skips negative descriptors
            --open_streams;
        }
    }
    // Closed before the wait: if poll failed and the loop stopped early, a child that is still
    // writing gets an error instead of blocking on a full pipe while waitpid waits for it.
    output.closeEnd(0);
    error.closeEnd(0);

    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) throw process_util::ProcessError(program + ": waiting for it failed: " + errnoText(errno));
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // The shells' convention for a program ended by a signal: SIGKILL, number 9, gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

#endif

namespace testing {
void setWriteHook(WriteHook hook)
{
    // An empty hook lifts the limit again, as allowedBytes then grants each request in full.
    writeHook() = std::move(hook);
}

void setEnvironmentVariable(const char* name, const char* value)
{
#ifdef _WIN32
    // An empty value removes the variable on Windows, so a null value has the same effect here as
    // unsetenv has below.
    _wputenv_s(wide(name).c_str(), value ? wide(value).c_str() : L"");
#else
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
#endif
}
} // namespace testing

} // namespace platform
