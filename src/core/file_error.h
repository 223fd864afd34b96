// file_error.h: the one failure type for files the program cannot parse or write.
#pragma once

#include <stdexcept>

namespace installer_utils {

// Its message names the file and the reason.
struct FileError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

} // namespace installer_utils
