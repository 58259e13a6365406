#include "engine/memory_check.h"

#include <algorithm>

#include "core/memory_limits.h"
#include "core/messages.h"
#include "engine/driver.h"
#include "scoring/matrix.h"
#include "seeds/scan_memory.h"
#include "seeds/search_context.h"
#include "seeds/tuple_lists.h"

namespace {

// glibc gives each thread arena 64 MB of address space (most of it only reserved).
constexpr std::uint64_t kArenaReserve = std::uint64_t{64} << 20;
constexpr double kMega = 1024.0 * 1024.0;

}  // namespace

std::uint64_t strand_reserve_bytes(std::uint64_t strands) {
  // Per strand its thread's stack and its assembly thread's stack; the arena beside the main
  // one, if the loader has not made it yet.
  return strands * (kStrandStackBytes + kAssemblyStackBytes) + (kMallocArenas - 1) * kArenaReserve;
}

void check_run_memory(const run_options& o, const derived_values& d, const search_index& index, int first_chunk,
                      int last_chunk) {
  int longest = 0;
  for (int c = first_chunk; c <= last_chunk; ++c)
    longest = std::max(longest, index.first->chunksize[c]);
  const std::uint64_t strands = o.reverse == 2 ? 2 : 1;
  // Units (a chunk on one strand) run at once as the scheduler starts them: half the -P
  // threads, rounded up, each with tables of its own.
  const std::uint64_t units = static_cast<std::uint64_t>(last_chunk - first_chunk + 1) * strands;
  const std::uint64_t at_once =
      std::min<std::uint64_t>(units, (static_cast<std::uint64_t>(o.threads) + 1) / 2);
  const search_context run{o, d, d.matrix.rows, index.second.get(), nullptr};
  const scan_setup setup = scan_setup_from(run);
  const scan_bytes one = scan_table_bytes(setup, longest);
  // The reverse complement of the first file comes first, written whole.
  const std::uint64_t reverse = o.reverse != 0 ? static_cast<std::uint64_t>(index.first->size) : 0;
  const memory_need need{at_once * one.allocated + reverse, strand_reserve_bytes(at_once),
                         at_once * one.written + reverse};

  memory_limit limits[kMemoryLimitsMax];
  const int count = read_memory_limits(limits);
  const memory_limit* over = exceeded_limit(limits, count, need);
  if (over == nullptr) return;
  const std::uint64_t left = over->limit > over->used ? over->limit - over->used : 0;
  const std::uint64_t wanted = counted(need, over->kind);
  print_error("this run needs at least %.0f MB more memory to index first-file sequences of up "
              "to %d letters, %d at once (-P %d, %d strand(s)), but %s leaves %.0f MB: lower -P "
              "(-P 1 indexes one at a time), index one sequence at a time (-S n), split the first "
              "file into shorter pieces, compare one strand (-r 0 or -r 1), or raise the limit",
              static_cast<double>(wanted) / kMega, longest, static_cast<int>(at_once),
              static_cast<int>(o.threads), static_cast<int>(strands), over->name,
              static_cast<double>(left) / kMega);
}
