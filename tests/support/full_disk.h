// full_disk.h: makes the program's file writes fail part-way, as a full disk does, for as long as it lives.
#pragma once

#include "core_seams.h"
#include "platform_files.h"

#include <algorithm>
#include <cstddef>
#include <utility>

class FullDisk
{
  public:
    // The writes together take `room` bytes more, then no byte.
    explicit FullDisk(std::size_t room)
        : FullDisk([room](std::size_t requested) mutable {
              const std::size_t allowed = std::min(room, requested);
              room -= allowed;
              return allowed;
          })
    {
    }
    // Each write takes what `hook` allows of the bytes it asks for.
    explicit FullDisk(core_seams::WriteHook hook) { core_seams::setWriteHook(std::move(hook)); }
    ~FullDisk() { core_seams::setWriteHook(nullptr); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
};
