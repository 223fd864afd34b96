// json_value.h: a small JSON reader and string writer for test files that PowerShell reads and writes.
#pragma once

#include "utf8_util.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace json {

// Reads JSON text into a tree of Values and writes single strings back as JSON literals. parse()
// runs a Parser over the text, which descends recursively through nested arrays and objects and
// throws std::runtime_error with the offset when it meets something unexpected. A Value's kind
// tells which of its other fields carries the content; the rest keep their defaults. Strings are
// held as UTF-8 throughout, and quote() escapes only what JSON requires.
struct Value
{
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string string; // UTF-8
    std::vector<Value> array;
    // An object's members in the file's order: names[i] names members[i].
    std::vector<std::string> names;
    // Grows in step with names, so both have the same length. A repeated name is kept twice.
    std::vector<Value> members;

    // The member of that name; throws when there is none.
    const Value& operator[](std::string_view key) const
    {
        // The first match wins: for {"a":1,"a":2} the key "a" gives 1. A Value that is not an
        // object has no names and so always ends in the throw.
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == key) return members[i];
        }
        throw std::runtime_error("JSON: no member \"" + std::string(key) + "\"");
    }
};

namespace detail {

// Recursive descent over a view of the text. m_at is the offset of the next unread character and
// never passes the end; each method starts there and leaves it just after what it consumed.
class Parser
{
  public:
    explicit Parser(std::string_view text) : m_text(text)
    {
        // A byte-order mark is not part of the document.
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF") m_at = 3;
    }

    Value document()
    {
        Value value = parseValue();
        skipBlanks();
        // Only blanks may follow the value, so "1 2" is refused rather than read as 1.
        if (m_at != m_text.size()) fail("text after the value");
        return value;
    }

  private:
    [[noreturn]] void fail(const std::string& what) const
    {
        throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(m_at));
    }

    void skipBlanks()
    {
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }

    // Consumes word only if it comes next, and otherwise leaves the position alone. Near the end
    // substr gives a shorter piece, which simply does not match. Unlike expect(), it skips no
    // blanks, so callers do that first.
    bool take(std::string_view word)
    {
        if (m_text.substr(m_at, word.size()) != word) return false;
        m_at += word.size();
        return true;
    }

    void expect(char c)
    {
        skipBlanks();
        if (m_at >= m_text.size() || m_text[m_at] != c) fail(std::string("expected '") + c + "'");
        ++m_at;
    }

    Value parseValue()
    {
        skipBlanks();
        if (m_at >= m_text.size()) fail("unexpected end");
        Value value;
        const char c = m_text[m_at];
        if (c == '{') {
            value.kind = Value::Kind::Object;
            ++m_at;
            skipBlanks();
            // The empty object is handled before the loop, which demands a name on each round.
            // That is also why a comma before the closing brace fails.
            if (m_at < m_text.size() && m_text[m_at] == '}') {
                ++m_at;
                return value;
            }
            while (true) {
                skipBlanks();
                value.names.push_back(parseString());
                expect(':');
                value.members.push_back(parseValue());
                skipBlanks();
                if (take("}")) return value;
                expect(',');
            }
        }
        if (c == '[') {
            value.kind = Value::Kind::Array;
            ++m_at;
            skipBlanks();
            // As with objects, only here may the bracket close without a value; in [1,] the next
            // parseValue() meets the bracket and fails.
            if (take("]")) return value;
            while (true) {
                value.array.push_back(parseValue());
                skipBlanks();
                if (take("]")) return value;
                expect(',');
            }
        }
        if (c == '"') {
            value.kind = Value::Kind::String;
            value.string = parseString();
            return value;
        }
        if (take("true") || take("false")) {
            value.kind = Value::Kind::Bool;
            // m_at is now past the word, so four back is the 't' of "true" but the 'a' of "false".
            value.boolean = m_text[m_at - 4] == 't';
            return value;
        }
        // The kind is already Null by default.
        if (take("null")) return value;
        // Collects the longest run of characters that can occur in a number and leaves the
        // conversion to stod: "1.5e3," stops at the comma and gives 1500.
        const std::size_t start = m_at;
        while (m_at < m_text.size() && std::string_view("+-.0123456789eE").find(m_text[m_at]) != std::string_view::npos)
            ++m_at;
        if (start == m_at) fail("unexpected character");
        value.kind = Value::Kind::Number;
        value.number = std::stod(std::string(m_text.substr(start, m_at - start)));
        return value;
    }

    char32_t hex4()
    {
        if (m_at + 4 > m_text.size()) fail("short \\u escape");
        const std::string digits(m_text.substr(m_at, 4));
        m_at += 4;
        return static_cast<char32_t>(std::stoul(digits, nullptr, 16));
    }

    std::string parseString()
    {
        if (m_at >= m_text.size() || m_text[m_at] != '"') fail("expected a string");
        ++m_at;
        std::string out;
        while (true) {
            if (m_at >= m_text.size()) fail("unterminated string");
            const char c = m_text[m_at++];
            if (c == '"') return out;
            if (c != '\\') {
                // Bytes outside escapes are copied unchanged, so multi-byte UTF-8 characters pass
                // through whole.
                out += c;
                continue;
            }
            if (m_at >= m_text.size()) fail("unterminated escape");
            const char escaped = m_text[m_at++];
            switch (escaped) {
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                char32_t cp = hex4();
                if (cp >= 0xD800 && cp < 0xDC00 && take("\\u")) {
                    const char32_t low = hex4();
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                utf8_util::append(out, cp);
                break;
            }
            default:
                out += escaped; // \" \\ \/
            }
        }
    }

    // Not a copy: the caller's text must outlive the parser.
    std::string_view m_text;
    std::size_t m_at = 0;
};

} // namespace detail

// The result holds its own copies of all strings, so text need only live until this returns.
inline Value parse(std::string_view text)
{
    return detail::Parser(text).document();
}

// A JSON string literal of UTF-8 text.
inline std::string quote(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the test for
        // control characters below.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            static constexpr char digits[] = "0123456789abcdef";
            out += "\\u00";
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace json
