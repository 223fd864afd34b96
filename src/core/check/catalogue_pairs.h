// catalogue_pairs.h: the catalogue as the program reads it (file elements, versions by name) and the check of single
// pairs of file and pattern that the catalogue check and the derivation share. Used by the core .cpp files of the
// checks only.
#pragma once

#include "catalogue_check.h"
#include "check_support.h"
#include "detail/xml_util.h"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace catalogue_pairs {

using catalogue_check::CatalogueFinding;
using catalogue_check::Severity;

// Checks single pairs of file and pattern: their form, and in an installation, what export and import would do.
class PairChecker
{
  public:
    // sensitive_names: the parameters whose values are not shown (secret_masking::shownValue).
    PairChecker(std::optional<std::string> installation_root, std::set<std::string> sensitive_names)
        : root(std::move(installation_root)), sensitive(std::move(sensitive_names))
    {
    }

    // Appends the findings of one pair; true when none of them is a problem.
    bool check(const std::string& version, const std::string& parameter, const std::string& filepath,
               const std::string& pattern, std::vector<CatalogueFinding>& findings);

  private:
    // A product file as the engine reads it, kept for the pairs that follow; with the reason when it is unreadable.
    struct FileText
    {
        bool read = false;
        std::string text;
        std::string reason;
    };

    template <class Add>
    void checkInFile(const regex_util::Regex& regex, const std::string& path, bool three_groups, bool secret,
                     const Add& add);
    const FileText& read(const std::string& path);

    std::optional<std::string> root;
    std::set<std::string> sensitive;
    regex_util::PatternCache patterns;
    std::map<std::string, FileText> files;
};

// A file element of the catalogue as the program reads it: the texts of its first filepath and regex_pattern.
struct FileElement
{
    std::string filepath;
    std::string pattern;
    bool complete = false; // both there and with text
};

FileElement readFileElement(const xmlNode* file);

// Why the program treats a parameter as absent: its file element `number` (from 1) is incomplete.
std::string incompleteFileText(const FileElement& file, std::size_t number);

// The first version element of a name; nullptr when there is none.
const xmlNode* findVersion(const std::vector<xmlNode*>& versions, const std::string& name);

// The names of the catalogue's parameters whose values are secrets: named so (secret_masking::isSensitiveName) or
// marked sensitive="true" in any version.
std::set<std::string> sensitiveNames(const std::vector<xmlNode*>& versions);

// The names of the catalogue's version elements, in order.
std::vector<std::string> versionNames(const std::vector<xmlNode*>& versions);

} // namespace catalogue_pairs
