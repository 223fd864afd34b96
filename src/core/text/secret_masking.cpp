// secret_masking.cpp: finding and hiding the secrets in texts that the program shows.
#include "secret_masking.h"

#include "text_util.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace secret_masking {
namespace {

constexpr std::array<std::string_view, 11> SECRET_KEYS{"password",
                                                       "pwd",
                                                       "user password",
                                                       "accountkey",
                                                       "sharedaccesskey",
                                                       "sharedaccesssignature",
                                                       "clientsecret",
                                                       "client secret",
                                                       "apikey",
                                                       "api key",
                                                       "token"};

constexpr std::array<std::string_view, 6> SENSITIVE_NAME_PARTS{"password", "passwd", "secret",
                                                               "api key",  "apikey", "private key"};

// ASCII only, as std::tolower in the "C" locale, without a call per byte.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view word)
{
    if (text.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (lower(text[at + i]) != word[i]) return false;
    }
    return true;
}

// ASCII letters and digits, as std::isalnum in the "C" locale, without a call per byte.
bool isWordCharacter(char c)
{
    return (c >= '0' && c <= '9') || (lower(c) >= 'a' && lower(c) <= 'z') || c == '_';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Where the value after a key that ends at `at` begins: past blanks, "=" and blanks; npos without the "=".
std::size_t valueStart(std::string_view text, std::size_t at)
{
    while (at < text.size() && isBlank(text[at]))
        ++at;
    if (at >= text.size() || text[at] != '=') return std::string_view::npos;
    ++at;
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return at;
}

// The span of the value that begins at `at` and where the scan goes on.
std::pair<Span, std::size_t> valueAt(std::string_view text, std::size_t at)
{
    const char first = at < text.size() ? text[at] : '\0';
    if (first == '"' || first == '\'') {
        for (std::size_t i = at + 1; i < text.size(); ++i) {
            if (text[i] == '\n' || text[i] == '\r') return {{at + 1, i}, i};
            if (text[i] != first) continue;
            if (i + 1 < text.size() && text[i + 1] == first) {
                ++i; // a doubled quote belongs to the value
                continue;
            }
            return {{at + 1, i}, i + 1};
        }
        return {{at + 1, text.size()}, text.size()};
    }
    const std::size_t end = std::min(text.find_first_of(";\"'<\n\r", at), text.size());
    return {{at, end}, end};
}

// The bytes that begin a secret's key, in either case: most of a text is passed over by one look-up a byte.
std::array<bool, 256> keyStarts()
{
    std::array<bool, 256> starts{};
    for (const std::string_view key : SECRET_KEYS) {
        const auto first = static_cast<unsigned char>(key.front());
        starts[first] = true;
        starts[static_cast<unsigned char>(std::tolower(first))] = true;
        starts[static_cast<unsigned char>(std::toupper(first))] = true;
    }
    return starts;
}

} // namespace

std::vector<Span> secretSpans(std::string_view text)
{
    static const std::array<bool, 256> key_starts = keyStarts();
    std::vector<Span> spans;
    std::size_t at = 0;
    while (at < text.size()) {
        if (at > 0 && isWordCharacter(text[at - 1])) {
            ++at;
            continue;
        }
        std::size_t next = at + 1;
        const bool key_may_start = key_starts[static_cast<unsigned char>(text[at])];
        for (const std::string_view key : SECRET_KEYS) {
            if (!key_may_start) break;
            if (!startsWithIgnoringCase(text, at, key)) continue;
            const std::size_t start = valueStart(text, at + key.size());
            if (start == std::string_view::npos) continue;
            const auto [span, resume] = valueAt(text, start);
            if (span.end > span.begin) spans.push_back(span);
            next = std::max(resume, at + 1);
            break;
        }
        at = next;
    }
    return spans;
}

std::string maskSpans(std::string_view text, const std::vector<Span>& spans)
{
    std::string out;
    std::size_t at = 0;
    for (const Span& span : spans) {
        if (span.begin < at || span.end > text.size() || span.begin >= span.end) continue;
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
        out.append(text.substr(at, span.begin - at));
        out += MASK;
        at = span.end;
    }
    out.append(text.substr(at));
    return out;
}

bool isSensitiveName(std::string_view name)
{
    for (std::size_t at = 0; at < name.size(); ++at) {
        for (const std::string_view part : SENSITIVE_NAME_PARTS) {
            if (startsWithIgnoringCase(name, at, part)) return true;
        }
    }
    return false;
}

std::string shownValue(std::string_view value, bool sensitive)
{
    if (sensitive) return value.empty() ? std::string() : std::string(MASK);
    return maskSecrets(value);
}

std::string maskedListLiteral(const std::vector<std::string>& items, bool sensitive)
{
    std::vector<std::string> shown;
    shown.reserve(items.size());
    for (const std::string& item : items)
        shown.push_back(shownValue(item, sensitive));
    return text_util::listLiteral(shown);
}

} // namespace secret_masking
