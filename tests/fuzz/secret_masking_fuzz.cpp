// secret_masking_fuzz.cpp: the secret finder (names ruled out by their letters, tags without attributes skipped)
// against the reference it replaced: the same spans on every text and the same answer for every name.
//
// Input: each byte chooses one piece of the text (secret_masking_property.h); with a first byte of 0 the rest is
// taken as the text itself, byte for byte.
#include "fuzz_support.h"
#include "secret_masking_property.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::string text = data[0] == 0 ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1)
                                          : secret_masking_property::textOf(data + 1, size - 1);
    const std::string difference = secret_masking_property::firstDifference(text);
    fuzz::require(difference.empty(), difference + " on: " + text);
    return 0;
}
