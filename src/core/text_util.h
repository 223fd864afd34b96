// text_util.h: small UTF-8 text helpers shared by the modules (trimming, quoting for messages).
#pragma once

#include <string>
#include <string_view>

namespace text_util {

// Removes leading and trailing ASCII spaces only (tabs and line feeds stay).
std::string trimBlanks(std::string_view text);
// Removes leading and trailing white space of every kind: ASCII and Unicode spaces, tabs, line ends.
std::string trimWhitespace(std::string_view text);
// True when text is valid UTF-8 made only of characters that XML 1.0 allows in text.
bool isXmlText(std::string_view text);

} // namespace text_util
