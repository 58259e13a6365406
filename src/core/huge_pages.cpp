#include "core/huge_pages.h"

#include <cstdint>

#include <sys/mman.h>

namespace {
constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
}

void advise_huge_pages(void* block, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t lo = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t hi = (begin + bytes) & ~(kHugePage - 1);
  // A refusal (no THP in this kernel, or disabled) leaves ordinary pages: nothing to report.
  if (hi > lo) (void)madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}
