// secret_masking_property.h: the property that the secret finder keeps, shared by its fuzz target and its unit table:
// on every text it finds exactly the spans that the reference finds (secret_masking_reference.h), and it takes every
// name for sensitive exactly when the reference does. The texts are built from pieces of the forms it looks for
// (name=value, JSON members, tags with key/name and value/connectionString attributes, comments) and of the names
// of secrets, their qualifiers and names that come close to them, in any case.
#pragma once

#include "secret_masking.h"
#include "secret_masking_reference.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace secret_masking_property {

inline constexpr std::array<std::string_view, 64> PIECES = {"Password",
                                                            "passwd",
                                                            "PWD",
                                                            "Secret",
                                                            "token",
                                                            "Credentials",
                                                            "credential",
                                                            "ApiKey",
                                                            "api key",
                                                            "Private_Key",
                                                            "JWTSigningKey",
                                                            "AccessKey",
                                                            "accountkey",
                                                            "Encryption Key",
                                                            "SharedKey",
                                                            "SharedAccessSignature",
                                                            "ClientSecret",
                                                            "Lifetime",
                                                            "_Hint",
                                                            "URL",
                                                            "Setting42",
                                                            "add key",
                                                            "Passport",
                                                            "Tokens",
                                                            "SMTPPASSWORD",
                                                            "Api",
                                                            "Key",
                                                            "x",
                                                            "=",
                                                            " ",
                                                            "\t",
                                                            "\"",
                                                            "'",
                                                            ";",
                                                            "<",
                                                            ">",
                                                            "<add ",
                                                            "key=",
                                                            "name=",
                                                            "value=",
                                                            "connectionString=",
                                                            "KEY=",
                                                            "Value=\"",
                                                            "\": \"",
                                                            ":",
                                                            "\\",
                                                            "\n",
                                                            "\r\n",
                                                            "{\"",
                                                            "}",
                                                            "/>",
                                                            "<!-- ",
                                                            " -->",
                                                            "\xC3\xBC",
                                                            "\xC9",
                                                            "_",
                                                            "-",
                                                            ".",
                                                            "a",
                                                            "Z",
                                                            "1",
                                                            "\"\"",
                                                            "''",
                                                            "<add key=\"SmtpPassword\" "};

// "" when the fast finder and the reference agree on the text (its spans, and the text taken as a name), else what
// differs.
inline std::string firstDifference(std::string_view text)
{
    const auto shown = [](const std::vector<secret_masking::Span>& spans) {
        std::string out;
        for (const secret_masking::Span& span : spans)
            out += "[" + std::to_string(span.begin) + "," + std::to_string(span.end) + ")";
        return out;
    };
    const std::string found = shown(secret_masking::secretSpans(text));
    const std::string expected = shown(secret_masking_reference::secretSpans(text));
    if (found != expected) return "spans " + found + ", the reference's " + expected;
    if (secret_masking::isSensitiveName(text) != secret_masking_reference::isSensitiveName(text))
        return std::string("isSensitiveName says ") + (secret_masking::isSensitiveName(text) ? "yes" : "no") +
               ", the reference the opposite";
    return "";
}

// The text that the bytes choose, each byte one piece.
inline std::string textOf(const unsigned char* data, std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
        text += PIECES[data[i] % PIECES.size()];
    return text;
}

} // namespace secret_masking_property
