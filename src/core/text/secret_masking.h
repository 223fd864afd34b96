// secret_masking.h: hides passwords, keys and tokens in the texts that the program logs, prints, shows or puts in a
// diff. Never applied to what it writes into product files or configurations.xml.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace secret_masking {

// What a hidden value reads as.
inline constexpr std::string_view MASK = "********";

// A secret inside a text: [begin, end) in bytes, without the quotes of a quoted value.
struct Span
{
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The values that maskSecrets hides: wherever one of the keys password, pwd, user password, accountkey,
// sharedaccesskey, sharedaccesssignature, clientsecret, client secret, apikey, api key, token stands (any case; at
// the start of the text or after a character that is not an ASCII letter, digit or "_"), followed by optional blanks,
// "=", optional blanks and a value that is not empty. The value runs to the next ";", double or single quote, "<",
// line feed, carriage return or the end; one that begins with a quote runs to the matching closing quote (a doubled
// quote inside belongs to it), or to the end of the line when there is none, and its quotes stay outside the span.
std::vector<Span> secretSpans(std::string_view text);

// The text with every secret of secretSpans replaced by MASK (a quoted value keeps its quotes around it).
std::string maskSecrets(std::string_view text);

// Whether a parameter's name marks its values as secret: it holds (any case) password, passwd, secret, api key,
// apikey or private key.
bool isSensitiveName(std::string_view name);

// A value as the program shows it: MASK for a sensitive parameter's value that is not empty, otherwise the value
// with its secrets masked.
std::string shownValue(std::string_view value, bool sensitive);

// The log's list literal of the items, each shown (shownValue) before it is quoted, so that the literal still reads
// back: ['Server=db;Password=********', ...].
std::string maskedListLiteral(const std::vector<std::string>& items, bool sensitive = false);

// The text with the given spans (sorted, not overlapping) replaced by MASK and then its other secrets masked.
std::string maskSpans(std::string_view text, const std::vector<Span>& spans);

} // namespace secret_masking
