// literal_scan.cpp: a cautious reading of a pattern's Perl syntax for the literal its matches must contain, and a
// multi-literal search.
#include "literal_scan.h"

#include <algorithm>
#include <deque>

namespace literal_scan {
namespace {

// The most bytes one character takes in UTF-8.
constexpr std::size_t CHARACTER_BYTES = 4;
// Shorter literals narrow a pattern too little to be worth the search.
constexpr std::size_t SHORTEST_LITERAL = 3;

std::size_t plus(std::size_t a, std::size_t b)
{
    return a == UNBOUNDED || b == UNBOUNDED || a + b < a ? UNBOUNDED : a + b;
}

std::size_t times(std::size_t a, std::size_t n)
{
    if (a == 0 || n == 0) return 0;
    return a == UNBOUNDED || n == UNBOUNDED || a > UNBOUNDED / n ? UNBOUNDED : a * n;
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// One element of a pattern's sequence: a literal character or something that consumes some bytes.
struct Item
{
    int literal = -1; // the character (lower case) when the item is exactly one case-insensitive ASCII character
    std::bitset<256> bytes;
    std::size_t max_bytes = 0;
};

std::bitset<256> highBytes()
{
    std::bitset<256> bits;
    for (int b = 0x80; b < 256; ++b)
        bits.set(static_cast<std::size_t>(b));
    return bits;
}

std::bitset<256> allBytes()
{
    return std::bitset<256>().set();
}

// The bytes a character matches case-insensitively: in Unicode, k and s also match the Kelvin sign and the long s.
std::bitset<256> characterBytes(char c)
{
    std::bitset<256> bits;
    bits.set(static_cast<unsigned char>(c));
    if (isLetter(c)) {
        bits.set(static_cast<unsigned char>(lower(c)));
        bits.set(static_cast<unsigned char>(lower(c) - 'a' + 'A'));
        if (lower(c) == 'k' || lower(c) == 's') bits |= highBytes();
    }
    return bits;
}

Item characterItem(char c)
{
    Item item;
    item.bytes = characterBytes(c);
    item.max_bytes = isLetter(c) && (lower(c) == 'k' || lower(c) == 's') ? CHARACTER_BYTES : 1;
    if (item.max_bytes == 1) item.literal = static_cast<unsigned char>(lower(c));
    return item;
}

Item classItem(std::bitset<256> bytes)
{
    Item item;
    item.bytes = bytes;
    item.max_bytes = CHARACTER_BYTES;
    return item;
}

class Reader
{
  public:
    explicit Reader(std::string_view source) : pattern(source) {}

    bool ok = true;
    bool needs_whole_text = false;

    // A sequence up to a ")" or the end; alternatives are told by `alternation`.
    std::vector<Item> sequence(bool& alternation)
    {
        std::vector<Item> items;
        while (ok && at < pattern.size() && pattern[at] != ')') {
            if (pattern[at] == '|') {
                alternation = true;
                ++at;
                continue;
            }
            atom(items);
        }
        return items;
    }

    bool atEnd() const { return at >= pattern.size(); }

  private:
    void fail() { ok = false; }

    void atom(std::vector<Item>& items)
    {
        std::vector<Item> group;
        bool alternation = false;
        const bool grouped = pattern[at] == '(';
        Item single = grouped ? Item{} : singleAtom();
        if (grouped) group = groupAtom(alternation);
        if (!ok) return;
        std::size_t high = 1;
        const bool quantified = quantifier(high);
        if (!ok) return;
        if (grouped && !alternation && !quantified) {
            items.insert(items.end(), group.begin(), group.end());
            return;
        }
        // A group as one item: whatever any of its alternatives can consume.
        for (const Item& inner : group) {
            single.bytes |= inner.bytes;
            single.max_bytes = plus(single.max_bytes, inner.max_bytes);
        }
        if (quantified) {
            single.literal = -1;
            single.max_bytes = times(single.max_bytes, high);
        }
        items.push_back(single);
    }

    // A group, plain or non-capturing; its items.
    std::vector<Item> groupAtom(bool& alternation)
    {
        ++at; // "("
        if (at < pattern.size() && pattern[at] == '?') {
            if (at + 1 >= pattern.size() || pattern[at + 1] != ':') return fail(), std::vector<Item>();
            at += 2;
        } else if (at < pattern.size() && pattern[at] == '*') {
            return fail(), std::vector<Item>();
        }
        std::vector<Item> group = sequence(alternation);
        if (!ok || at >= pattern.size()) return fail(), std::vector<Item>();
        ++at; // ")"
        return group;
    }

    // Anything but a group.
    Item singleAtom()
    {
        const char c = pattern[at];
        if (c == '[') return characterClass();
        if (c == '\\') return escape();
        if (c == '*' || c == '+' || c == '?' || c == '{') return fail(), Item{};
        ++at;
        if (c == '.') {
            std::bitset<256> bits = allBytes();
            bits.reset('\n');
            return classItem(bits);
        }
        if (c == '^') return Item{};
        if (c == '$') {
            needs_whole_text = true;
            return Item{};
        }
        if (static_cast<unsigned char>(c) >= 0x80) {
            // A character beyond ASCII may match an ASCII letter case-insensitively (the Kelvin sign a k).
            while (at < pattern.size() && (static_cast<unsigned char>(pattern[at]) & 0xC0) == 0x80)
                ++at;
            return classItem(allBytes());
        }
        return characterItem(c);
    }

    // Reads a quantifier after an atom, if there is one.
    bool quantifier(std::size_t& high)
    {
        if (at >= pattern.size()) return false;
        const char c = pattern[at];
        if (c == '*' || c == '+' || c == '?') {
            high = c == '?' ? 1 : UNBOUNDED;
            ++at;
        } else if (c == '{') {
            std::size_t end = at + 1;
            while (end < pattern.size() && (isDigit(pattern[end]) || pattern[end] == ','))
                ++end;
            const std::string_view inside = pattern.substr(at + 1, end - at - 1);
            const std::size_t comma = inside.find(',');
            if (end >= pattern.size() || pattern[end] != '}' || inside.empty() || !isDigit(inside[0]) ||
                inside.find(',', comma == std::string_view::npos ? comma : comma + 1) != std::string_view::npos)
                return fail(), false;
            const std::string_view upper = comma == std::string_view::npos ? inside : inside.substr(comma + 1);
            high = upper.empty() || upper.size() > 9 ? UNBOUNDED : std::stoul(std::string(upper));
            at = end + 1;
        } else {
            return false;
        }
        if (at < pattern.size() && (pattern[at] == '?' || pattern[at] == '+')) ++at; // lazy or possessive
        return true;
    }

    static std::bitset<256> escapeClass(char c)
    {
        std::bitset<256> bits = highBytes();
        const auto add = [&](std::string_view chars) {
            for (const char ch : chars)
                bits.set(static_cast<unsigned char>(ch));
        };
        switch (c) {
        case 'd':
            add("0123456789");
            return bits;
        case 's':
            add(" \t\n\v\f\r");
            return bits;
        case 'h':
            add(" \t");
            return bits;
        case 'v':
            add("\n\v\f\r");
            return bits;
        case 'w':
            for (int b = 0; b < 128; ++b) {
                if (isLetter(static_cast<char>(b)) || isDigit(static_cast<char>(b)) || b == '_')
                    bits.set(static_cast<std::size_t>(b));
            }
            return bits;
        default:
            return allBytes();
        }
    }

    Item escape()
    {
        if (at + 1 >= pattern.size()) return fail(), Item{};
        const char c = pattern[at + 1];
        at += 2;
        switch (c) {
        case 'd':
        case 'D':
        case 's':
        case 'S':
        case 'w':
        case 'W':
        case 'h':
        case 'H':
        case 'v':
        case 'V':
        case 'N':
            return classItem(escapeClass(c));
        case 'R': {
            Item item = classItem(allBytes());
            item.max_bytes = CHARACTER_BYTES;
            return item;
        }
        case 'b':
        case 'B':
        case 'z':
        case 'Z':
            needs_whole_text = true;
            return Item{};
        case 'A':
            return Item{};
        case 'n':
            return characterItem('\n');
        case 't':
            return characterItem('\t');
        case 'r':
            return characterItem('\r');
        case 'f':
            return characterItem('\f');
        case 'e':
            return characterItem('\x1B');
        case 'a':
            return characterItem('\a');
        default:
            break;
        }
        if (static_cast<unsigned char>(c) < 0x80 && !isLetter(c) && !isDigit(c)) return characterItem(c);
        return fail(), Item{};
    }

    // A bracketed class: the bytes it can match, read generously (a negated one matches all but its plain members).
    Item characterClass()
    {
        ++at; // "["
        const bool negated = at < pattern.size() && pattern[at] == '^';
        if (negated) ++at;
        std::bitset<256> members;
        bool plain = true; // only single ASCII characters that are not letters
        bool first = true;
        while (ok && at < pattern.size() && (pattern[at] != ']' || first)) {
            first = false;
            classMember(members, plain);
        }
        if (!ok || at >= pattern.size()) return fail(), Item{};
        ++at; // "]"
        if (!negated) return classItem(members);
        std::bitset<256> bits = allBytes();
        if (plain) bits &= ~members;
        return classItem(bits);
    }

    // One member of a bracketed class: a character, an escape, a range or a named class.
    void classMember(std::bitset<256>& members, bool& plain)
    {
        const char c = pattern[at];
        const bool named = c == '[' && at + 1 < pattern.size() &&
                           (pattern[at + 1] == ':' || pattern[at + 1] == '.' || pattern[at + 1] == '=');
        if (named) {
            const std::size_t end = pattern.find(']', at + 2);
            if (end == std::string_view::npos) return fail();
            members |= allBytes();
            plain = false;
            at = end + 1;
            return;
        }
        if (c == '\\') {
            if (at + 1 >= pattern.size()) return fail();
            const char e = pattern[at + 1];
            at += 2;
            if (static_cast<unsigned char>(e) < 0x80 && !isLetter(e) && !isDigit(e)) {
                members.set(static_cast<unsigned char>(e));
                return;
            }
            members |= e == 'n' ? characterBytes('\n') : escapeClass(e);
            plain = plain && e == 'n';
            return;
        }
        if (at + 2 < pattern.size() && pattern[at + 1] == '-' && pattern[at + 2] != ']') {
            // A range: every byte of it and, for letters and beyond ASCII, more.
            members |= allBytes();
            plain = false;
            at += 3;
            return;
        }
        if (static_cast<unsigned char>(c) >= 0x80 || isLetter(c)) plain = false;
        members |= static_cast<unsigned char>(c) >= 0x80 ? allBytes() : characterBytes(c);
        ++at;
    }

    std::string_view pattern;
    std::size_t at = 0;
};

} // namespace

std::optional<RequiredLiteral> requiredLiteral(std::string_view pattern)
{
    Reader reader(pattern);
    bool alternation = false;
    const std::vector<Item> items = reader.sequence(alternation);
    if (!reader.ok || alternation || !reader.atEnd()) return std::nullopt;
    std::optional<RequiredLiteral> best;
    RequiredLiteral before; // what the items before the current one can consume
    for (std::size_t i = 0; i < items.size();) {
        if (items[i].literal < 0) {
            before.before_bytes |= items[i].bytes;
            before.before_max = plus(before.before_max, items[i].max_bytes);
            ++i;
            continue;
        }
        std::string run;
        const std::size_t first = i;
        while (i < items.size() && items[i].literal >= 0)
            run += static_cast<char>(items[i++].literal);
        const bool bounded = before.before_max != UNBOUNDED || !before.before_bytes.all();
        if (bounded && run.size() >= SHORTEST_LITERAL && (!best || run.size() > best->text.size())) {
            best = before;
            best->text = run;
        }
        for (std::size_t j = first; j < i; ++j) {
            before.before_bytes |= items[j].bytes;
            before.before_max = plus(before.before_max, items[j].max_bytes);
        }
    }
    if (best) best->needs_whole_text = reader.needs_whole_text;
    return best;
}

LiteralSet::LiteralSet(const std::vector<std::string>& literals)
{
    for (const std::string& literal : literals) {
        for (const char c : literal) {
            const auto byte = static_cast<unsigned char>(c);
            if (classes[byte] != 0) continue;
            classes[byte] = static_cast<std::uint8_t>(class_count++);
            if (c >= 'a' && c <= 'z') classes[byte - 'a' + 'A'] = classes[byte];
        }
    }
    // The trie, then the links of a full automaton, breadth first.
    std::vector<std::uint32_t> fail_link(1, 0);
    next.assign(class_count, 0);
    ending.emplace_back();
    for (std::size_t id = 0; id < literals.size(); ++id)
        addLiteral(literals[id], id, fail_link);
    link(fail_link);
}

void LiteralSet::addLiteral(const std::string& literal, std::size_t id, std::vector<std::uint32_t>& fail_link)
{
    std::uint32_t state = 0;
    for (const char c : literal) {
        const std::size_t slot = state * class_count + classes[static_cast<unsigned char>(c)];
        if (next[slot] == 0) {
            next[slot] = static_cast<std::uint32_t>(ending.size());
            ending.emplace_back();
            fail_link.push_back(0);
            next.resize(next.size() + class_count, 0);
        }
        state = next[slot];
    }
    ending[state].push_back(static_cast<std::uint32_t>(id));
    lengths.push_back(literal.size());
}

void LiteralSet::link(std::vector<std::uint32_t>& fail_link)
{
    std::deque<std::uint32_t> queue;
    for (std::size_t c = 1; c < class_count; ++c) {
        if (next[c] != 0) queue.push_back(next[c]);
    }
    while (!queue.empty()) {
        const std::uint32_t state = queue.front();
        queue.pop_front();
        const std::vector<std::uint32_t>& inherited = ending[fail_link[state]];
        ending[state].insert(ending[state].end(), inherited.begin(), inherited.end());
        for (std::size_t c = 1; c < class_count; ++c) {
            const std::size_t slot = state * class_count + c;
            const std::uint32_t fallback = next[fail_link[state] * class_count + c];
            if (next[slot] == 0) {
                next[slot] = fallback;
            } else {
                fail_link[next[slot]] = fallback;
                queue.push_back(next[slot]);
            }
        }
    }
}

std::vector<std::vector<std::size_t>> LiteralSet::occurrences(std::string_view text) const
{
    std::vector<std::vector<std::size_t>> found(lengths.size());
    if (lengths.empty()) return found;
    std::uint32_t state = 0;
    const std::uint32_t* table = next.data();
    const std::size_t width = class_count;
    for (std::size_t i = 0; i < text.size(); ++i) {
        state = table[state * width + classes[static_cast<unsigned char>(text[i])]];
        if (!ending[state].empty()) {
            for (const std::uint32_t id : ending[state])
                found[id].push_back(i + 1 - lengths[id]);
        }
    }
    return found;
}

} // namespace literal_scan
