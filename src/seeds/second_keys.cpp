/*
 * Files the windows of a text by key in a counting sort per seed pattern and answers lookups from
 * the result. The constructor walks the windows twice, first to take and count keys, then to place
 * the starts, and sorts by key the buckets that mix several keys. Lookups then only read the
 * arrays, going from directory bucket to key range. The cache hands out one index per distinct set
 * of arguments and does its searching and building under a single lock.
 */
#include "seeds/second_keys.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "core/messages.h"
#include "seeds/key_index.h"

namespace {

// Number of binary digits of n, capped at 62 so that the shift stays in range: 0 gives 0, 1 gives
// 1 and 1000 gives 10.
int bit_length(long long n) {
  int b = 0;
  while (b < 62 && (1LL << b) <= n) ++b;
  return b;
}

// Calls visit(start, key) for every window of pattern plan inside one chunk, in text order.
template <class Visit>
void for_each_window(const seed_key_plan& plan, const std::uint8_t* masked_codes, const std::uint8_t* text,
                     int nbchunks, const int* chunksize, const int* chunkstart, Visit visit) {
  const int span = plan.span;
  for (int c = 0; c < nbchunks; ++c) {
    const std::uint8_t* t = text + chunkstart[c];
    const int n = chunksize[c] - span + 1;
    // A chunk shorter than the pattern has no window; windows are not joined across chunks.
    if (n <= 0) continue;
    if (plan.packed) {
      key_history h(masked_codes);
      // The first span - 1 letters only prime the history. Each later push then completes the
      // window starting at b, so a key costs one new letter instead of span.
      for (int b = 0; b < span - 1; ++b) push_letter(&h, t[b]);
      for (int b = 0; b < n; ++b) {
        push_letter(&h, t[b + span - 1]);
        visit(chunkstart[c] + b, packed_key(plan, h));
      }
    } else {
      for (int b = 0; b < n; ++b) visit(chunkstart[c] + b, direct_key(plan, masked_codes, t, b));
    }
  }
}

// Orders the entries [lo, hi) of a directory bucket by key; starts stay increasing within a key.
void sort_bucket(std::uint32_t* starts, std::uint32_t* keys, std::uint32_t lo, std::uint32_t hi,
                 std::vector<std::uint64_t>& scratch) {
  // Entries arrive in text order, so a bucket whose keys already ascend also has its starts in
  // order and needs no work.
  bool sorted = true;
  for (std::uint32_t i = lo + 1; i < hi && sorted; ++i) sorted = keys[i - 1] <= keys[i];
  if (sorted) return;
  scratch.clear();
  // With the key in the high half and the start in the low half, one integer sort orders by key
  // and then by start.
  for (std::uint32_t i = lo; i < hi; ++i) scratch.push_back(std::uint64_t{keys[i]} << 32 | starts[i]);
  std::sort(scratch.begin(), scratch.end());
  for (std::uint32_t i = lo; i < hi; ++i) {
    keys[i] = static_cast<std::uint32_t>(scratch[i - lo] >> 32);
    starts[i] = static_cast<std::uint32_t>(scratch[i - lo]);
  }
}

}  // namespace

second_index::second_index(const std::uint8_t* text, int, int nbchunks, const int* chunksize,
                           const int* chunkstart, int seed_count, const char* const* patterns,
                           const std::uint8_t* masked_codes)
    : seed_count_(seed_count) {
  // The chunk sizes together bound the windows of any pattern, so one key buffer serves every
  // seed.
  long long most = 0;
  for (int c = 0; c < nbchunks; ++c) most += chunksize[c];
  int* key_of = static_cast<int*>(xmalloc(sizeof(int) * static_cast<std::size_t>(most + 1), "second_keys", "second_index"));
  std::vector<std::uint64_t> scratch;
  for (int si = 0; si < seed_count; ++si) {
    seed_key_plan plan;
    make_key_plan(patterns[si], static_cast<int>(std::strlen(patterns[si])), &plan);
    per_seed& ps = seeds_[si];
    // The directory addresses about one entry per window, at most one per code.
    long long windows = 0, i = 0;
    // Windows without a key are stored too, as negative values, so that the second walk can read
    // the buffer in step with this one.
    for_each_window(plan, masked_codes, text, nbchunks, chunksize, chunkstart, [&](int, int key) { key_of[windows++] = key; });
    // For example, 1000 windows of an 18-bit pattern give 10 directory bits and a shift of 8, so a
    // bucket covers 256 codes. At least one bit is kept even when there are no windows.
    const int dir_bits = std::max(1, std::min(plan.bitweight, bit_length(windows)));
    ps.shift = plan.bitweight - dir_bits;
    const std::size_t buckets = std::size_t{1} << dir_bits;
    ps.dir = static_cast<std::uint32_t*>(xcalloc(buckets + 1, sizeof(std::uint32_t), "second_dir", "second_index"));
    // Counts go one slot above their bucket, so that the running sum below leaves in dir[b] the
    // first entry of bucket b.
    for (long long j = 0; j < windows; ++j)
      if (key_of[j] >= 0) ++ps.dir[(static_cast<std::uint32_t>(key_of[j]) >> ps.shift) + 1];
    for (std::size_t b = 0; b < buckets; ++b) ps.dir[b + 1] += ps.dir[b];
    ps.count = ps.dir[buckets];
    ps.starts = static_cast<std::uint32_t*>(
        xmalloc(sizeof(std::uint32_t) * static_cast<std::size_t>(ps.count + 1), "second_starts", "second_index"));
    // With a shift of 0 a bucket holds a single key, so its entries need no key beside them.
    if (ps.shift > 0)
      ps.keys = static_cast<std::uint32_t*>(
          xmalloc(sizeof(std::uint32_t) * static_cast<std::size_t>(ps.count + 1), "second_key_codes", "second_index"));
    // Filled in text order, so each key's starts come out increasing; dir[b] is b's cursor.
    for_each_window(plan, masked_codes, text, nbchunks, chunksize, chunkstart, [&](int start, int) {
      // The counter must advance before the test for a missing key, or later starts would be
      // paired with the wrong keys.
      const int key = key_of[i++];
      if (key < 0) return;
      const std::uint32_t slot = ps.dir[static_cast<std::uint32_t>(key) >> ps.shift]++;
      ps.starts[slot] = static_cast<std::uint32_t>(start);
      if (ps.keys) ps.keys[slot] = static_cast<std::uint32_t>(key);
    });
    // Filling moved each cursor to the end of its bucket, which is where the next one begins;
    // shifting by one restores the starts. Bucket sizes 2, 0, 3 give 0 2 2 5 before filling, 2 2 5
    // 5 after it, and 0 2 2 5 again here.
    for (std::size_t b = buckets; b > 0; --b) ps.dir[b] = ps.dir[b - 1];
    ps.dir[0] = 0;
    if (ps.keys)
      for (std::size_t b = 0; b < buckets; ++b) sort_bucket(ps.starts, ps.keys, ps.dir[b], ps.dir[b + 1], scratch);
  }
  std::free(key_of);
}

second_index::~second_index() {
  for (int si = 0; si < seed_count_; ++si) {
    std::free(seeds_[si].dir);
    std::free(seeds_[si].starts);
    std::free(seeds_[si].keys);
  }
}

// The code must be a real key of that pattern, not the -1 of a window without one, since it
// indexes the directory directly. A key that was not filed gives an empty range, and the pointers
// stay valid as long as the index lives.
second_index::range second_index::windows(int seed, int code) const {
  const per_seed& ps = seeds_[seed];
  const std::uint32_t key = static_cast<std::uint32_t>(code);
  std::uint32_t lo = ps.dir[key >> ps.shift], hi = ps.dir[(key >> ps.shift) + 1];
  if (ps.keys) {
    const std::uint32_t* k = ps.keys;
    lo = static_cast<std::uint32_t>(std::lower_bound(k + lo, k + hi, key) - k);
    hi = static_cast<std::uint32_t>(std::upper_bound(k + lo, k + hi, key) - k);
  }
  return range{ps.starts + lo, ps.starts + hi};
}

// Swapping with an empty vector releases the storage as well as the indexes; pointers handed out
// by get() dangle afterwards.
void second_index_cache::clear() {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<entry>().swap(built_);
}

// The lock is held through the build, so threads asking for the same index wait for it instead of
// building a second one.
const second_index* second_index_cache::get(const std::uint8_t* text, int length, int nbchunks,
                                            const int* chunksize, const int* chunkstart, int seed_count,
                                            const char* const* patterns, const std::uint8_t* masked_codes) {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<const char*> p(patterns, patterns + seed_count);
  // Texts, chunk arrays, pattern strings and masks are compared by address, not by content.
  for (const entry& e : built_)
    if (e.text == text && e.length == length && e.nbchunks == nbchunks && e.chunksize == chunksize &&
        e.chunkstart == chunkstart && e.patterns == p && e.masked_codes == masked_codes)
      return e.index.get();
  // The index sits behind a unique_ptr, so growth of the vector leaves the pointers already
  // returned valid.
  built_.push_back(entry{text, length, nbchunks, chunksize, chunkstart, p, masked_codes,
                         std::make_unique<second_index>(text, length, nbchunks, chunksize, chunkstart, seed_count,
                                                        patterns, masked_codes)});
  return built_.back().index.get();
}
