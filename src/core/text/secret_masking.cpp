// secret_masking.cpp: finding and hiding the secrets in texts that the program shows.
#include "secret_masking.h"

#include "text_util.h"

#include <algorithm>
#include <array>

namespace secret_masking {
namespace {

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

// Pieces of which every entry of SENSITIVE_NAMES holds one (in its joined form and among its words alike): a name
// that holds none of them in any case is no secret's, whatever its words. Most names that a text holds (add key,
// value, Setting42) are ruled out by them before they are taken apart into words.
constexpr std::array<std::string_view, 12> NAME_PIECES{"passw",      "pwd",     "secret",     "token",
                                                       "credential", "api",     "private",    "signing",
                                                       "access",     "account", "encryption", "shared"};

// The characters are compared as ASCII: the names of SENSITIVE_NAMES are, and a byte of a multi-byte character is
// no letter of a name.
constexpr bool isUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

constexpr bool isLower(char c)
{
    return c >= 'a' && c <= 'z';
}

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr bool isAlnum(char c)
{
    return isUpper(c) || isLower(c) || isDigit(c);
}

constexpr char lower(char c)
{
    return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

constexpr bool isSpace(char c)
{
    return isBlank(c) || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whether text, in any case, is `word` (in small letters).
constexpr bool equalsInAnyCase(std::string_view text, std::string_view word)
{
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lower(text[i]) != word[i]) return false;
    }
    return true;
}

// The first letters of NAME_PIECES, by byte.
constexpr std::array<bool, 256> PIECE_FIRST_LETTERS = [] {
    std::array<bool, 256> letters{};
    for (const std::string_view piece : NAME_PIECES)
        letters[static_cast<unsigned char>(piece[0])] = true;
    return letters;
}();

// Whether the name holds one of NAME_PIECES in any case: only such a name can be sensitive.
bool holdsNamePiece(std::string_view name)
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = lower(name[i]);
        if (!PIECE_FIRST_LETTERS[static_cast<unsigned char>(c)]) continue;
        for (const std::string_view piece : NAME_PIECES) {
            if (piece[0] == c && equalsInAnyCase(name.substr(i, piece.size()), piece)) return true;
        }
    }
    return false;
}

// Whether a camel or Pascal case word begins at i: "aB" or the last capital of a run before a small letter ("JWTSi").
bool wordBeginsAt(std::string_view name, std::size_t i)
{
    if (i == 0 || !isUpper(name[i])) return false;
    if (isLower(name[i - 1]) || isDigit(name[i - 1])) return true;
    return isUpper(name[i - 1]) && i + 1 < name.size() && isLower(name[i + 1]);
}

// The name's words in small letters, split where camel case begins a word too when camel_case is set.
std::vector<std::string> wordsOf(std::string_view name, bool camel_case)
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

bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// How many words the entry takes at words[at]; 0 when it does not match there.
std::size_t matchAt(const std::vector<std::string>& words, std::size_t at, const SensitiveName& entry)
{
    if (endsWith(words[at], entry.joined)) return 1;
    if (entry.count == 1 || at + entry.count > words.size()) return 0;
    for (std::size_t i = 0; i < entry.count; ++i) {
        if (words[at + i] != entry.words[i]) return 0;
    }
    return entry.count;
}

bool isQualifier(const std::string& word)
{
    return std::find(QUALIFIERS.begin(), QUALIFIERS.end(), word) != QUALIFIERS.end();
}

// Where the value after the "=" at `at` begins: past blanks.
std::size_t pastBlanks(std::string_view text, std::size_t at)
{
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return at;
}

// Where an unquoted value ends.
constexpr bool isValueEnd(char c)
{
    return c == ';' || c == '"' || c == '\'' || c == '<' || c == '\n' || c == '\r';
}

// The span of the value that begins at `at`.
Span valueAt(std::string_view text, std::size_t at)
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
    std::size_t end = at;
    while (end < text.size() && !isValueEnd(text[end]))
        ++end;
    return {at, end};
}

constexpr bool isKeyCharacter(char c)
{
    return isAlnum(c) || c == '_' || c == '-' || c == '.' || isBlank(c);
}

// name=value: the name runs back from the "=" over letters, digits, "_", "-", "." and blanks.
void addPairSpans(std::string_view text, std::vector<Span>& spans)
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
std::size_t jsonStringEnd(std::string_view text, std::size_t at)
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

std::size_t pastSpaces(std::string_view text, std::size_t at)
{
    while (at < text.size() && isSpace(text[at]))
        ++at;
    return at;
}

// "name": "value".
void addJsonSpans(std::string_view text, std::vector<Span>& spans)
{
    std::size_t at = text.find('"');
    while (at != std::string_view::npos) {
        const std::size_t name_end = jsonStringEnd(text, at);
        if (name_end == std::string_view::npos) {
            at = text.find('"', at + 1);
            continue;
        }
        const std::size_t next = pastSpaces(text, name_end + 1);
        if (next < text.size() && text[next] == ':') {
            const std::size_t value = pastSpaces(text, next + 1);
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

constexpr bool isAttributeNameCharacter(char c)
{
    return isAlnum(c) || c == '_' || c == '-' || c == ':';
}

// Where a tag's attributes stop when it has none: its ">" or the "<" of the next one; the "=" before either when
// there is one (text.size() when there is none of them).
std::size_t tagStop(std::string_view text, std::size_t at)
{
    while (at < text.size() && text[at] != '>' && text[at] != '<' && text[at] != '=')
        ++at;
    return at;
}

// The attributes of the tag whose "<" is at `at`, up to its ">" (over line ends: web.config puts attributes on lines
// of their own): the values of its value and connectionString attributes that are not empty are added to spans when
// one of its key or name attributes is sensitive. Returns where it stopped.
std::size_t addTagValueSpans(std::string_view text, std::size_t at, std::vector<Span>& spans)
{
    std::size_t i = tagStop(text, at + 1);
    if (i >= text.size() || text[i] != '=') return i; // no attribute, the common case of a comment
    const std::size_t first_span = spans.size();
    bool sensitive = false;
    i = at + 1;
    while (i < text.size() && text[i] != '>' && text[i] != '<') {
        if (!isAlnum(text[i])) {
            ++i;
            continue;
        }
        const std::size_t name_begin = i;
        while (i < text.size() && isAttributeNameCharacter(text[i]))
            ++i;
        const std::string_view name = text.substr(name_begin, i - name_begin);
        std::size_t value = pastBlanks(text, i);
        if (value >= text.size() || text[value] != '=') continue;
        value = pastBlanks(text, value + 1);
        if (value >= text.size() || (text[value] != '"' && text[value] != '\'')) continue;
        const std::size_t value_end = std::min(text.find(text[value], value + 1), text.size());
        const Span span{value + 1, value_end};
        if (equalsInAnyCase(name, "key") || equalsInAnyCase(name, "name")) {
            sensitive = sensitive || isSensitiveName(text.substr(span.begin, span.end - span.begin));
        } else if ((equalsInAnyCase(name, "value") || equalsInAnyCase(name, "connectionstring")) &&
                   span.end > span.begin) {
            spans.push_back(span);
        }
        i = value_end + 1;
    }
    if (!sensitive) spans.resize(first_span);
    return i;
}

// <add key="SmtpPassword" value="..."/> and <add name="ApiToken" connectionString="..."/>, in either order.
void addTagSpans(std::string_view text, std::vector<Span>& spans)
{
    std::size_t at = text.find('<');
    while (at != std::string_view::npos) {
        const std::size_t end = addTagValueSpans(text, at, spans);
        at = text.find('<', std::max(end, at + 1));
    }
}

// The spans sorted, with those that overlap made one.
std::vector<Span> merged(std::vector<Span> spans)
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

bool holdsSensitiveWords(const std::vector<std::string>& words)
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

} // namespace

// Also split at the separators alone: "PassWord" and "SMTPPASSWORD" are written so in connection strings.
bool isSensitiveName(std::string_view name)
{
    if (!holdsNamePiece(name)) return false;
    return holdsSensitiveWords(wordsOf(name, true)) || holdsSensitiveWords(wordsOf(name, false));
}

std::vector<Span> secretSpans(std::string_view text)
{
    std::vector<Span> spans;
    addPairSpans(text, spans);
    if (text.find('"') != std::string_view::npos) addJsonSpans(text, spans);
    if (text.find('<') != std::string_view::npos) addTagSpans(text, spans);
    return merged(std::move(spans));
}

std::string maskSpans(std::string_view text, const std::vector<Span>& spans)
{
    std::string out;
    std::size_t at = 0;
    for (const Span& span : spans) {
        // Drops a span that is empty, runs past the text or starts before the end of the last one
        // used; this also keeps both substr calls in range.
        if (span.begin < at || span.end > text.size() || span.begin >= span.end) continue;
        // Each gap is scanned as a text of its own, so no secret found there can reach into a
        // given span.
        out += maskSecrets(text.substr(at, span.begin - at));
        out += MASK;
        at = span.end;
    }
    out += maskSecrets(text.substr(at));
    return out;
}

std::string maskSecrets(std::string_view text)
{
    const std::vector<Span> spans = secretSpans(text);
    if (spans.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (const Span& span : spans) {
        // The gap is copied unchanged, including the key, the "=" and an opening quote.
        out.append(text.substr(at, span.begin - at));
        out += MASK;
        at = span.end;
    }
    out.append(text.substr(at));
    return out;
}

std::string shownValue(std::string_view value, bool sensitive)
{
    // An empty value stays visibly empty, while the fixed MASK does not give away the length of a
    // real one.
    if (sensitive) return value.empty() ? std::string() : std::string(MASK);
    return maskSecrets(value);
}

std::string maskedListLiteral(const std::vector<std::string>& items, bool sensitive)
{
    std::vector<std::string> shown;
    shown.reserve(items.size());
    // Masking comes before quoting because quoting turns a line feed into the two characters \n,
    // which would no longer end a value.
    for (const std::string& item : items)
        shown.push_back(shownValue(item, sensitive));
    return text_util::listLiteral(shown);
}

} // namespace secret_masking
