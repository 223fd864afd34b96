// line_ends.h: line ends and UTF-8 checks of whole texts, the same on every system (only the default line end
// written differs, see platform::LINE_END).
#pragma once

#include "platform.h"

#include <string>
#include <string_view>

namespace line_ends {

// "\n" -> line_end (pure, so tests can check both platforms' forms).
std::string toLineEnds(std::string_view text, std::string_view line_end = platform::LINE_END);
// CR LF and a lone CR each become "\n".
std::string normaliseLineEnds(std::string_view text);
bool isValidUtf8(std::string_view text);
// Both at once, in place, for whole files: false (text then unspecified) when text is not valid UTF-8, otherwise
// its line ends normalised as normaliseLineEnds does.
bool normaliseText(std::string& text);

} // namespace line_ends
