/*
 * Reads how much memory the process holds and which limits bound it, then tests whether a further
 * need fits. read_memory_limits() pairs each limit with the usage that counts against it, and
 * exceeded_limit() compares both with the need through counted(). All figures are in bytes. A
 * limit that cannot be read is left out, and without /proc/self/statm none is reported.
 */
#include "core/memory_limits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// Pages of /proc/self/statm: field 0 the address space, 1 resident, 5 data and stack.
bool read_statm(std::uint64_t* size, std::uint64_t* resident, std::uint64_t* data) {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return false;
  unsigned long long v[7] = {};
  const int n = std::fscanf(f, "%llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3],
                            &v[4], &v[5], &v[6]);
  std::fclose(f);
  // Six fields are enough, since the last one used is v[5].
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
  const bool ok = std::fscanf(f, "%llu", &v) == 1;
  std::fclose(f);
  *value = v;
  // *value is written even when no number was read, so only the result tells whether it counts.
  return ok;
}

// The cgroup v2 directory of the process ("0::/path" in /proc/self/cgroup).
bool cgroup_dir(char* out, std::size_t size) {
  FILE* f = std::fopen("/proc/self/cgroup", "r");
  if (!f) return false;
  char line[4096];
  bool found = false;
  while (std::fgets(line, sizeof line, f)) {
    // Lines of other hierarchies start with another number, as in "4:memory:/a".
    if (std::strncmp(line, "0::", 3) != 0) continue;
    line[std::strcspn(line, "\n")] = '\0';
    // snprintf returns the length it wanted, so a path cut short counts as not found. The line
    // "0::/a/b" gives /sys/fs/cgroup/a/b.
    found = std::snprintf(out, size, "/sys/fs/cgroup%s", line + 3) < static_cast<int>(size);
    break;
  }
  std::fclose(f);
  return found;
}

}  // namespace

int read_memory_limits(memory_limit out[kMemoryLimitsMax]) {
  std::uint64_t size = 0, resident = 0, data = 0;
  if (!read_statm(&size, &resident, &data)) return 0;
  int n = 0;
  struct rlimit rl {};
  if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
    out[n++] = {"the address space limit (ulimit -v)", rl.rlim_cur, size, memory_kind::address_space};
  if (getrlimit(RLIMIT_DATA, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
    out[n++] = {"the data limit (ulimit -d)", rl.rlim_cur, data, memory_kind::allocated};
  char dir[4200], path[4300];
  std::uint64_t max = 0, current = 0;
  if (cgroup_dir(dir, sizeof dir)) {
    std::snprintf(path, sizeof path, "%s/memory.max", dir);
    if (read_number(path, &max)) {
      std::snprintf(path, sizeof path, "%s/memory.current", dir);
      // The process's own resident bytes stand in when the group's usage cannot be read.
      if (!read_number(path, &current)) current = resident;
      out[n++] = {"the control group's memory.max", max, current, memory_kind::resident};
    }
  }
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
    // Testing used first keeps the unsigned subtraction from wrapping. With limit 100 and used 90,
    // a need of 10 fits and 11 does not.
    if (l.used > l.limit || counted(need, l.kind) > l.limit - l.used) return &l;
  }
  return nullptr;
}
