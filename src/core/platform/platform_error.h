// platform_error.h: the one base type of the failures that end an operation; each layer derives its own from it.
#pragma once

#include <stdexcept>

namespace platform {

struct Error : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

} // namespace platform
