// check_error.h: the failure of a check (of an installation or of the catalogue) that cannot run at all.
#pragma once

#include "platform_error.h"

#include <string>

namespace check_error {

// No version, an unknown version, a root folder that is not there. `missing` says which setting was not given or
// stored, so that a front end can say how to give it.
struct CheckError : platform::Error
{
    enum class Missing { Nothing, Root, Version };

    explicit CheckError(const std::string& message, Missing what_is_missing = Missing::Nothing)
        : platform::Error(message), missing(what_is_missing)
    {
    }
    Missing missing;
};

} // namespace check_error
