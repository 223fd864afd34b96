// fuzz_support.h: what the fuzz targets share beside the test-support library: reporting a broken property, a scratch
// folder to work in, and a UTF-8 check of their own (by the byte ranges that UTF-8 allows, independent of the
// product's decoder).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fuzz {

// A broken property is a crash to libFuzzer: it stops, reports the message and keeps the input.
void require(bool condition, std::string_view what);

// Makes a fresh, empty folder the current directory, once per process: targets that read and write files work there
// as the application folder. It lies in memory (/dev/shm) where there is such a place, since a target writes a file
// for every input; it is removed when the target ends normally.
void enterScratchFolder(const char* target);

// The length of the UTF-8 sequence at s[i], 0 when the bytes there are not one (RFC 3629, table 3-7 of Unicode).
std::size_t utf8Length(std::string_view s, std::size_t i);

bool validUtf8(std::string_view s);

// The code point of the valid sequence of `length` bytes at s[i].
char32_t codePoint(std::string_view s, std::size_t i, std::size_t length);

// The bytes as valid UTF-8: every byte that starts no valid sequence becomes '?'.
std::string asUtf8(std::string_view s);

// CR LF and a lone CR each become "\n".
std::string normalisedLineEnds(std::string_view s);

} // namespace fuzz
