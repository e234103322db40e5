#pragma once
// Large tables that are read at random (fiber arrays, voxel tables) on huge pages.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace Orvek::Fiber
{
  // Asks for huge pages on the whole 2 MiB pages of a large block that is about to be written:
  // a fresh block then costs a few hundred page faults instead of hundreds of thousands, and
  // random reads miss the TLB far less often.
  inline void AdviseHugePages(void* data, size_t bytes)
  {
    constexpr std::uintptr_t Huge = std::uintptr_t(1) << 21;
    if (data == nullptr || bytes < 4 * Huge)
      return;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + Huge - 1) & ~(Huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(Huge - 1);
    if (end > begin)
      madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
}
