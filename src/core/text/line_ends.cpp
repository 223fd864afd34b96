// line_ends.cpp: line ends and UTF-8 checks of whole texts.
#include "line_ends.h"

#include "utf8_util.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define TARVIK_HAVE_SSE2 1
#else
#define TARVIK_HAVE_SSE2 0
#endif

namespace line_ends {

std::string toLineEnds(std::string_view text, std::string_view line_end)
{
    if (line_end == "\n") return std::string(text);
    std::string out;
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
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool isValidUtf8(std::string_view text)
{
    return utf8_util::firstInvalid(text) == std::string_view::npos;
}

namespace {

constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;

std::uint64_t loadWord(const char* at)
{
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Whether any of the eight bytes of word is a CR or has its high bit set.
bool hasSpecialByte(std::uint64_t word)
{
    const std::uint64_t x = word ^ 0x0D0D0D0D0D0D0D0DULL;
    return ((word | ((x - 0x0101010101010101ULL) & ~x)) & HIGH_BITS) != 0;
}

// Moves the blocks of plain ASCII without a CR that begin at read to write, as far as they go; read and write end at
// the first byte that must be looked at on its own (or at the end). write is never past read.
inline void movePlainBlocks(char* data, std::size_t size, std::size_t& read, std::size_t& write)
{
#if TARVIK_HAVE_SSE2
    while (read + 16 <= size) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + read));
        const int special = _mm_movemask_epi8(_mm_or_si128(block, _mm_cmpeq_epi8(block, _mm_set1_epi8('\r'))));
        if (special) {
            const auto plain = static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(special)));
            // Storing the whole block is safe once the text has shrunk by 16 bytes: it then cannot reach the bytes
            // after the plain ones, which are still to be read.
            if (read - write >= 16)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(data + write), block);
            else if (write != read)
                std::memmove(data + write, data + read, plain);
            write += plain;
            read += plain;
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
        if (hasSpecialByte(word)) break;
        if (write != read) std::memcpy(data + write, &word, sizeof word);
        write += 8;
        read += 8;
    }
}

// Moves the one character at read (read < size): a CR or CR LF becomes a line feed. False for bytes that are not
// UTF-8.
inline bool moveCharacter(char* data, std::size_t size, std::size_t& read, std::size_t& write)
{
    const auto c = static_cast<unsigned char>(data[read]);
    if (c == '\r') {
        data[write++] = '\n';
        ++read;
        if (read < size && data[read] == '\n') ++read;
        return true;
    }
    if (c < 0x80) {
        data[write++] = data[read++];
        return true;
    }
    const std::size_t length = utf8_util::decode(std::string_view(data, size), read).length;
    if (length == 0) return false;
    for (std::size_t k = 0; k < length; ++k)
        data[write++] = data[read++];
    return true;
}

} // namespace

bool normaliseText(std::string& text)
{
    // Product files run to hundreds of kilobytes: blocks of plain ASCII without a CR, by far the most of a file,
    // are moved whole; only CRs and multi-byte characters are looked at one by one.
    char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t read = 0;
    std::size_t write = 0; // never past read: the text shrinks where a CR LF becomes a line feed
    while (read < size) {
        movePlainBlocks(data, size, read, write);
        if (read >= size) break;
        if (!moveCharacter(data, size, read, write)) return false;
    }
    text.resize(write);
    return true;
}

} // namespace line_ends
