// format_check.h: whether a product file's text is still valid JSON or well-formed XML, judged by its file name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace format_check {

enum class Format { None, Json, Xml };

// The format that a file's name says: ".json" is JSON (comments allowed, as .NET's configuration reader allows
// them), ".config" and ".xml" are XML; any other name has none. Case is ignored, as Windows ignores it.
Format formatOf(std::string_view path);
// "JSON", "XML".
const char* formatName(Format format);

// Why the text does not parse in that format (the parser's own reason), or nothing when it does. XML is parsed
// without loading a DTD, substituting entities or touching the network. Format::None always parses.
std::optional<std::string> parseProblem(Format format, std::string_view text);

} // namespace format_check
