// xml_text.h: text put into XML that the tests write by hand.
#pragma once

#include <string>

// The text as element content or an attribute value: the markup characters and the carriage return (which a reader
// would turn into a line feed) as references.
inline std::string xmlEscaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
    return out;
}
