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

// Whether a name (a parameter's, a JSON member's, an appSettings key, the key of a key=value pair) says that its
// value is a secret. The name is taken as words: split at every character that is not an ASCII letter or digit and
// where camel or Pascal case begins a word ("JWTSigningKey" is JWT, Signing, Key), compared in any case. It says
// secret when its words hold one of password, passwd, pwd, secret, token, credential(s), api key, private key,
// signing key, access key, account key, encryption key, shared key, shared access signature, client secret (each
// also written as one word, "ApiKey", "accountkey"), unless the word after it says that the name is about the
// secret rather than the secret itself: lifetime, expiry, expiration, timeout, length, hint, url, uri, endpoint,
// policy, header ("Token Lifetime (Minutes)", "Password_Hint"). The one table of such names; the catalogue's
// sensitive="true" marks others.
bool isSensitiveName(std::string_view name);

// The values that maskSecrets hides, in these forms:
// - name=value, where the name (the letters, digits, "_", "-", ".", blanks before the "=", back to the previous other
//   character) is sensitive (isSensitiveName) and the value is not empty: the value runs to the next ";", double
//   or single quote, "<", line feed, carriage return or the end; one that begins with a quote runs to the matching
//   closing quote (a doubled quote inside belongs to it), or to the end of the line when there is none, and its
//   quotes stay outside the span;
// - a JSON member "name": "value" with a sensitive name (the value's escapes belong to it);
// - in an XML or HTML tag (which may run over several lines): the value or connectionString attribute of an element
//   whose key or name attribute is sensitive, in either order (an attribute whose own name is sensitive,
//   password="...", is a name=value pair).
// Sorted, not overlapping.
std::vector<Span> secretSpans(std::string_view text);

// The text with every secret of secretSpans replaced by MASK (a quoted value keeps its quotes around it).
std::string maskSecrets(std::string_view text);

// A value as the program shows it: MASK for a sensitive parameter's value that is not empty, otherwise the value
// with its secrets masked.
std::string shownValue(std::string_view value, bool sensitive);

// The log's list literal of the items, each shown (shownValue) before it is quoted, so that the literal still reads
// back: ['Server=db;Password=********', ...].
std::string maskedListLiteral(const std::vector<std::string>& items, bool sensitive = false);

// The text with the given spans (sorted, not overlapping) replaced by MASK and then its other secrets masked.
std::string maskSpans(std::string_view text, const std::vector<Span>& spans);

} // namespace secret_masking
