// full_disk.cpp: file writes that fail part-way, as on a full disk.
#include "full_disk.h"
#include "core_seams.h"

#include <algorithm>
#include <utility>

FullDisk::FullDisk(std::size_t room)
    : FullDisk([room](std::size_t requested) mutable {
          const std::size_t allowed = std::min(room, requested);
          room -= allowed;
          return allowed;
      })
{
}

FullDisk::FullDisk(core_seams::WriteHook hook)
{
    core_seams::setWriteHook(std::move(hook));
}

FullDisk::~FullDisk()
{
    core_seams::setWriteHook(nullptr);
}
