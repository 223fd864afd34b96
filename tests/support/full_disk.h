// full_disk.h: makes the program's file writes fail part-way, as a full disk does, for as long as it lives.
#pragma once

#include "core_seams.h"
#include "platform_files.h"

#include <cstddef>

class FullDisk
{
  public:
    // The writes together take `room` bytes more, then no byte.
    explicit FullDisk(std::size_t room);
    // Each write takes what `hook` allows of the bytes it asks for.
    explicit FullDisk(core_seams::WriteHook hook);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
};
