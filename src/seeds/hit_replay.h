// The hits of a first-text chunk found from the index of the second text (second_keys.h) and
// put in the order in which the scan of the second text meets them: by window start, then by
// pattern, then by end in the first text. The scan replays them (hit_scan.cpp) at the cost of
// the hits rather than of the second text's length.
//
// Only the first window of each key in the first text's index looks its key up, so every
// position of the second text whose key the index holds gives exactly one entry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "seeds/key_index.h"

class second_index;

// The windows of the first text that one key of one pattern hits: lists[seed][first .. end).
struct replay_group {
  int seed;
  int first;
  int end;
};

// Events readable past the last one (group 0 there), so that a replay may look ahead.
constexpr int kReplayAhead = 16;

struct replay_plan {
  std::uint64_t* events = nullptr;  // (window start in the second text << 32) | group, in scan order
  std::size_t event_count = 0;
  replay_group* groups = nullptr;
  std::size_t group_count = 0;
};

// Lists the hits of the first text A, indexed as the scan reads it (list bounds dirs[seed],
// position lists lists[seed], keys under the run's masked codes), on the windows of the second text. Returns false, with nothing
// kept, when more than budget windows of the second text would be hit: walking it is then as
// cheap. An allocation failure ends the run with the allocation message.
bool plan_replay(const second_index& second, const std::uint8_t* A, int lenA, int seed_count,
                 const char* const* patterns, const std::uint8_t* masked_codes, const key_directory* dirs, const list_view* lists, long long budget,
                 replay_plan* out);

void release_replay(replay_plan* plan);
