// diff_apply.h: applies a unified diff back to the text it was made from, for checking what a diff says.
#pragma once

#include "test_files.h"

#include <cstddef>
#include <string>

struct Applied
{
    std::string text;
    std::size_t edits = 0; // lines removed plus lines added
};

// Applies the hunks to before, checking every context and removed line against it (GoogleTest's expectations).
Applied applyDiff(const std::string& before, const std::string& diff);
