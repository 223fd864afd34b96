// transfer_steps.h: the steps that export, import and the checks share: the stored values of configurations.xml,
// the catalogue's patterns compiled once per run, matching a product file, and putting a value in place. Used by
// core .cpp files only (it includes libxml2 through xml_util.h).
#pragma once

#include "detail/file_pass.h"
#include "detail/transfer_insertion.h"
#include "detail/xml_util.h"
#include "regex_util.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace transfer_steps {

// Every parameter element of configurations.xml by name, the first in document order winning, so that each
// lookup is one hash probe however large the document is.
std::unordered_map<std::string, xmlNode*> indexParameters(xmlDoc* doc);

// The value that import puts into the product files: the element's text without leading and trailing blanks
// (spaces only; line feeds and tabs stay); "" for an element without text.
std::string importValue(const xmlNode* element);

// Where a catalogue pattern stands: in which file of the catalogue, for which parameter, version and product file.
struct PatternPlace
{
    const char* catalogue_file;
    const std::string& parameter;
    const std::string& version;
    const std::string& relative_filepath;
};
// A catalogue pattern from the run's cache. Throws regex_util::RegexError naming its place when it does not compile.
const regex_util::Regex& cataloguePattern(regex_util::PatternCache& patterns, const std::string& pattern,
                                          const PatternPlace& place);

// All matches of the pattern in a file's text as getStringFromFile returns it (valid UTF-8); a failure of the
// matcher (match limit) throws regex_util::RegexError naming the file and the parameter.
std::vector<regex_util::Match> findAll(const regex_util::Regex& regex, const std::string& text,
                                       const std::string& filepath, const std::string& parameter);
// The same in a file's pass (file_pass::FilePass::matches), as the pairs before left the file.
std::vector<regex_util::Match> findAll(file_pass::FilePass& pass, const regex_util::Regex& regex, bool whole,
                                       const std::string& filepath, const std::string& parameter);

// The patterns of a file (app_data::patternsByFile) that compile, for its pass; those that do not raise their error
// at their own pair.
std::vector<const regex_util::Regex*> compiledPatterns(regex_util::PatternCache& cache,
                                                       const std::vector<const std::string*>& patterns);

} // namespace transfer_steps
