// transfer_steps.h: the steps that export, import and the checks share: the stored values of configurations.xml,
// the catalogue's patterns compiled once per run, matching a product file, and putting a value in place. Used by
// core .cpp files only (it includes libxml2 through xml_util.h).
#pragma once

#include "regex_util.h"
#include "xml_util.h"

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

// The catalogue's patterns of one run, each compiled once, when it is first used.
class PatternCache
{
  public:
    // Throws regex_util::RegexError naming app_data.xml, the parameter, the version and the file when the pattern
    // does not compile.
    const regex_util::Regex& get(const std::string& pattern, const std::string& parameter, const std::string& version,
                                 const std::string& relative_filepath);

  private:
    std::unordered_map<std::string, regex_util::Regex> compiled;
};

// All matches of the pattern in a file's text as getStringFromFile returns it (valid UTF-8); a failure of the
// matcher (match limit) throws regex_util::RegexError naming the file and the parameter.
std::vector<regex_util::Match> findAll(const regex_util::Regex& regex, const std::string& text,
                                       const std::string& filepath, const std::string& parameter);

// What import does at a place: the whole first match is replaced by its group 1, the value as it is (no character
// taken as a group reference or escape) and its group 3; a group that did not take part gives nothing. `out`
// receives the whole new text.
void insertValue(std::string_view text, const regex_util::Match& first, std::string_view value, std::string& out);

// Whether insertValue changes the file at that place, as the file would read back after import wrote it (line ends
// normalised: a value may hold a carriage return). This one decision tells import's dry run which files would
// change and the installation check which places are the same.
bool insertionChanges(std::string_view text, const regex_util::Match& first, std::string_view value);

} // namespace transfer_steps
