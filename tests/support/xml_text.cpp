// xml_text.cpp: text put into XML that the tests write by hand.
#include "xml_text.h"

// Escapes in a single pass into a separate string, so the ampersand of a reference just written is
// not escaped again; a&b grows from three characters to seven.
std::string xmlEscaped(const std::string& text)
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
