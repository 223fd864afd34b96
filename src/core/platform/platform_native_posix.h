// platform_native_posix.h: the POSIX interface that the _posix platform files share: the owner of a file
// descriptor and the text of an errno value.
#pragma once

#include "platform_native.h"

#include <unistd.h>

namespace platform::native {

struct FdTraits
{
    using Value = int;
    static constexpr int INVALID = -1;
    static bool isValid(int fd) noexcept { return fd >= 0; }
    static void close(int fd) noexcept { ::close(fd); }
};
using UniqueFd = Unique<FdTraits>;

// The message of an errno value.
std::string errnoText(int error);

} // namespace platform::native
