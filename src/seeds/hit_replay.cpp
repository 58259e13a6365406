/*
 * Finds the seed hits between two texts by walking the first and looking its keys up in the index
 * of the second. plan_replay first collects, seed by seed, one group and one range of second-text
 * windows for each key found, counting the hits against the budget. It then expands the ranges
 * into 64-bit events and sorts them, and the plan owns the event and group arrays until
 * release_replay.
 */
#include "seeds/hit_replay.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "seeds/key_index.h"
#include "seeds/second_keys.h"

namespace {

constexpr int kSortDirect = 64;   // event lists sorted directly up to this length
constexpr int kBucketBitsMax = 20;
constexpr int kLookupAhead = 8;   // keys between a directory prefetch and its lookup

// Zero is handled apart because __builtin_clzll is undefined for it.
int bit_length(std::uint64_t n) { return n == 0 ? 0 : 64 - __builtin_clzll(n); }

// Sorts ev[0 .. n): the starts are roughly uniform, so one distribution pass on their high bits
// leaves short buckets.
void sort_events(std::uint64_t* ev, std::size_t n, std::uint64_t* tmp) {
  if (n <= static_cast<std::size_t>(kSortDirect)) {
    std::sort(ev, ev + n);
    return;
  }
  std::uint64_t top = 0;
  for (std::size_t i = 0; i < n; ++i) top = std::max(top, ev[i]);
  // For n = 1000 the bit length is 10, giving 7 bucket bits: 128 buckets of about 8 events. If the
  // largest start is 1000000, top has 52 bits and shift is 45, so a bucket number always stays
  // below 128.
  const int bucket_bits = std::clamp(bit_length(n) - 3, 1, kBucketBitsMax);
  const int shift = std::max(0, bit_length(top) - bucket_bits);
  const std::size_t buckets = std::size_t{1} << bucket_bits;
  std::size_t* at = static_cast<std::size_t*>(xcalloc(buckets + 1, sizeof(std::size_t), "replay_buckets", "plan_replay"));
  // Counting one place up makes at[b] the start of bucket b after the running sum. The
  // distribution pass then advances it to the bucket's end, which is what the last loop reads as
  // hi.
  for (std::size_t i = 0; i < n; ++i) ++at[(ev[i] >> shift) + 1];
  for (std::size_t b = 0; b < buckets; ++b) at[b + 1] += at[b];
  for (std::size_t i = 0; i < n; ++i) tmp[at[ev[i] >> shift]++] = ev[i];
  std::size_t lo = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    const std::size_t hi = at[b];
    std::sort(tmp + lo, tmp + hi);
    lo = hi;
  }
  std::memcpy(ev, tmp, n * sizeof(std::uint64_t));
  std::free(at);
}

}  // namespace

bool plan_replay(const second_index& second, const std::uint8_t* A, int lenA, int seed_count,
                 const char* const* patterns, const std::uint8_t* masked_codes, const key_directory* dirs, const list_view* lists, long long budget,
                 replay_plan* out) {
  *out = replay_plan{};
  std::size_t cap = 64;
  auto* groups = static_cast<replay_group*>(xmalloc(sizeof(replay_group) * cap, "replay_groups", "plan_replay"));
  auto* hit = static_cast<second_index::range*>(xmalloc(sizeof(second_index::range) * cap, "replay_groups", "plan_replay"));
  std::size_t n_groups = 0;
  long long n_events = 0;
  for (int si = 0; si < seed_count && n_events <= budget; ++si) {
    seed_key_plan plan;
    make_key_plan(patterns[si], static_cast<int>(std::strlen(patterns[si])), &plan);
    const int span = plan.span;
    const key_directory& dir = dirs[si];
    const list_view& list = lists[si];
    struct lookup {
      int key;
      replay_group group;
    };
    lookup pending[kLookupAhead];
    int first_pending = 0, n_pending = 0;
    auto resolve = [&]() {
      const lookup& l = pending[first_pending];
      first_pending = (first_pending + 1) % kLookupAhead;
      --n_pending;
      const second_index::range r = second.windows(si, l.key);
      if (r.begin == r.end) return;
      // groups and hit are parallel arrays under one index, so they must grow together.
      if (n_groups == cap) {
        cap *= 2;
        groups = static_cast<replay_group*>(std::realloc(groups, sizeof(replay_group) * cap));
        hit = static_cast<second_index::range*>(std::realloc(hit, sizeof(second_index::range) * cap));
        if (!groups || !hit) alloc_error("replay_groups", "plan_replay");
      }
      groups[n_groups] = l.group;
      hit[n_groups++] = r;
      n_events += r.end - r.begin;
    };
    auto visit = [&](int b, int key) {
      if (key < 0) return;
      int k, kend;
      dir.bounds(key, &k, &kend);
      if (k < 0) return;
      // The group's first entry is its earliest window: only that window looks the key up.
      if (k == kend || list[k] != b + span) return;
      // A group stops at kend or at the first negative entry, whichever comes first.
      int end = k;
      while (end != kend && list[end] >= 0) ++end;
      // Looked up kLookupAhead keys later, the directory entry fetched meanwhile; in order.
      if (n_pending == kLookupAhead) resolve();
      second.prefetch(si, key);
      pending[(first_pending + n_pending++) % kLookupAhead] = lookup{key, replay_group{si, k, end}};
    };
    // When A is shorter than the span, n is zero or negative and neither loop visits a window.
    const int n = lenA - span + 1;
    if (plan.packed) {
      key_history h(masked_codes);
      // Loads all but the last letter of the first window, so that each push in the next loop
      // completes the window at b.
      for (int b = 0; b < span - 1 && b < lenA; ++b) push_letter(&h, A[b]);
      for (int b = 0; b < n && n_events <= budget; ++b) {
        push_letter(&h, A[b + span - 1]);
        visit(b, packed_key(plan, h));
      }
    } else {
      for (int b = 0; b < n && n_events <= budget; ++b) visit(b, direct_key(plan, masked_codes, A, b));
    }
    while (n_pending > 0) resolve();
  }
  // A group number has to fit the low 32 bits of an event. Both limits are tested before the event
  // array is allocated.
  if (n_events > budget || n_groups > 0xffffffffu) {
    std::free(groups);
    std::free(hit);
    return false;
  }
  const std::size_t n = static_cast<std::size_t>(n_events);
  auto* ev = static_cast<std::uint64_t*>(
      xmalloc(sizeof(std::uint64_t) * (n + kReplayAhead), "replay_events", "plan_replay"));
  // The padding lies past the n sorted entries, so it stays zero and stays last.
  std::fill(ev + n, ev + n + kReplayAhead, 0);
  std::size_t j = 0;
  // Groups come seed by seed, so at one start a lower group number is an earlier pattern.
  for (std::size_t g = 0; g < n_groups; ++g) {
    if (g + kLookupAhead < n_groups) __builtin_prefetch(hit[g + kLookupAhead].begin);
    // Start 5 with group 3 becomes 5 * 2^32 + 3, so plain integer order sorts by start first and
    // by group second.
    for (const std::uint32_t* s = hit[g].begin; s != hit[g].end; ++s) ev[j++] = std::uint64_t{*s} << 32 | g;
  }
  std::free(hit);
  // The extra element keeps the request above zero bytes when there are no events.
  auto* tmp = static_cast<std::uint64_t*>(xmalloc(sizeof(std::uint64_t) * (n + 1), "replay_events", "plan_replay"));
  sort_events(ev, n, tmp);
  std::free(tmp);
  out->events = ev;
  out->event_count = n;
  out->groups = groups;
  out->group_count = n_groups;
  return true;
}

// The plan is reset afterwards, so releasing it again only frees null pointers, which does
// nothing.
void release_replay(replay_plan* plan) {
  std::free(plan->events);
  std::free(plan->groups);
  *plan = replay_plan{};
}
