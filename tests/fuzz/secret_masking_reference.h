// secret_masking_reference.h: the secret finder as it was before it learnt to rule names out by their letters and
// to skip tags without attributes: the reference that the fast one must agree with on every text, span for span.
// Kept as it was, character tests of <cctype> and all; shared by the masking's fuzz target and its unit table.
#pragma once

#include "secret_masking.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace secret_masking_reference {

using secret_masking::Span;

inline bool isSensitiveName(std::string_view name);

namespace detail {

// The names of secrets, as words. A multi-word entry also matches as one word ("apikey"), or at the end of one
// ("sharedaccesskey"), as connection strings write their keys in any case.
struct SensitiveName
{
    std::string_view joined;                 // the words written as one
    std::array<std::string_view, 3> words{}; // the first `count` of them
    std::size_t count = 1;
};
constexpr std::array<SensitiveName, 16> SENSITIVE_NAMES{{
    {"password", {"password"}},
    {"passwd", {"passwd"}},
    {"pwd", {"pwd"}},
    {"secret", {"secret"}},
    {"token", {"token"}},
    {"credential", {"credential"}},
    {"credentials", {"credentials"}},
    {"apikey", {"api", "key"}, 2},
    {"privatekey", {"private", "key"}, 2},
    {"signingkey", {"signing", "key"}, 2},
    {"accesskey", {"access", "key"}, 2},
    {"accountkey", {"account", "key"}, 2},
    {"encryptionkey", {"encryption", "key"}, 2},
    {"sharedkey", {"shared", "key"}, 2},
    {"sharedaccesssignature", {"shared", "access", "signature"}, 3},
    {"clientsecret", {"client", "secret"}, 2},
}};

// A word after a secret's name that makes the name one about the secret, whose value is no secret.
constexpr std::array<std::string_view, 11> QUALIFIERS{"lifetime", "expiry", "expiration", "timeout", "length", "hint",
                                                      "url",      "uri",    "endpoint",   "policy",  "header"};

inline char lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

inline bool isAlnum(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

inline bool isUpper(char c)
{
    return std::isupper(static_cast<unsigned char>(c)) != 0;
}

inline bool isLower(char c)
{
    return std::islower(static_cast<unsigned char>(c)) != 0;
}

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Whether a camel or Pascal case word begins at i: "aB" or the last capital of a run before a small letter ("JWTSi").
inline bool wordBeginsAt(std::string_view name, std::size_t i)
{
    if (i == 0 || !isUpper(name[i])) return false;
    if (isLower(name[i - 1]) || std::isdigit(static_cast<unsigned char>(name[i - 1]))) return true;
    return isUpper(name[i - 1]) && i + 1 < name.size() && isLower(name[i + 1]);
}

// The name's words in small letters, split where camel case begins a word too when camel_case is set.
inline std::vector<std::string> wordsOf(std::string_view name, bool camel_case)
{
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (!isAlnum(c) || (camel_case && wordBeginsAt(name, i))) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        }
        if (isAlnum(c)) word += lower(c);
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

inline bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// How many words the entry takes at words[at]; 0 when it does not match there.
inline std::size_t matchAt(const std::vector<std::string>& words, std::size_t at, const SensitiveName& entry)
{
    if (endsWith(words[at], entry.joined)) return 1;
    if (entry.count == 1 || at + entry.count > words.size()) return 0;
    for (std::size_t i = 0; i < entry.count; ++i) {
        if (words[at + i] != entry.words[i]) return 0;
    }
    return entry.count;
}

inline bool isQualifier(const std::string& word)
{
    return std::find(QUALIFIERS.begin(), QUALIFIERS.end(), word) != QUALIFIERS.end();
}

// Where the value after the "=" at `at` begins: past blanks.
inline std::size_t pastBlanks(std::string_view text, std::size_t at)
{
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return at;
}

// The span of the value that begins at `at`.
inline Span valueAt(std::string_view text, std::size_t at)
{
    const char first = at < text.size() ? text[at] : '\0';
    if (first == '"' || first == '\'') {
        for (std::size_t i = at + 1; i < text.size(); ++i) {
            if (text[i] == '\n' || text[i] == '\r') return {at + 1, i};
            if (text[i] != first) continue;
            if (i + 1 < text.size() && text[i + 1] == first) {
                ++i; // a doubled quote belongs to the value
                continue;
            }
            return {at + 1, i};
        }
        return {at + 1, text.size()};
    }
    return {at, std::min(text.find_first_of(";\"'<\n\r", at), text.size())};
}

inline bool isKeyCharacter(char c)
{
    return isAlnum(c) || c == '_' || c == '-' || c == '.' || isBlank(c);
}

// name=value: the name runs back from the "=" over letters, digits, "_", "-", "." and blanks.
inline void addPairSpans(std::string_view text, std::vector<Span>& spans)
{
    std::size_t resume = 0;
    for (std::size_t at = text.find('='); at != std::string_view::npos; at = text.find('=', at + 1)) {
        if (at < resume) continue;
        std::size_t begin = at;
        while (begin > 0 && isKeyCharacter(text[begin - 1]))
            --begin;
        if (!isSensitiveName(text.substr(begin, at - begin))) continue;
        const Span span = valueAt(text, pastBlanks(text, at + 1));
        if (span.end > span.begin) spans.push_back(span);
        resume = span.end;
    }
}

// The end of the JSON string whose opening quote is at `at` (the index of its closing quote), on its line; npos when
// it does not end there.
inline std::size_t jsonStringEnd(std::string_view text, std::size_t at)
{
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i;
        } else if (text[i] == '\n' || text[i] == '\r') {
            return std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

// "name": "value".
inline void addJsonSpans(std::string_view text, std::vector<Span>& spans)
{
    std::size_t at = text.find('"');
    while (at != std::string_view::npos) {
        const std::size_t name_end = jsonStringEnd(text, at);
        if (name_end == std::string_view::npos) {
            at = text.find('"', at + 1);
            continue;
        }
        std::size_t next = name_end + 1;
        while (next < text.size() && std::isspace(static_cast<unsigned char>(text[next])))
            ++next;
        if (next < text.size() && text[next] == ':') {
            std::size_t value = next + 1;
            while (value < text.size() && std::isspace(static_cast<unsigned char>(text[value])))
                ++value;
            const std::size_t value_end =
                value < text.size() && text[value] == '"' ? jsonStringEnd(text, value) : std::string_view::npos;
            if (value_end != std::string_view::npos) {
                if (value_end > value + 1 && isSensitiveName(text.substr(at + 1, name_end - at - 1)))
                    spans.push_back({value + 1, value_end});
                at = text.find('"', value_end + 1);
                continue;
            }
        }
        at = text.find('"', name_end + 1);
    }
}

struct Attribute
{
    std::string name; // in small letters
    Span value;
};

// The attributes of the tag whose "<" is at `at`, up to its ">" (over line ends: web.config puts attributes on lines
// of their own); `end` is where it stopped.
inline std::vector<Attribute> tagAttributes(std::string_view text, std::size_t at, std::size_t& end)
{
    std::vector<Attribute> attributes;
    std::size_t i = at + 1;
    while (i < text.size() && text[i] != '>' && text[i] != '<') {
        if (!isAlnum(text[i])) {
            ++i;
            continue;
        }
        const std::size_t name_begin = i;
        while (i < text.size() && (isAlnum(text[i]) || text[i] == '_' || text[i] == '-' || text[i] == ':'))
            ++i;
        const std::string_view name = text.substr(name_begin, i - name_begin);
        std::size_t value = pastBlanks(text, i);
        if (value >= text.size() || text[value] != '=') continue;
        value = pastBlanks(text, value + 1);
        if (value >= text.size() || (text[value] != '"' && text[value] != '\'')) continue;
        const std::size_t close = text.find_first_of(std::string_view(&text[value], 1), value + 1);
        const std::size_t value_end = std::min(close, text.size());
        std::string lowered;
        for (const char c : name)
            lowered += lower(c);
        attributes.push_back({lowered, {value + 1, value_end}});
        i = value_end + 1;
    }
    end = i;
    return attributes;
}

// <add key="SmtpPassword" value="..."/> and <add name="ApiToken" connectionString="..."/>, in either order.
inline void addTagSpans(std::string_view text, std::vector<Span>& spans)
{
    std::size_t at = text.find('<');
    while (at != std::string_view::npos) {
        std::size_t end = at;
        const std::vector<Attribute> attributes = tagAttributes(text, at, end);
        const bool sensitive = std::any_of(attributes.begin(), attributes.end(), [&](const Attribute& attribute) {
            return (attribute.name == "key" || attribute.name == "name") &&
                   isSensitiveName(text.substr(attribute.value.begin, attribute.value.end - attribute.value.begin));
        });
        for (const Attribute& attribute : attributes) {
            if (sensitive && (attribute.name == "value" || attribute.name == "connectionstring") &&
                attribute.value.end > attribute.value.begin)
                spans.push_back(attribute.value);
        }
        at = text.find('<', std::max(end, at + 1));
    }
}

// The spans sorted, with those that overlap made one.
inline std::vector<Span> merged(std::vector<Span> spans)
{
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    std::vector<Span> out;
    for (const Span& span : spans) {
        if (!out.empty() && span.begin < out.back().end)
            out.back().end = std::max(out.back().end, span.end);
        else
            out.push_back(span);
    }
    return out;
}

inline bool holdsSensitiveWords(const std::vector<std::string>& words)
{
    for (std::size_t at = 0; at < words.size(); ++at) {
        for (const SensitiveName& entry : SENSITIVE_NAMES) {
            const std::size_t taken = matchAt(words, at, entry);
            if (taken == 0) continue;
            if (at + taken >= words.size() || !isQualifier(words[at + taken])) return true;
        }
    }
    return false;
}

} // namespace detail

// Also split at the separators alone: "PassWord" and "SMTPPASSWORD" are written so in connection strings.
inline bool isSensitiveName(std::string_view name)
{
    return detail::holdsSensitiveWords(detail::wordsOf(name, true)) ||
           detail::holdsSensitiveWords(detail::wordsOf(name, false));
}

inline std::vector<Span> secretSpans(std::string_view text)
{
    std::vector<Span> spans;
    detail::addPairSpans(text, spans);
    if (text.find('"') != std::string_view::npos) detail::addJsonSpans(text, spans);
    if (text.find('<') != std::string_view::npos) detail::addTagSpans(text, spans);
    return detail::merged(std::move(spans));
}

} // namespace secret_masking_reference
