#include "core/memory_limits.h"

#include <gtest/gtest.h>

namespace {

// Each kind of limit counts its own part of the need: reserved address space only under the
// address space limit, pages that may stay untouched not under the resident ones.
TEST(MemoryLimits, EachKindCountsItsPart) {
  const memory_need need{1000, 300, 200};
  const memory_limit as{"as", 2000, 800, memory_kind::address_space};
  const memory_limit data{"data", 2000, 800, memory_kind::allocated};
  const memory_limit rss{"rss", 2000, 800, memory_kind::resident};
  EXPECT_EQ(counted(need, as.kind), 1300u);
  EXPECT_EQ(counted(need, data.kind), 1000u);
  EXPECT_EQ(counted(need, rss.kind), 200u);

  struct {
    std::uint64_t used;
    const char* over;  // the limit named, nullptr: fits
  } cases[] = {
      {700, nullptr},  // 700 + 1300 = 2000: exactly fits
      {701, "as"},     {1000, "as"},
      {5000, "as"},    // already past the limit
  };
  for (const auto& c : cases) {
    memory_limit limits[] = {as, data, rss};
    for (auto& l : limits) l.used = c.used;
    const memory_limit* over = exceeded_limit(limits, 3, need);
    EXPECT_STREQ(over ? over->name : nullptr, c.over) << c.used;
  }
  // Only the resident limit, with room for what is written: fits.
  memory_limit tight_rss{"rss", 1000, 790, memory_kind::resident};
  EXPECT_EQ(exceeded_limit(&tight_rss, 1, need), nullptr);
  tight_rss.used = 801;
  EXPECT_EQ(exceeded_limit(&tight_rss, 1, need), &tight_rss);
  EXPECT_EQ(exceeded_limit(nullptr, 0, need), nullptr);
}

// The limits read from the process: the physical memory at least, none unlimited.
TEST(MemoryLimits, ReadsThoseInForce) {
  memory_limit limits[kMemoryLimitsMax];
  const int n = read_memory_limits(limits);
  ASSERT_GE(n, 1);
  for (int i = 0; i < n; ++i) {
    EXPECT_GT(limits[i].limit, 0u) << limits[i].name;
    EXPECT_GT(limits[i].used, 0u) << limits[i].name;
  }
  EXPECT_STREQ(limits[n - 1].name, "the physical memory");
}

}  // namespace
