// secret_references.cpp: finding, resolving and escaping the secret references of configurations.xml.
#include "secret_references.h"

#include "platform.h"
#include "platform_files.h"
#include "text_util.h"
#include "utf8_util.h"

#include <functional>

namespace secret_references {
namespace {

// The colon is part of each kind, so "env" alone or "environment:X" does not match. The comparison
// is case-sensitive.
constexpr std::string_view ENV_KIND = "env:";
constexpr std::string_view FILE_KIND = "file:";

// Walks the value: literal text (escapes undone) to `literal`, each reference (its whole text, or from "{secret:"
// to the end when it is not closed) to `reference`.
void scan(std::string_view value, const std::function<void(std::string_view)>& literal,
          const std::function<void(std::string_view)>& reference)
{
    // The text before `run` has already been handed on; [run, at) is literal text still waiting,
    // flushed before each escape or reference so that the pieces arrive in order. A piece may be
    // empty.
    std::size_t at = 0;
    std::size_t run = 0; // where the pending literal text began
    while (at < value.size()) {
        const std::string_view rest = value.substr(at);
        // Walking from the left meets the outer brace of an escape first; starting at the inner
        // brace would read it as a reference. In "{{{secret:" the first brace is plain text and
        // the other two form the escape, giving "{{secret:".
        if (rest.starts_with(ESCAPED_OPENING)) {
            literal(value.substr(run, at - run));
            literal(OPENING);
            at += ESCAPED_OPENING.size();
            run = at;
        } else if (rest.starts_with(OPENING)) {
            literal(value.substr(run, at - run));
            // The first "}" ends the reference, so a name or path cannot contain one.
            const std::size_t close = value.find('}', at);
            const std::size_t end = close == std::string_view::npos ? value.size() : close + 1;
            reference(value.substr(at, end - at));
            at = end;
            run = at;
        } else {
            ++at;
        }
    }
    literal(value.substr(run));
}

std::string fileContent(const std::string& target, const std::string& base_folder, std::string& reason)
{
    std::filesystem::path path = platform::fsPath(target);
    if (path.is_relative() && !base_folder.empty()) path = platform::fsPath(base_folder) / path;
    const std::string shown = platform::utf8Path(path);
    // The owner check comes before the read, so a file that fails it is never opened here for its
    // content.
    if (const std::string problem = platform::ownerOnlyProblem(shown); !problem.empty()) {
        reason = "the file " + shown + " cannot be used: " + problem;
        return {};
    }
    std::string bytes;
    if (const platform::ReadResult read = platform::readFileBytes(shown, bytes); !read) {
        reason = "the file " + shown + ": " + read.reason();
        return {};
    }
    if (utf8_util::firstInvalid(bytes) != std::string::npos) {
        reason = "the file " + shown + " is not UTF-8 text";
        return {};
    }
    // CRLF is tested first, because dropping only the "\n" would leave a "\r" at the end of the
    // secret. Just one line end goes: "abc\n\n" becomes "abc\n".
    if (bytes.ends_with("\r\n"))
        bytes.resize(bytes.size() - 2);
    else if (bytes.ends_with('\n'))
        bytes.pop_back();
    return bytes;
}

// The secret that a reference names; reason says why there is none.
std::string secretOf(std::string_view reference, const std::string& base_folder, std::string& reason)
{
    if (!reference.ends_with('}')) {
        reason = R"(it is not closed with "}" (write "{{secret:" for the text "{secret:" itself))";
        return {};
    }
    // A closed reference holds at least the opening and "}", so the length cannot underflow.
    // "{secret:env:DB}" has 15 characters: 15 - 8 - 1 leaves the 6 of "env:DB".
    const std::string_view inner = reference.substr(OPENING.size(), reference.size() - OPENING.size() - 1);
    // An empty name, as in "{secret:env:}", fails the size test and ends at the last reason below.
    if (inner.starts_with(ENV_KIND) && inner.size() > ENV_KIND.size()) {
        const std::string name(inner.substr(ENV_KIND.size()));
        std::string value = platform::environmentVariable(name.c_str());
        // Callers judge success by an empty reason, not by the value, so an empty variable must
        // set one.
        if (value.empty()) reason = "the environment variable " + name + " is not set (or empty)";
        return value;
    }
    if (inner.starts_with(FILE_KIND) && inner.size() > FILE_KIND.size())
        return fileContent(std::string(inner.substr(FILE_KIND.size())), base_folder, reason);
    reason = "it is neither {secret:env:NAME} nor {secret:file:PATH} (write \"{{secret:\" for the text \"{secret:\" "
             "itself)";
    return {};
}

} // namespace

std::string problemText(const std::string& parameter, const Unresolved& problem)
{
    return "the parameter \"" + parameter + "\": the secret reference " + problem.reference +
           " cannot be resolved: " + problem.reason;
}

std::string refusalText(const std::string& file, const std::vector<std::string>& problems, const std::string& outcome)
{
    std::string message = file + ": " + text_util::plural(problems.size(), "secret reference", "secret references") +
                          " cannot be resolved, so " + outcome + ":";
    for (const std::string& problem : problems)
        message += "\n  " + problem;
    return message;
}

// Malformed and unclosed references count too, since nothing is looked up here.
bool holdsReference(std::string_view value)
{
    bool found = false;
    scan(
        value, [](std::string_view) {}, [&found](std::string_view) { found = true; });
    return found;
}

Resolved resolve(std::string_view value, const std::string& base_folder)
{
    Resolved resolved;
    // Secrets are appended without being scanned again, so a "{secret:" inside one stays plain
    // text. The walk goes on after a failure, so that all problems of the value are reported
    // together.
    scan(
        value, [&resolved](std::string_view text) { resolved.text += text; },
        [&](std::string_view reference) {
            resolved.referenced = true;
            std::string reason;
            const std::string secret = secretOf(reference, base_folder, reason);
            if (reason.empty())
                resolved.text += secret;
            else
                resolved.problems.push_back({std::string(reference), std::move(reason)});
        });
    return resolved;
}

// Reads no variable or file. "Password={secret:env:P};X=1" gives "Password=;X=1"; an unclosed
// reference drops everything after it.
std::string clearText(std::string_view value)
{
    std::string text;
    scan(
        value, [&text](std::string_view literal) { text += literal; }, [](std::string_view) {});
    return text;
}

std::string escaped(std::string_view literal)
{
    std::string out;
    std::size_t at = 0;
    for (std::size_t found = literal.find(OPENING); found != std::string_view::npos;
         found = literal.find(OPENING, found + 1)) {
        // Copies up to the opening and adds one brace; the opening itself follows with the next
        // piece. "a{secret:b" becomes "a{{secret:b", and "{{secret:" becomes "{{{secret:", which
        // scan turns back into the original.
        out.append(literal.substr(at, found - at));
        out += '{';
        at = found;
    }
    out.append(literal.substr(at));
    return out;
}

} // namespace secret_references
