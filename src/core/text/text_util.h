// text_util.h: small UTF-8 text helpers shared by the modules (trimming, quoting for messages).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace text_util {

// Removes leading and trailing ASCII spaces only (tabs and line feeds stay).
std::string trimBlanks(std::string_view text);
// Removes leading and trailing white space of every kind: ASCII and Unicode spaces, tabs, line ends.
std::string trimWhitespace(std::string_view text);
// True when text is valid UTF-8 made only of characters that XML 1.0 allows in text.
bool isXmlText(std::string_view text);

// False for the characters that messages show as escapes: Unicode categories Cc, Cf, Cs, Co, Cn, Zl, Zp and Zs,
// except the ASCII space.
bool isPrintable(char32_t c);
// The text as a quoted literal: between single quotes, or double quotes when it holds a single quote and no double
// quote; inside, a backslash is doubled, tab, line feed and carriage return read \t, \n and \r, the enclosing quote
// gets a backslash, and any other character that does not print reads \xNN, \uNNNN or \UNNNNNNNN (the shortest). A byte
// that is not part of UTF-8 reads \udcNN, NN being the byte.
std::string quoteLiteral(std::string_view text);
// The text as a message shows a name or a folder: as it is, but with the characters that quoteLiteral escapes (tab,
// line feed, carriage return, any other that does not print, a byte that is not UTF-8) as its escapes; backslashes
// and quotes stay as they are.
std::string showUnprintable(std::string_view text);
// A bracketed list of quoted literals separated by a comma and a blank: ['a', "it's"]; an empty list is [].
std::string listLiteral(const std::vector<std::string>& items);
// The count and the noun that fits it: "1 file", "2 files", "0 files".
std::string plural(std::size_t count, const char* one, const char* many);
// The items one after the other with separator between them; "" for none.
std::string join(const std::vector<std::string>& items, std::string_view separator = ", ");

} // namespace text_util
