#include "core/memory_limits.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "support/test_support.h"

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

void put(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

// A fake control-group tree: the group's own limit, a tighter parent, v1 and v2 layouts, "no
// limit" in both spellings. The least room over the group and its parents binds.
TEST(MemoryLimits, ControlGroupsAndTheirParents) {
  const std::string root = temp_dir() + "/cgroup_root";
  for (const char* d : {"", "/job", "/job/step", "/memory", "/memory/slurm", "/memory/slurm/job",
                        "/memory/slurm/job/task"})
    mkdir((root + d).c_str(), 0755);
  put(root + "/job/memory.max", "3000\n");
  put(root + "/job/memory.current", "1000\n");
  put(root + "/job/step/memory.max", "max\n");
  put(root + "/memory/slurm/memory.limit_in_bytes", "9223372036854771712\n");
  put(root + "/memory/slurm/job/memory.limit_in_bytes", "5000\n");
  put(root + "/memory/slurm/job/memory.usage_in_bytes", "4500\n");
  put(root + "/memory/slurm/job/task/memory.limit_in_bytes", "8000\n");
  struct {
    const char* proc;
    const char* name;  // nullptr: no limit found
    std::uint64_t limit, used;
  } cases[] = {
      {"0::/job/step\n", "a parent control group's memory.max", 3000, 1000},
      {"0::/job\n", "the control group's memory.max", 3000, 1000},
      {"4:memory:/slurm/job/task\n0::/\n",
       "a parent control group's memory.limit_in_bytes (cgroup v1)", 5000, 4500},
      {"7:cpu,memory:/slurm/job/task\n", "a parent control group's memory.limit_in_bytes (cgroup v1)",
       5000, 4500},
      {"4:memory:/slurm\n", nullptr, 0, 0},
      {"3:cpuset:/job\n", nullptr, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proc);
    put(root + "/proc_cgroup", c.proc);
    memory_limit l{};
    const bool found = read_cgroup_limit((root + "/proc_cgroup").c_str(), root.c_str(), 77, &l);
    EXPECT_EQ(found, c.name != nullptr);
    if (!found || !c.name) continue;
    EXPECT_STREQ(l.name, c.name);
    EXPECT_EQ(l.limit, c.limit);
    EXPECT_EQ(l.used, c.used);
    EXPECT_EQ(l.kind, memory_kind::resident);
  }
  // The task's own limit counts when it leaves less room than its parent's.
  put(root + "/memory/slurm/job/task/memory.limit_in_bytes", "4600\n");
  put(root + "/memory/slurm/job/task/memory.usage_in_bytes", "4500\n");
  put(root + "/proc_cgroup", "4:memory:/slurm/job/task\n");
  memory_limit l{};
  ASSERT_TRUE(read_cgroup_limit((root + "/proc_cgroup").c_str(), root.c_str(), 77, &l));
  EXPECT_STREQ(l.name, "the control group's memory.limit_in_bytes (cgroup v1)");
  EXPECT_EQ(l.limit, 4600u);
}

}  // namespace
