/*
 * Collects the memory limits that bind the process and tests a planned need against them. Usage
 * comes from /proc/self/statm, the limits from getrlimit, the control group files and the physical
 * page count. Each entry carries the kind of memory it counts, and exceeded_limit uses that kind
 * to pick which figure of the need to compare. A source that cannot be read adds no entry.
 */
#include "core/memory_limits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Pages of /proc/self/statm: field 0 the address space, 1 resident, 5 data and stack.
bool read_statm(std::uint64_t* size, std::uint64_t* resident, std::uint64_t* data) {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return false;
  unsigned long long v[7] = {};
  const int n = std::fscanf(f, "%llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3],
                            &v[4], &v[5], &v[6]);
  std::fclose(f);
  // The data figure is field 5, so at least six fields must have been read.
  if (n < 6) return false;
  const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  *size = v[0] * page;
  *resident = v[1] * page;
  *data = v[5] * page;
  return true;
}

// A number from a one-line file ("max" and unreadable files give false).
bool read_number(const char* path, std::uint64_t* value) {
  FILE* f = std::fopen(path, "r");
  if (!f) return false;
  unsigned long long v = 0;
  // The word "max" does not match %llu, so an unlimited group reads as having no number.
  const bool ok = std::fscanf(f, "%llu", &v) == 1;
  std::fclose(f);
  *value = v;
  return ok;
}

// Values from about 2^62 up are how cgroup v1 writes "no limit".
constexpr std::uint64_t kNoLimit = std::uint64_t{1} << 62;

}  // namespace

bool read_cgroup_limit(const char* proc_cgroup, const char* root, std::uint64_t resident,
                       memory_limit* out) {
  FILE* f = std::fopen(proc_cgroup, "r");
  if (!f) return false;
  bool found = false;
  char line[4096];
  while (std::fgets(line, sizeof line, f)) {
    line[std::strcspn(line, "\n")] = '\0';
    // "0::/path" (v2), or "<id>:<controllers>:/path" (v1) with memory among the controllers.
    char* first = std::strchr(line, ':');
    char* second = first ? std::strchr(first + 1, ':') : nullptr;
    if (!second) continue;
    const std::string controllers(first + 1, second);
    const bool v2 = std::strncmp(line, "0::", 3) == 0;
    // The added commas make the match cover a whole name: "cpu,memory" becomes ",cpu,memory,",
    // while a longer name that merely contains "memory" does not match.
    const bool v1 = ("," + controllers + ",").find(",memory,") != std::string::npos;
    if (!v2 && !v1) continue;
    // With root /sys/fs/cgroup, the line "0::/a/b" gives /sys/fs/cgroup/a/b, and a v1 line gives
    // /sys/fs/cgroup/memory/a/b.
    std::string dir = std::string(root) + (v1 ? "/memory" : "") + (second + 1);
    const char* limit_file = v1 ? "memory.limit_in_bytes" : "memory.max";
    const char* usage_file = v1 ? "memory.usage_in_bytes" : "memory.current";
    // The group and every parent up to the root: the least room among them binds.
    for (bool own = true;; own = false) {
      std::uint64_t max = 0, current = 0;
      if (read_number((dir + "/" + limit_file).c_str(), &max) && max < kNoLimit) {
        if (!read_number((dir + "/" + usage_file).c_str(), &current)) current = resident;
        // Usage can stand above the limit; the unsigned difference would then wrap to a huge room,
        // so it is held at 0.
        const std::uint64_t room = max > current ? max - current : 0;
        // The comparison is strict, so on a tie the entry found first stays, and the process's own
        // group is named rather than its parent.
        if (!found || room < (out->limit > out->used ? out->limit - out->used : 0)) {
          static const char* const kNames[2][2] = {
              {"a parent control group's memory.max", "the control group's memory.max"},
              {"a parent control group's memory.limit_in_bytes (cgroup v1)",
               "the control group's memory.limit_in_bytes (cgroup v1)"}};
          *out = {kNames[v1][own], max, current, memory_kind::resident};
          found = true;
        }
      }
      const std::size_t slash = dir.find_last_of('/');
      // The test comes after the read, so the top directory is looked at too before the climb
      // ends. The 7 is the length of "/memory", which v1 paths have after the root.
      if (dir.size() <= std::strlen(root) + (v1 ? 7 : 0) || slash == std::string::npos) break;
      dir.erase(slash);
    }
  }
  std::fclose(f);
  return found;
}

int read_memory_limits(memory_limit out[kMemoryLimitsMax]) {
  std::uint64_t size = 0, resident = 0, data = 0;
  // Without the usage figures no limit can be judged, so the list is empty and exceeded_limit then
  // finds nothing.
  if (!read_statm(&size, &resident, &data)) return 0;
  int n = 0;
  struct rlimit rl {};
  if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
    out[n++] = {"the address space limit (ulimit -v)", rl.rlim_cur, size, memory_kind::address_space};
  if (getrlimit(RLIMIT_DATA, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
    out[n++] = {"the data limit (ulimit -d)", rl.rlim_cur, data, memory_kind::allocated};
  // The entry is written straight into the next free slot and counts only on success. With both
  // rlimits, one group entry and the physical memory, the list reaches at most kMemoryLimitsMax.
  if (read_cgroup_limit("/proc/self/cgroup", "/sys/fs/cgroup", resident, &out[n])) ++n;
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0)
    out[n++] = {"the physical memory",
                static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page), resident,
                memory_kind::resident};
  return n;
}

std::uint64_t counted(const memory_need& need, memory_kind kind) {
  switch (kind) {
    case memory_kind::address_space: return need.allocated + need.reserved;
    case memory_kind::allocated: return need.allocated;
    case memory_kind::resident: break;
  }
  return need.written;
}

const memory_limit* exceeded_limit(const memory_limit* limits, int count, const memory_need& need) {
  for (int i = 0; i < count; ++i) {
    const memory_limit& l = limits[i];
    // Testing used against limit first keeps the subtraction from wrapping. An exact fit passes:
    // with limit 100 and 70 used, a need of 30 fits and 31 does not.
    if (l.used > l.limit || counted(need, l.kind) > l.limit - l.used) return &l;
  }
  return nullptr;
}
