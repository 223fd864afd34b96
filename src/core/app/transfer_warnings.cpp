// transfer_warnings.cpp: the names of the kinds of warning.
#include "transfer_warnings.h"

namespace transfer_warnings {

// Turns a warning kind into its fixed text, one case per enumerator. The switch has no default
// case, so a compiler that reports unhandled enumerators can point at a kind added without a name.
const char* warningKindName(WarningKind kind)
{
    switch (kind) {
    case WarningKind::VersionMissing:
        return "version-missing";
    case WarningKind::SettingNotStored:
        return "setting-not-stored";
    case WarningKind::NotInVersion:
        return "not-in-version";
    case WarningKind::FileUnreadable:
        return "file-unreadable";
    case WarningKind::NoMatch:
        return "no-match";
    case WarningKind::MultipleMatches:
        return "multiple-matches";
    case WarningKind::DifferentValues:
        return "different-values";
    case WarningKind::NoValue:
        return "no-value";
    case WarningKind::ReferenceKept:
        return "reference-kept";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "unknown";
}

} // namespace transfer_warnings
