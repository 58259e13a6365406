// How much memory the process may still take, by each limit that applies to it: the address
// space and data limits (setrlimit, ulimit -v / -d), the memory limit of the control group
// (cgroup v2 memory.max or v1 memory.limit_in_bytes) or of a parent group, whichever leaves
// least room, and the physical memory. Used to refuse a run that cannot fit before it starts.
#pragma once

#include <cstdint>

// What a limit counts: every byte allocated and reserved (stacks, arenas), every byte
// allocated, or only the pages written.
enum class memory_kind { address_space, allocated, resident };

struct memory_limit {
  const char* name;      // as the user would set it
  std::uint64_t limit;   // bytes
  std::uint64_t used;    // bytes the process (or its group) already holds under it
  memory_kind kind;
};

// The bytes a run still needs, as each kind of limit counts them.
struct memory_need {
  std::uint64_t allocated;  // everything it will allocate
  std::uint64_t reserved;   // address space reserved besides (thread stacks, arenas)
  std::uint64_t written;    // the part of `allocated` it surely writes
};

constexpr int kMemoryLimitsMax = 4;

// Fills out[] with the limits in force (unlimited ones are left out); returns their count.
int read_memory_limits(memory_limit out[kMemoryLimitsMax]);

// The control-group limit with the least room, over the process's group and its parents, as
// proc_cgroup (/proc/self/cgroup) places it under root (/sys/fs/cgroup); false when none is set.
// resident stands for the usage where a group does not tell it.
bool read_cgroup_limit(const char* proc_cgroup, const char* root, std::uint64_t resident,
                       memory_limit* out);

// The bytes of `need` that a limit of that kind counts.
std::uint64_t counted(const memory_need& need, memory_kind kind);

// The first limit under which the need does not fit, or nullptr when every one has room.
const memory_limit* exceeded_limit(const memory_limit* limits, int count, const memory_need& need);
