// transfer_warnings.h: the warnings that storing the transfer settings, export and import log, as values.
#pragma once

#include <string>

namespace transfer_warnings {

// The kinds of warning that the transfer settings, export and import log. Their names (warningKindName) are part of
// the command's machine-readable output and stay as they are.
enum class WarningKind {
    VersionMissing,   // no export or import version stored
    SettingNotStored, // a transfer setting could not be written into configurations.xml
    NotInVersion,     // export: the parameter does not exist in the version
    FileUnreadable,   // a product file could not be read
    NoMatch,          // a pattern found nothing in a file
    MultipleMatches,  // a pattern matched more than once in a file
    DifferentValues,  // export: the files of a parameter hold different values
    NoValue,          // export: no value could be stored for a parameter
    ReferenceKept,    // export: the installed value is not the one the stored secret reference gives (or that
                      // reference cannot be resolved); the reference stays
};
const char* warningKindName(WarningKind kind);

// One warning entry as logged: its kind, the parameter and the file (root folder + relative path) it concerns, ""
// where it concerns none, its text exactly as written to the log (without the time stamp), and whether the summary's
// count includes it.
struct Warning
{
    WarningKind kind;
    std::string parameter;
    std::string file;
    std::string text;
    bool counted;
};

} // namespace transfer_warnings
