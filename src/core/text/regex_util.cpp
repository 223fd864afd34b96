// regex_util.cpp: PCRE2 (8-bit) behind a small interface: compile once, match many times, fail loudly.
#include "regex_util.h"
#include "seams/core_seams.h"

#include "utf8_util.h"

#include <pcre2.h>

namespace regex_util {
namespace {

struct Pcre2Free
{
    void operator()(pcre2_code* p) const noexcept { pcre2_code_free(p); }
    void operator()(pcre2_compile_context* p) const noexcept { pcre2_compile_context_free(p); }
    void operator()(pcre2_match_context* p) const noexcept { pcre2_match_context_free(p); }
    void operator()(pcre2_match_data* p) const noexcept { pcre2_match_data_free(p); }
    void operator()(pcre2_jit_stack* p) const noexcept { pcre2_jit_stack_free(p); }
};
template <class T> using Pcre2Ptr = std::unique_ptr<T, Pcre2Free>;

// The offset limit only takes effect where a search sets one (searchStartingBy); other searches are as without it.
constexpr std::uint32_t COMPILE_OPTIONS = PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS | PCRE2_USE_OFFSET_LIMIT;
// Long files and patterns with nested repetition need more than the JIT's 32 KiB default stack.
constexpr std::size_t JIT_STACK_START = std::size_t{32} * 1024;
constexpr std::size_t JIT_STACK_MAX = std::size_t{8} * 1024 * 1024;
// Where no JIT is available the interpreter keeps its backtracking frames on the heap; bound them (in KiB).
constexpr std::uint32_t HEAP_LIMIT_KIB = 512 * 1024;

std::string errorMessage(int code)
{
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (length < 0) return "error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

// What one thread needs for matching: a match context with the limits and a JIT stack of its own.
struct MatchResources
{
    Pcre2Ptr<pcre2_match_context> context{pcre2_match_context_create(nullptr)};
    Pcre2Ptr<pcre2_jit_stack> stack{pcre2_jit_stack_create(JIT_STACK_START, JIT_STACK_MAX, nullptr)};

    MatchResources()
    {
        if (!context) throw RegexError("regular expressions: out of memory");
        if (stack) pcre2_jit_stack_assign(context.get(), nullptr, stack.get());
        pcre2_set_heap_limit(context.get(), HEAP_LIMIT_KIB);
        setMatchLimit(0);
    }
    // NOLINTNEXTLINE(readability-make-member-function-const): it changes the match context it owns
    void setMatchLimit(std::uint32_t limit) { pcre2_set_match_limit(context.get(), limit ? limit : MATCH_LIMIT); }
};

MatchResources& resources()
{
    thread_local MatchResources matching;
    return matching;
}

} // namespace

struct Regex::Code
{
    Pcre2Ptr<pcre2_code> code;
    bool jit = false;
    std::uint32_t captures = 0;
};

std::string_view Match::group(std::string_view subject, std::size_t i) const
{
    if (i >= groups.size() || groups[i].first == UNSET) return {};
    return subject.substr(groups[i].first, groups[i].second - groups[i].first);
}

Regex::Regex(std::string pattern) : source(std::move(pattern)), code(std::make_unique<Code>())
{
    const Pcre2Ptr<pcre2_compile_context> context(pcre2_compile_context_create(nullptr));
    if (!context) throw RegexError("regular expressions: out of memory");
    // Set explicitly: the library's build-time default might treat CR or CR LF as line ends as well.
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    code->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), COMPILE_OPTIONS, &error,
                                   &offset, context.get()));
    if (!code->code)
        throw RegexError("invalid regular expression '" + source + "' at offset " + std::to_string(offset) + ": " +
                         errorMessage(error));
    // Without JIT support (or memory for it) the interpreter does the same work, only slower.
    code->jit = pcre2_jit_compile(code->code.get(), PCRE2_JIT_COMPLETE) == 0;
    pcre2_pattern_info(code->code.get(), PCRE2_INFO_CAPTURECOUNT, &code->captures);
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

std::size_t Regex::captureCount() const
{
    return code->captures;
}

namespace {

// One call of the matcher: its result, PCRE2_ERROR_NOMATCH or PCRE2_ERROR_PARTIAL; throws for every other failure.
int matchCall(const Regex& regex, pcre2_code* code, bool jit, std::string_view subject, std::size_t offset,
              std::uint32_t options, bool checked, pcre2_match_data* data)
{
    const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
    pcre2_match_context* context = resources().context.get();
    int rc = 0;
    // The JIT entry point skips every check and cannot anchor or match partially at match time; use it only where
    // none of that matters.
    if (jit && checked && !(options & (PCRE2_ANCHORED | PCRE2_PARTIAL_HARD)))
        rc = pcre2_jit_match(code, text, subject.size(), offset, options, data, context);
    else
        rc = pcre2_match(code, text, subject.size(), offset, options | (checked ? PCRE2_NO_UTF_CHECK : 0), data,
                         context);
    if (rc == PCRE2_ERROR_NOMATCH || rc == PCRE2_ERROR_PARTIAL) return rc;
    if (rc < 0)
        throw RegexError("matching the regular expression '" + regex.pattern() + "' failed: " + errorMessage(rc));
    return rc;
}

// Returns false for "no match" and throws for every other failure.
bool matchOnce(const Regex& regex, pcre2_code* code, bool jit, std::string_view subject, std::size_t offset,
               std::uint32_t options, bool checked, pcre2_match_data* data)
{
    return matchCall(regex, code, jit, subject, offset, options, checked, data) >= 0;
}

Match toMatch(pcre2_match_data* data, std::uint32_t captures)
{
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    const std::uint32_t pairs = pcre2_get_ovector_count(data);
    Match match;
    match.begin = ovector[0];
    match.end = ovector[1];
    match.groups.resize(captures + 1, {Match::UNSET, Match::UNSET});
    for (std::uint32_t i = 0; i <= captures && i < pairs; ++i) {
        const std::size_t at = std::size_t{2} * i;
        if (ovector[at] != PCRE2_UNSET) match.groups[i] = {ovector[at], ovector[at + 1]};
    }
    return match;
}

} // namespace

std::optional<Match> Regex::firstMatch(std::string_view subject, std::size_t offset, bool anchored, Subject check) const
{
    if (offset > subject.size()) return std::nullopt;
    const Pcre2Ptr<pcre2_match_data> data(pcre2_match_data_create_from_pattern(code->code.get(), nullptr));
    if (!data) throw RegexError("regular expressions: out of memory");
    if (!matchOnce(*this, code->code.get(), code->jit, subject, offset, anchored ? PCRE2_ANCHORED : 0,
                   check == Subject::ValidUtf8, data.get()))
        return std::nullopt;
    return toMatch(data.get(), code->captures);
}

namespace {

// Walks the non-overlapping matches left to right and hands each to `take`.
template <class Take>
void eachMatch(const Regex& regex, pcre2_code* code, bool jit, std::string_view subject, Subject check, Take take)
{
    const Pcre2Ptr<pcre2_match_data> data(pcre2_match_data_create_from_pattern(code, nullptr));
    if (!data) throw RegexError("regular expressions: out of memory");
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    // The first call checks the whole subject from its start, so later calls need not check again.
    bool checked = check == Subject::ValidUtf8;
    std::size_t offset = 0;
    std::uint32_t options = 0;
    while (offset <= subject.size()) {
        if (!matchOnce(regex, code, jit, subject, offset, options, checked, data.get())) {
            if (options == 0) break;
            // No non-empty match where the empty one was: go on one whole character further.
            if (offset >= subject.size()) break;
            offset = utf8_util::nextCharacter(subject, offset);
            options = 0;
            continue;
        }
        checked = true;
        take(data.get());
        const std::size_t begin = ovector[0];
        const std::size_t end = ovector[1];
        options = end == begin ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
        offset = end;
    }
}

} // namespace

std::vector<Match> Regex::findAll(std::string_view subject, Subject check) const
{
    std::vector<Match> matches;
    eachMatch(*this, code->code.get(), code->jit, subject, check,
              [&](pcre2_match_data* data) { matches.push_back(toMatch(data, code->captures)); });
    return matches;
}

std::size_t Regex::count(std::string_view subject, Subject check) const
{
    std::size_t matches = 0;
    eachMatch(*this, code->code.get(), code->jit, subject, check, [&](pcre2_match_data*) { ++matches; });
    return matches;
}

Regex::Found Regex::searchStartingBy(std::string_view subject, std::size_t offset, std::size_t last_start, bool piece,
                                     Match& match) const
{
    if (offset > subject.size() || offset > last_start) return Found::None;
    const Pcre2Ptr<pcre2_match_data> data(pcre2_match_data_create_from_pattern(code->code.get(), nullptr));
    if (!data) throw RegexError("regular expressions: out of memory");
    pcre2_match_context* context = resources().context.get();
    struct LimitReset
    {
        pcre2_match_context* context;
        ~LimitReset() { pcre2_set_offset_limit(context, PCRE2_UNSET); }
    } const reset{context};
    pcre2_set_offset_limit(context, last_start);
    const int rc = matchCall(*this, code->code.get(), code->jit, subject, offset, piece ? PCRE2_PARTIAL_HARD : 0, true,
                             data.get());
    if (rc == PCRE2_ERROR_PARTIAL) return Found::NeedsMore;
    if (rc < 0) return Found::None;
    match = toMatch(data.get(), code->captures);
    return Found::Match;
}

const Regex& PatternCache::get(const std::string& pattern)
{
    auto found = compiled.find(pattern);
    if (found == compiled.end()) {
        try {
            found = compiled.emplace(pattern, Regex(pattern)).first;
        } catch (const RegexError& failure) {
            found = compiled.emplace(pattern, std::string(failure.what())).first;
        }
    }
    if (const auto* regex = std::get_if<Regex>(&found->second)) return *regex;
    throw RegexError(std::get<std::string>(found->second));
}

} // namespace regex_util

void core_seams::setMatchLimit(std::uint32_t limit)
{
    regex_util::resources().setMatchLimit(limit);
}
