// secret_references.h: values of configurations.xml that name a secret instead of holding it, resolved only where the
// value is written into the product's files: {secret:env:NAME} (an environment variable of the process) and
// {secret:file:PATH} (the whole content of a file that is its owner's alone, one trailing line end dropped). A value
// may hold references among other text ("Server=db;Password={secret:env:DB_PASSWORD}"); "{{secret:" stands for the
// text "{secret:" itself, so that a value beginning so can still be stored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace secret_references {

inline constexpr std::string_view OPENING = "{secret:";
inline constexpr std::string_view ESCAPED_OPENING = "{{secret:";

// A reference that cannot be resolved: the reference as written ("{secret:env:DB_PASSWORD}") and why, in words that
// never hold a secret's value ("the environment variable DB_PASSWORD is not set").
struct Unresolved
{
    std::string reference;
    std::string reason;
};

struct Resolved
{
    std::string text;                 // the value with each reference replaced and each escape undone
    bool referenced = false;          // it holds at least one reference (resolved or not)
    std::vector<Unresolved> problems; // the references that cannot be resolved: text is then not to be used
};

// How an unresolved reference of a parameter is told: the parameter "<name>": the secret reference <reference> cannot
// be resolved: <reason>.
std::string problemText(const std::string& parameter, const Unresolved& problem);
// The message of a run that references stop: "<file>: <n> secret reference(s) cannot be resolved, so <outcome>:" and
// each problemText on a line of its own.
std::string refusalText(const std::string& file, const std::vector<std::string>& problems, const std::string& outcome);

// Whether the value holds a reference: a "{secret:" that is not escaped.
bool holdsReference(std::string_view value);

// The value with its references resolved and its escapes undone. A reference is "{secret:", a kind ("env" or
// "file"), ":", a name or path that is not empty and holds no "}", and "}"; any other "{secret:" cannot be resolved.
// A relative PATH is taken from base_folder (the application folder, where configurations.xml is).
Resolved resolve(std::string_view value, const std::string& base_folder);

// What of the value stands in the clear: its references left out, its escapes undone.
std::string clearText(std::string_view value);

// A literal value as configurations.xml stores it: every "{secret:" written as "{{secret:".
std::string escaped(std::string_view literal);

} // namespace secret_references
