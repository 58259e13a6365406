// The per-diagonal table against a plain map of every diagonal's state, on a random workload
// with far more live diagonals than entries: displacement, side-table growth and sweeps, clear.
#include "seeds/diag_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>

namespace {

struct state {
  std::uint32_t word;
  tuple* ptr;
};

int end_of(std::uint32_t w) { return static_cast<int>(w >> 1) - 1; }

TEST(DiagTable, KeepsEveryLiveDiagonalExactly) {
  const int rho = 135;
  int decided = 0, found = 0;
  for (int bits : {4, 8, 14}) {
    SCOPED_TRACE(bits);
    diag_table t(bits, rho, 64);
    std::unordered_map<int, state> ref;
    std::mt19937 rng(bits);
    int now = 0;
    // A dead state (end below now - rho) reads as anything from nothing to itself.
    auto live = [&](std::uint32_t w) { return w != 0 && end_of(w) >= now - rho ? w : 0u; };
    std::size_t most_spilled = 0;
    for (int step = 0; step < 300000; ++step) {
      now += static_cast<int>(rng() % 40 == 0);
      const int d = now + static_cast<int>(rng() % 20000);
      if (step % 50000 == 49999) {
        t.clear();
        ref.clear();
      }
      switch (rng() % 3) {
        case 0: {  // a hit ending near now, with or without a tuple
          const int end = now + static_cast<int>(rng() % 16);
          const bool flag = rng() % 2;
          tuple* p = flag ? reinterpret_cast<tuple*>(std::uintptr_t{16} * (1 + rng() % 1000)) : nullptr;
          const diag_table::ref r = t.claim(d, now);
          if (flag) *r.ptr = p;
          *r.word = (static_cast<std::uint32_t>(end + 1) << 1) | flag;
          ref[d] = state{*r.word, p};
          break;
        }
        case 1: {
          const auto it = ref.find(d);
          const std::uint32_t want = it == ref.end() ? 0 : live(it->second.word);
          ASSERT_EQ(live(t.word(d)), want) << "step " << step;
          if (want != 0 && (want & 1)) {
            const diag_table::ref r = t.find(d);
            ASSERT_NE(r.word, nullptr);
            ASSERT_EQ(*r.ptr, it->second.ptr);
          }
          break;
        }
        default: {  // the neighbourhood look is exact whenever it decides
          const int n = 13, lmin = now - static_cast<int>(rng() % rho), c = -d - static_cast<int>(rng() % 50);
          std::int64_t want = 0;
          for (int k = 0; k < n; ++k) {
            const auto it = ref.find(d + k);
            if (it == ref.end()) continue;
            const int L = end_of(live(it->second.word));
            if (L >= lmin && L - (d + k) >= c) want |= std::int64_t{1} << k;
          }
          const std::int64_t got = t.near(d, n, lmin, c);
          if (got >= 0) {
            ASSERT_EQ(got, want) << "step " << step;
            ++decided;
            found += want != 0;
          }
        }
      }
      if (t.spilled_count() > most_spilled) most_spilled = t.spilled_count();
    }
    if (bits < 14) {
      EXPECT_GT(most_spilled, 1000u);  // the side table grew past its first size
    }
  }
  EXPECT_GT(found, 1000);
  EXPECT_GT(decided - found, 1000);  // and neighbourhoods with none
}

}  // namespace
