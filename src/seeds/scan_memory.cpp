#include "seeds/scan_memory.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/feature.h"
#include "seeds/diag_table.h"
#include "seeds/key_index.h"
#include "seeds/tuple.h"

scan_bytes scan_table_bytes(const scan_setup& s, long long lenA) {
  const std::uint64_t list = sizeof(int) * (static_cast<std::uint64_t>(lenA) + 1);
  scan_bytes b{0, 0};
  std::uint64_t most_codes = 0;
  for (int i = 0; i < s.seed_count; ++i) {
    seed_key_plan plan;
    make_key_plan(s.patterns[i], static_cast<int>(std::strlen(s.patterns[i])), &plan);
    const std::uint64_t codes = std::uint64_t{1} << plan.bitweight;
    most_codes = std::max(most_codes, codes);
    // first per code, the list of codes met, the filed list
    b.allocated += sizeof(int) * (codes + 1) + sizeof(int) * kKeyFirstListMax + list;
    b.written += list;
  }
  b.allocated += sizeof(int) * most_codes;  // the counts the seeds share while one is filed
  // The per-diagonal table as the scan sizes it (its side table for displaced diagonals grows
  // with the hits): a diagonal and a word per entry, and the entry's tuple pointer.
  const int bits = s.diag_bits > 0 ? std::clamp(s.diag_bits, 1, 30) : diag_table_bits(lenA);
  b.allocated += (std::uint64_t{1} << bits) * (2 * sizeof(std::uint32_t) + sizeof(tuple*));
  return b;
}
