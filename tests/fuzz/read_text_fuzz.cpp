// read_text_fuzz.cpp: whole-file reading. Valid UTF-8 comes back as the same text with every CR LF and lone CR
// turned into a line feed (a byte-order mark kept); anything else is a failed read with an empty text.
#include "fuzz_support.h"
#include "test_files.h"

#include "installer_utils.h"
#include "line_ends.h"
#include "platform.h"
#include "platform_files.h"
#include "utf8_util.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    fuzz::enterScratchFolder("read_text");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const bool valid = fuzz::validUtf8(bytes);
    const std::string expected = valid ? fuzz::normalisedLineEnds(bytes) : std::string();

    fuzz::require(line_ends::isValidUtf8(bytes) == valid, "isValidUtf8 disagrees with the UTF-8 byte ranges");
    fuzz::require(line_ends::normaliseLineEnds(bytes) == fuzz::normalisedLineEnds(bytes),
                  "normaliseLineEnds does not turn exactly every CR LF and lone CR into a line feed");

    std::string in_place = bytes;
    const bool normalised = line_ends::normaliseText(in_place);
    fuzz::require(normalised == valid, "normaliseText accepts invalid or refuses valid UTF-8");
    if (normalised) fuzz::require(in_place == expected, "normaliseText changed more than the line ends");

    writeFile("input.txt", bytes);
    std::string text = "left over from an earlier read";
    const platform::ReadResult result = installer_utils::readTextFile("input.txt", text);
    const bool read = static_cast<bool>(result);
    fuzz::require(read == valid, "readTextFile accepts invalid or refuses valid UTF-8");
    fuzz::require(
        read || (result.status == platform::ReadStatus::NotUtf8 && result.bad_offset == utf8_util::firstInvalid(bytes)),
        "readTextFile says another reason or offset than the first byte that is not UTF-8");
    fuzz::require(text == expected, "readTextFile gave another text than the file's with line ends normalised");

    // What is written back with CR LF line ends reads as the same text.
    if (valid) {
        std::string again = line_ends::toLineEnds(expected, "\r\n");
        fuzz::require(line_ends::normaliseText(again) && again == expected, "CR LF line ends do not read back");
    }
    return 0;
}
