// transfer_steps.cpp: the steps that export, import and the checks share.
#include "detail/transfer_steps.h"

#include "line_ends.h"
#include "text_util.h"

namespace transfer_steps {

// The map holds plain pointers into doc and is usable only as long as that document lives.
std::unordered_map<std::string, xmlNode*> indexParameters(xmlDoc* doc)
{
    std::unordered_map<std::string, xmlNode*> index;
    for (xmlNode* element :
         xml_util::elementsAtPath(xmlDocGetRootElement(doc), {"parameters", "priority", "p", "parameter"})) {
        bool named = false;
        std::string name = xml_util::attribute(element, "name", &named);
        // try_emplace leaves an existing entry alone, which is what makes the first element win.
        // An element without a name attribute is skipped, while name="" is indexed under "".
        if (named) index.try_emplace(std::move(name), element);
    }
    return index;
}

// A stored "\n" therefore comes out as a line feed, not as "".
std::string importValue(const xmlNode* element)
{
    return text_util::trimBlanks(xml_util::nodeText(element));
}

const regex_util::Regex& cataloguePattern(regex_util::PatternCache& patterns, const std::string& pattern,
                                          const PatternPlace& place)
{
    try {
        return patterns.get(pattern);
    } catch (const regex_util::RegexError& error) {
        // The cache knows only the pattern text, so the place is added here.
        throw regex_util::RegexError(std::string(place.catalogue_file) + ": parameter \"" + place.parameter +
                                     "\", version \"" + place.version + "\", file \"" + place.relative_filepath +
                                     "\": " + error.what());
    }
}

std::vector<regex_util::Match> findAll(const regex_util::Regex& regex, const std::string& text,
                                       const std::string& filepath, const std::string& parameter)
{
    try {
        // ValidUtf8 is a promise about the text that nothing here checks; the caller must keep it.
        return regex.findAll(text, regex_util::Subject::ValidUtf8);
    } catch (const regex_util::RegexError& error) {
        throw regex_util::RegexError(filepath + ": parameter \"" + parameter + "\": " + error.what());
    }
}

std::vector<regex_util::Match> findAll(file_pass::FilePass& pass, const regex_util::Regex& regex, bool whole,
                                       const std::string& filepath, const std::string& parameter)
{
    try {
        return pass.matches(regex, whole);
    } catch (const regex_util::RegexError& error) {
        throw regex_util::RegexError(filepath + ": parameter \"" + parameter + "\": " + error.what());
    }
}

std::vector<const regex_util::Regex*> compiledPatterns(regex_util::PatternCache& cache,
                                                       const std::vector<const std::string*>& patterns)
{
    std::vector<const regex_util::Regex*> compiled;
    compiled.reserve(patterns.size());
    for (const std::string* pattern : patterns) {
        try {
            compiled.push_back(&cache.get(*pattern));
        } catch (const regex_util::RegexError&) {
            // Raised again, with its place, when its pair comes.
        }
    }
    return compiled;
}

} // namespace transfer_steps
