// transfer_steps.cpp: the steps that export, import and the checks share.
#include "transfer_steps.h"

#include "app_data.h"
#include "line_ends.h"
#include "text_util.h"

namespace transfer_steps {

// Looks up stored values in the XML and works out how a product file's text changes when one is
// put in. The first match that findAll gives, with a regex from PatternCache, goes with the value
// to insertValue, which builds the new text, or to insertionChanges, which tells whether that text
// would differ. PatternCache alone keeps state between calls.
std::unordered_map<std::string, xmlNode*> indexParameters(xmlDoc* doc)
{
    std::unordered_map<std::string, xmlNode*> index;
    for (xmlNode* element :
         xml_util::elementsAtPath(xmlDocGetRootElement(doc), {"parameters", "priority", "p", "parameter"})) {
        bool named = false;
        std::string name = xml_util::attribute(element, "name", &named);
        // The nodes still belong to doc, so the index must not be used once doc is freed.
        if (named) index.try_emplace(std::move(name), element);
    }
    return index;
}

std::string importValue(const xmlNode* element)
{
    return text_util::trimBlanks(xml_util::nodeText(element));
}

const regex_util::Regex& PatternCache::get(const std::string& pattern, const std::string& parameter,
                                           const std::string& version, const std::string& relative_filepath)
{
    const auto found = compiled.find(pattern);
    if (found != compiled.end()) return found->second;
    try {
        // A pattern that fails to compile leaves no entry, so the next request tries again and its
        // error names that request's parameter. Returned references stay valid as the map grows.
        return compiled.try_emplace(pattern, pattern).first->second;
    } catch (const regex_util::RegexError& error) {
        throw regex_util::RegexError(std::string(app_data::APP_DATA_FILENAME) + ": parameter \"" + parameter +
                                     "\", version \"" + version + "\", file \"" + relative_filepath +
                                     "\": " + error.what());
    }
}

std::vector<regex_util::Match> findAll(const regex_util::Regex& regex, const std::string& text,
                                       const std::string& filepath, const std::string& parameter)
{
    try {
        return regex.findAll(text, regex_util::Subject::ValidUtf8);
    } catch (const regex_util::RegexError& error) {
        throw regex_util::RegexError(filepath + ": parameter \"" + parameter + "\": " + error.what());
    }
}

void insertValue(std::string_view text, const regex_util::Match& first, std::string_view value, std::string& out)
{
    // Neither text nor value may view into out, which is emptied before they are read.
    out.clear();
    out.append(text.substr(0, first.begin))
        .append(first.group(text, 1))
        .append(value)
        .append(first.group(text, 3))
        .append(text.substr(first.end));
}

bool insertionChanges(std::string_view text, const regex_util::Match& first, std::string_view value)
{
    if (value.find('\r') != std::string_view::npos) {
        // A carriage return reads back as (part of) a line end: compare the file as it would read back.
        std::string replaced;
        insertValue(text, first, value, replaced);
        return platform::normaliseLineEnds(replaced) != text;
    }
    const std::string_view before = first.group(text, 1);
    const std::string_view after = first.group(text, 3);
    const std::string_view match = text.substr(first.begin, first.end - first.begin);
    // Compares piece by piece without building the new text. For match "x=1;" with groups "x=" and
    // ";", value "1" gives 4 = 2+1+1 and equal pieces, so no change; "12" needs 5 and differs at
    // once. The size test comes first so that the later substr offsets stay within the match.
    return match.size() != before.size() + value.size() + after.size() || match.substr(0, before.size()) != before ||
           match.substr(before.size(), value.size()) != value || match.substr(before.size() + value.size()) != after;
}

} // namespace transfer_steps
