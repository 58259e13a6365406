#include "seeds/key_index.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/huge_pages.h"
#include "core/messages.h"
#include "sequence/alphabet.h"

namespace {

constexpr int kSortFrom = 256;       // record lists this long are sorted before clearing
// Count tables this large are given back after a build that met most codes, not cleared.
constexpr int kCountsKept = 1 << 20;

// Key of a window given its letters' 2-bit bases at the non-joker positions (in order).
template <class T>
struct exclusion_walk {
  const char* pattern;
  int span;
  T* table;
  T value;
  std::uint8_t letters[2];

  // Sets the entry of every key whose non-joker positions from j on hold letters[0] or
  // letters[1] to value, with code the key of the positions before j.
  void mark(int j, std::uint32_t code) {
    while (j < span && pattern[j] == '-') ++j;
    if (j == span) {
      table[code] = value;
      return;
    }
    for (int k = 0; k < 2; ++k) {
      std::uint8_t v = letters[k];
      std::uint32_t next = pattern[j] == '#' ? code * 4 + v : code * 2 + (v & 1);
      mark(j + 1, next);
      if (letters[0] == letters[1]) break;
    }
  }
};

// Sets the entries of the homopolymer codes (weight >= 12) and the two-letter codes
// (weight >= 16) to value.
template <class T>
void mark_excluded(const seed_key_plan& plan, T* table, T value) {
  if (plan.bitweight < 12) return;
  int nonjoker = 0;
  for (int j = 0; j < plan.span; ++j) nonjoker += plan.pattern[j] != '-';
  exclusion_walk<T> walk{plan.pattern, plan.span, table, value, {0, 0}};
  for (std::uint8_t x = 0; x < 4; ++x) {
    walk.letters[0] = walk.letters[1] = x;
    walk.mark(0, 0);
  }
  if (plan.bitweight < 16 || nonjoker >= 31) return;
  for (std::uint8_t x = 0; x < 4; ++x) {
    for (std::uint8_t y = x + 1; y < 4; ++y) {
      walk.letters[0] = x;
      walk.letters[1] = y;
      walk.mark(0, 0);
    }
  }
}

// An int table read at random by the scan, on huge pages where the kernel gives them.
int* huge_table(std::size_t entries, const char* name) {
  int* t = static_cast<int*>(xmalloc(sizeof(int) * entries, name, "CreateKeyList"));
  advise_huge_pages(t, sizeof(int) * entries);
  return t;
}

// Histogram class of a code count: 0 for 0 and 1, otherwise floor(log2 count).
inline int count_class(int c) { return c <= 1 ? 0 : 31 - __builtin_clz(static_cast<unsigned>(c)); }


// The keys of a text's windows in order (-1 for none), each computed kAhead windows before its
// use so that the table entry it leads to is fetched meanwhile.
template <class Prefetch, int kAhead = 16>
class window_keys {
 public:
  window_keys(const seed_key_plan& plan, const std::uint8_t* masked_codes, const std::uint8_t* text, int length,
              Prefetch prefetch)
      : plan_(plan), masked_(masked_codes), text_(text), length_(length),
        n_windows_(length >= plan.span ? length - plan.span + 1 : 0), prefetch_(prefetch), h_(masked_codes) {}

  int windows() const { return n_windows_; }
  void start() {
    h_ = key_history(masked_);
    for (int b = 0; b < plan_.span - 1 && b < length_; ++b) push_letter(&h_, text_[b]);
    for (int b = 0; b < kAhead; ++b) ahead(b);
  }
  // Key of window b; windows are taken in order from 0 after start().
  int next(int b) {
    const int key = ring_[b % kAhead];
    ahead(b + kAhead);
    return key;
  }

 private:
  void ahead(int b) {
    int key = -1;
    if (b < n_windows_) {
      if (plan_.packed) {
        push_letter(&h_, text_[b + plan_.span - 1]);
        key = packed_key(plan_, h_);
      } else {
        key = direct_key(plan_, masked_, text_, b);
      }
    }
    ring_[b % kAhead] = key;
    if (key >= 0) prefetch_(key);
  }
  const seed_key_plan& plan_;
  const std::uint8_t* masked_;
  const std::uint8_t* text_;
  int length_;
  int n_windows_;
  Prefetch prefetch_;
  key_history h_;
  int ring_[kAhead];
};

// Count limit of trimming from the histogram of count classes: codes met this often go
// (LLONG_MAX: none do).
long long trim_limit(const long long* hist, int n_codes, double trim) {
  const double x = n_codes * (1.0 - (trim + 1e-32) / std::sqrt(static_cast<double>(n_codes)));
  long long cumulated = 0;
  for (int c = 0; c <= 30; ++c) {
    cumulated += hist[c];
    if (static_cast<double>(cumulated) > x) return 1LL << (c + 1);
  }
  return LLONG_MAX;
}

// Window counts of a heavier seed: 16 bits per code, the larger counts kept apart (few codes
// of a text reach them), and the histogram of their classes kept as they grow. Excluded codes
// count -1.
struct heavy_counts {
  static constexpr std::uint16_t kExcluded = 0xffff;
  static constexpr std::uint16_t kApart = 0xfffe;  // the count is in apart
  std::uint16_t* slot = nullptr;
  std::unordered_map<int, int> apart;
  long long hist[32] = {};  // codes by count_class

  explicit heavy_counts(int n_codes) {
    slot = static_cast<std::uint16_t*>(xcalloc(n_codes, sizeof(std::uint16_t), "feature->keycode_bucket[seed]", "CreateKeyList"));
    advise_huge_pages(slot, sizeof(std::uint16_t) * static_cast<std::size_t>(n_codes));
    hist[0] = n_codes;
  }
  ~heavy_counts() { std::free(slot); }
  void release() {
    std::free(slot);
    slot = nullptr;
    apart = {};
  }
  heavy_counts(const heavy_counts&) = delete;
  heavy_counts& operator=(const heavy_counts&) = delete;

  // Counts one window of code c; false for an excluded code.
  bool add(int c) {
    const std::uint16_t v = slot[c];
    if (v >= kApart) {
      if (v == kExcluded) return false;
      grown(++apart[c]);
      return true;
    }
    if (v + 1 == kApart) apart[c] = kApart;
    slot[c] = static_cast<std::uint16_t>(v + 1);
    grown(v + 1);
    return true;
  }
  int exact(int c) const {
    const std::uint16_t v = slot[c];
    return v < kApart ? v : v == kExcluded ? -1 : apart.at(c);
  }
  // Entries given to code c, once the trimmed codes count as excluded.
  std::uint32_t entries(int c) const {
    const std::uint16_t v = slot[c];
    return v < kApart ? v : v == kExcluded ? 0 : static_cast<std::uint32_t>(apart.at(c));
  }

 private:
  // A count just grown to n changes class at each power of two from 2.
  void grown(int n) {
    if (n >= 2 && (n & (n - 1)) == 0) {
      const int k = count_class(n);
      --hist[k - 1];
      ++hist[k];
    }
  }
};

// Write cursors of a seed's groups in its blocks, and then the starts they leave.
struct block_cursors {
  key_block* blocks;
  std::uint32_t* wide;
  unsigned shift;

  // Entry of code c's cursor, advanced past it.
  std::uint32_t take(int c) const {
    const unsigned u = static_cast<unsigned>(c) << shift;
    key_block& b = blocks[u / key_block::kBytes];
    const unsigned i = u % key_block::kBytes;
    if (b.base & kWideBlock) return wide[((b.base & ~kWideBlock) * key_block::kBytes + i) >> shift]++;
    if (shift == 0) return b.base + b.offset[i]++;
    std::uint16_t o;
    std::memcpy(&o, b.offset + i, sizeof o);
    const std::uint16_t next = static_cast<std::uint16_t>(o + 1);
    std::memcpy(b.offset + i, &next, sizeof next);
    return b.base + o;
  }
};

inline void put_packed(std::uint8_t* bytes, std::uint32_t k, int bits, std::uint32_t v) {
  const std::uint64_t at = std::uint64_t{k} * static_cast<unsigned>(bits);
  std::uint64_t word;
  std::memcpy(&word, bytes + (at >> 3), sizeof word);
  word |= std::uint64_t{v} << (at & 7);
  std::memcpy(bytes + (at >> 3), &word, sizeof word);
}

// The code-order layout of a heavier seed from its counts (the codes of the record list alone
// when few were met), and its packed list. filed counts the windows of kept codes.
position_list build_blocks(const seed_key_plan& plan, const std::uint8_t* masked_codes, const std::uint8_t* text,
                           int length, int seed, heavy_counts& hc, int filed, double trim, key_tables* t,
                           search_counters* counts) {
  const int n_codes = 1 << plan.bitweight;
  const long long limit = trim_limit(hc.hist, n_codes, trim);
  bool trimmed = false;
  for (int k = 0; k < 32; ++k) trimmed = trimmed || (hc.hist[k] > 0 && (1LL << k) >= limit);
  // The trimmed codes' windows are left out as the excluded codes' are.
  if (trimmed) {
    for (int c = 0; c < n_codes; ++c) {
      const int n = hc.exact(c);
      if (n >= limit) {
        filed -= n;
        ++counts->keys_removed;
        hc.slot[c] = heavy_counts::kExcluded;
      }
    }
  }

  // 8-bit offsets take half the room of 16-bit ones but leave more blocks wide on a dense
  // text. The entries of each run of 30 codes tell both.
  constexpr int kHalf = key_block::kBytes / 2;
  const std::size_t n_halves = static_cast<std::size_t>(n_codes) / kHalf + 2;
  std::vector<std::uint32_t> half(n_halves + 1, 0);
  for (std::size_t i = 0; i * kHalf < static_cast<std::size_t>(n_codes); ++i) {
    const int c0 = static_cast<int>(i) * kHalf;
    const int c1 = std::min(n_codes, c0 + kHalf);
    std::uint32_t sum = 0;
    for (int c = c0; c < c1; ++c) sum += hc.entries(c);
    half[i] = sum;
  }
  struct layout {
    unsigned shift;
    int codes;            // per block
    std::uint32_t cap;    // entries of a block that its offsets can tell
    std::size_t n_blocks, n_wide;
    std::size_t bytes() const { return (n_blocks + 1) * sizeof(key_block) + n_wide * static_cast<std::size_t>(codes) * 4; }
    std::uint32_t sum(const std::vector<std::uint32_t>& h, std::size_t bi) const {
      return shift ? h[bi] : h[2 * bi] + h[2 * bi + 1];
    }
  };
  layout choice[2] = {{0, key_block::kBytes, 0xff, 0, 0}, {1, kHalf, 0xffff, 0, 0}};
  for (layout& l : choice) {
    l.n_blocks = static_cast<std::size_t>(n_codes) / static_cast<std::size_t>(l.codes) + 1;  // code n_codes included
    for (std::size_t bi = 0; bi < l.n_blocks; ++bi) l.n_wide += l.sum(half, bi) > l.cap;
  }
  const layout& l = choice[1].bytes() < choice[0].bytes() ? choice[1] : choice[0];

  const std::size_t block_bytes = sizeof(key_block) * (l.n_blocks + 1);
  auto* blocks = static_cast<key_block*>(std::aligned_alloc(alignof(key_block), block_bytes));
  if (blocks == nullptr) alloc_error("feature->keycode_first[seed]", "CreateKeyList");
  advise_huge_pages(blocks, block_bytes);
  std::memset(&blocks[l.n_blocks], 0, sizeof(key_block));  // read past the last offset
  std::uint32_t* wide = nullptr;
  if (l.n_wide > 0) {
    wide = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) * static_cast<std::size_t>(l.codes) * l.n_wide));
    if (wide == nullptr) alloc_error("feature->keycode_first[seed]", "CreateKeyList");
  }
  std::vector<std::uint32_t> wide_first(l.n_wide);  // start of each wide block's first code
  // Every code's cursor at its start; the fill leaves each at the next code's start. Windows
  // of codes not kept are told by a bit per code, read only where a small table of their low
  // bits (in the cache) cannot rule them out.
  std::vector<std::uint64_t> kept((static_cast<std::size_t>(n_codes) + 63) / 64);
  constexpr int kSiftBits = 20;
  std::vector<std::uint64_t> sift((std::size_t{1} << kSiftBits) / 64);
  std::uint32_t j = 0;
  std::size_t n_wide = 0;
  for (std::size_t bi = 0; bi < l.n_blocks; ++bi) {
    const int c0 = static_cast<int>(bi) * l.codes;
    key_block& b = blocks[bi];
    std::uint32_t* starts = nullptr;
    if (l.sum(half, bi) > l.cap) {
      b.base = kWideBlock | static_cast<std::uint32_t>(n_wide);
      wide_first[n_wide] = j;
      starts = wide + static_cast<std::size_t>(l.codes) * n_wide++;
    } else {
      b.base = j;
    }
    std::memset(b.offset, 0, sizeof b.offset);
    for (int i = 0; i < l.codes; ++i) {
      const int c = c0 + i;
      if (starts) {
        starts[i] = j;
      } else if (l.shift == 0) {
        b.offset[i] = static_cast<std::uint8_t>(j - b.base);
      } else {
        const auto o = static_cast<std::uint16_t>(j - b.base);
        std::memcpy(b.offset + 2 * i, &o, sizeof o);
      }
      if (c >= n_codes || hc.slot[c] == 0) continue;
      if (hc.slot[c] == heavy_counts::kExcluded) {
        const unsigned low = static_cast<unsigned>(c) & ((1u << kSiftBits) - 1);
        sift[low >> 6] |= std::uint64_t{1} << (low & 63);
        continue;
      }
      j += hc.entries(c);
      kept[static_cast<unsigned>(c) >> 6] |= std::uint64_t{1} << (c & 63);
    }
  }
  hc.release();  // the counts go before the list is made

  const int bits = packed_bits(length);
  const std::size_t list_bytes = (static_cast<std::size_t>(filed + kListPad) * static_cast<unsigned>(bits) + 7) / 8 + 8;
  auto* bytes = static_cast<std::uint8_t*>(xcalloc(list_bytes, 1, "listcompress", "CreateKeyList"));
  advise_huge_pages(bytes, list_bytes);

  // Window ends in text order, so each group comes out increasing.
  const block_cursors cursors{blocks, wide, l.shift};
  const unsigned shift = l.shift;
  // The kept bits (2^w / 8 bytes) mostly stay in the cache: only the lines are fetched.
  auto fetch = [blocks, shift](int key) {
    const key_block* line = blocks + (static_cast<unsigned>(key) << shift) / key_block::kBytes;
    __builtin_prefetch(line, 1);
    asm volatile("" ::"r"(line));  // otherwise dropped by the compiler, as nothing reads it here
  };
  window_keys<decltype(fetch), 32> keys(plan, masked_codes, text, length, fetch);
  // An entry is or-ed into words that other entries share: its word is fetched kPending
  // windows before the write.
  constexpr int kPending = 16;
  struct pending_entry {
    std::uint32_t k, value;
  } pending[kPending];
  int n_pending = 0;
  keys.start();
  for (int b = 0; b < keys.windows(); ++b) {
    const int key = keys.next(b);
    if (key < 0) continue;
    const unsigned low = static_cast<unsigned>(key) & ((1u << kSiftBits) - 1);
    if (((sift[low >> 6] >> (low & 63)) & 1) && !((kept[static_cast<unsigned>(key) >> 6] >> (key & 63)) & 1)) continue;
    const std::uint32_t k = cursors.take(key);
    __builtin_prefetch(bytes + ((std::uint64_t{k} * static_cast<unsigned>(bits)) >> 3), 1);
    pending_entry& e = pending[n_pending++ % kPending];
    if (n_pending > kPending) put_packed(bytes, e.k, bits, e.value);
    e = pending_entry{k, static_cast<std::uint32_t>(b + plan.span + 1)};
  }
  for (int i = std::max(0, n_pending - kPending); i < n_pending; ++i) {
    const pending_entry& e = pending[i % kPending];
    put_packed(bytes, e.k, bits, e.value);
  }
  // Each cursor holds the next code's start: moved up one code.
  for (std::size_t bi = 0; bi < l.n_blocks; ++bi) {
    key_block& b = blocks[bi];
    if (b.base & kWideBlock) {
      std::uint32_t* starts = wide + static_cast<std::size_t>(l.codes) * (b.base & ~kWideBlock);
      std::memmove(starts + 1, starts, sizeof(std::uint32_t) * static_cast<std::size_t>(l.codes - 1));
      starts[0] = wide_first[b.base & ~kWideBlock];
    } else {
      const std::size_t width = std::size_t{1} << l.shift;
      std::memmove(b.offset + width, b.offset, static_cast<std::size_t>(l.codes - 1) * width);
      std::memset(b.offset, 0, width);
    }
  }
  t->code_blocks[seed] = blocks;
  t->wide_starts[seed] = wide;
  t->directory[seed] = key_directory{nullptr, blocks, wide, l.shift, l.shift ? 0xffffu : 0xffu};
  return position_list{nullptr, bytes, bits};
}

}  // namespace

void make_key_plan(const char* pattern, int frame, seed_key_plan* plan) {
  plan->pattern = pattern;
  plan->span = static_cast<int>(std::strlen(pattern));
  plan->bitweight = 0;
  for (int j = 0; j < plan->span; ++j) plan->bitweight += pattern[j] == '#' ? 2 : pattern[j] == '@' ? 1 : 0;
  plan->frame = frame;
  plan->packed = frame <= 32 && plan->span <= frame && plan->bitweight <= 31;
  plan->run_count = 0;
  plan->masked_bits = 0;
  if (!plan->packed) return;
  for (int j = 0; j < plan->span; ++j) plan->masked_bits |= std::uint64_t{1} << (frame - 1 - j);
  // Output bits from the most significant down; a run grows while source bits stay adjacent.
  int dst = plan->bitweight;
  int prev_src = -2;
  auto add_bit = [&](int src) {
    --dst;
    if (plan->run_count > 0 && src == prev_src - 1) {
      key_run& r = plan->runs[plan->run_count - 1];
      r.src = static_cast<std::uint8_t>(src);
      r.dst = static_cast<std::uint8_t>(dst);
      r.mask = (r.mask << 1) | 1;
    } else {
      plan->runs[plan->run_count++] = key_run{static_cast<std::uint8_t>(src), static_cast<std::uint8_t>(dst), 1};
    }
    prev_src = src;
  };
  for (int j = 0; j < plan->span; ++j) {
    int low = 2 * (frame - 1 - j);
    if (pattern[j] == '#') {
      add_bit(low + 1);
      add_bit(low);
    } else if (pattern[j] == '@') {
      add_bit(low);
    }
  }
}

int direct_key(const seed_key_plan& plan, const std::uint8_t* masked_codes, const std::uint8_t* text, int b) {
  std::uint32_t code = 0;
  for (int j = 0; j < plan.span; ++j) {
    std::uint8_t c = text[b + j];
    if (masked_codes[c]) return -1;
    char s = plan.pattern[j];
    if (s == '#')
      code = code * 4 + code_base[c];
    else if (s == '@')
      code = code * 2 + (code_base[c] & 1);
  }
  int key = static_cast<int>(code);
  return key < 0 ? -1 : key;
}

key_tables::~key_tables() {
  release_lists();
  for (int i = 0; i < kMaxSeeds; ++i) {
    std::free(keycode_first[i]);
    std::free(keycode_first_list_pos[i]);
    release_blocks(i);
  }
  std::free(keycode_count);
}

void free_list(position_list* l) {
  std::free(l->ints);
  std::free(l->bytes);
  *l = position_list{};
}

void key_tables::release_lists() {
  for (int i = 0; i < list_count; ++i) free_list(&lists[i]);
  list_count = 0;
}

void key_tables::release_blocks(int seed) {
  std::free(code_blocks[seed]);
  std::free(wide_starts[seed]);
  code_blocks[seed] = nullptr;
  wide_starts[seed] = nullptr;
}


void build_key_tables(const std::uint8_t* text, int length, int seed_count, const char* const* patterns,
                      const std::uint8_t* masked_codes, double trim, key_tables* t, search_counters* counts) {
  t->release_lists();
  for (int i = 0; i < seed_count; ++i) {
    t->lists[i] = build_key_list(text, length, i, patterns[i], masked_codes, trim, t, counts);
    t->list_count = i + 1;
  }
}

position_list build_key_list(const std::uint8_t* text, int length, int seed, const char* pattern,
                             const std::uint8_t* masked_codes, double trim, key_tables* t, search_counters* counts) {
  seed_key_plan plan;
  make_key_plan(pattern, static_cast<int>(std::strlen(pattern)), &plan);
  const int w = plan.bitweight;
  const int span = plan.span;
  if (w > kMaxSeedWeight) alloc_error("feature->keycode_bucket[seed]", "CreateKeyList");
  const int n_codes = 1 << w;

  int*& record_list = t->keycode_first_list_pos[seed];
  if (record_list == nullptr)
    record_list = static_cast<int*>(xmalloc(sizeof(int) * kKeyFirstListMax,
                                            "feature->keycode_first_list_pos[i]", "AllocInitFeature"));
  int* record = record_list;
  int& n_record = t->keycode_first_list_count[seed];

  int*& first = t->keycode_first[seed];
  using first_use = key_tables::first_use;
  if (t->first_used[seed] == first_use::record_order) {
    if (n_record >= kSortFrom) std::sort(record, record + n_record);
    for (int i = 0; i < n_record; ++i) first[record[i]] = -1;
    first[n_codes] = -1;
  } else if (t->first_used[seed] == first_use::code_order) {
    std::fill(first, first + n_codes + 1, -1);
  }
  t->first_used[seed] = first_use::none;
  t->release_blocks(seed);
  t->directory[seed] = key_directory{};
  n_record = 0;

  // Zeroed by the kernel and touched only where a key occurs: a heavy seed costs no memory for
  // the codes that never do. It is the first table a seed's first build would want.
  auto shared_counts = [&] {
    if (t->keycode_count == nullptr || t->count_bits < w) {
      std::free(t->keycode_count);
      t->keycode_count = nullptr;
      t->keycode_count =
          static_cast<int*>(xcalloc(n_codes, sizeof(int), "feature->keycode_bucket[seed]", "CreateKeyList"));
      advise_huge_pages(t->keycode_count, sizeof(int) * static_cast<std::size_t>(n_codes));
      t->count_bits = w;
    }
    return t->keycode_count;
  };

  // First pass: the count of every code, the codes recorded in the order they are first met.
  // Both passes read the count of every window's code at random: fetched ahead.
  int filed = 0;
  int* count;
  if (n_codes >= kKeyBlocksFrom) {
    heavy_counts hc(n_codes);
    mark_excluded(plan, hc.slot, heavy_counts::kExcluded);
    window_keys keys(plan, masked_codes, text, length, [&](int key) { __builtin_prefetch(hc.slot + key, 1); });
    keys.start();
    for (int b = 0; b < keys.windows(); ++b) {
      const int key = keys.next(b);
      if (key < 0) continue;
      if (hc.slot[key] == 0 && n_record < kKeyFirstListMax) record[n_record++] = key;
      filed += hc.add(key);
    }
    if (n_record == kKeyFirstListMax) {
      std::free(first);  // all -1 again: made anew when a build needs it
      first = nullptr;
      return build_blocks(plan, masked_codes, text, length, seed, hc, filed, trim, t, counts);
    }
    // Few codes met: their groups in record order, as for a lighter seed.
    count = shared_counts();
    mark_excluded(plan, count, -1);
    for (int i = 0; i < n_record; ++i) count[record[i]] = hc.exact(record[i]);
  } else {
    count = shared_counts();
    // Excluded codes count -1 during the build: their windows are never filed.
    mark_excluded(plan, count, -1);
    window_keys keys(plan, masked_codes, text, length, [&](int key) { __builtin_prefetch(count + key, 1); });
    keys.start();
    for (int b = 0; b < keys.windows(); ++b) {
      const int key = keys.next(b);
      if (key < 0) continue;
      const int cv = count[key];
      if (cv < 0) continue;
      if (cv == 0 && n_record < kKeyFirstListMax) record[n_record++] = key;
      count[key] = cv + 1;
      ++filed;
    }
  }

  // Histogram of the counts and trimming of the over-represented codes.
  const bool full = n_record == kKeyFirstListMax;
  long long hist[32] = {};
  if (full) {
    for (int c = 0; c < n_codes; ++c) ++hist[count_class(count[c])];
  } else {
    for (int i = 0; i < n_record; ++i) ++hist[count_class(count[record[i]])];
  }
  // Codes met this often are trimmed; a code is filed when it was met and kept.
  const long long limit = trim_limit(hist, n_codes, trim);
  if (limit != LLONG_MAX) {
    auto trim_code = [&](int c) {
      if (count[c] >= limit) {
        filed -= count[c];
        ++counts->keys_removed;
      }
    };
    if (full) {
      for (int c = 0; c < n_codes; ++c) trim_code(c);
    } else {
      for (int i = 0; i < n_record; ++i) trim_code(record[i]);
    }
  }

  // Group starts; each filed code's count becomes its write cursor, the others' -1.
  int* out;
  auto make_first = [&] {
    if (first != nullptr) return;
    first = huge_table(static_cast<std::size_t>(n_codes) + 1, "feature->keycode_first[seed]");
    std::fill(first, first + n_codes + 1, -1);
  };
  make_first();
  if (!full) {
    out = huge_table(static_cast<std::size_t>(filed) + n_record + 1 + kListPad, "listcompress");
    std::fill(out + filed + n_record + 1, out + filed + n_record + 1 + kListPad, -1);
    int j = 0;
    for (int i = 0; i < n_record; ++i) {
      const int c = record[i];
      const bool kept = count[c] < limit;
      first[c] = j;
      j += kept ? count[c] : 0;
      count[c] = kept ? first[c] : -1;
      out[j++] = -1;
    }
    t->first_used[seed] = first_use::record_order;
  } else {
    out = huge_table(static_cast<std::size_t>(filed) + 1 + kListPad, "listcompress");
    std::fill(out + filed + 1, out + filed + 1 + kListPad, -1);
    int j = 0;
    for (int c = 0; c < n_codes; ++c) {
      const int n = count[c] > 0 && count[c] < limit ? count[c] : 0;
      first[c] = j;
      count[c] = n > 0 ? j : -1;
      j += n;
    }
    out[j] = -1;
    first[n_codes] = filed + 1;
    t->first_used[seed] = first_use::code_order;
  }
  t->directory[seed].first = first;

  // Second pass: window ends in text order, so each group comes out increasing. The keys are
  // computed again rather than kept: a list of them would cost as much as the position list.
  window_keys keys(plan, masked_codes, text, length, [&](int key) { __builtin_prefetch(count + key, 1); });
  keys.start();
  for (int b = 0; b < keys.windows(); ++b) {
    const int key = keys.next(b);
    if (key < 0) continue;
    const int cursor = count[key];
    if (cursor < 0) continue;
    out[cursor] = b + span;
    count[key] = cursor + 1;
  }

  // The counts back to zero for the next build.
  if (!full) {
    for (int i = 0; i < n_record; ++i) count[record[i]] = 0;
    mark_excluded(plan, count, 0);
  } else if (n_codes >= kCountsKept) {
    std::free(t->keycode_count);
    t->keycode_count = nullptr;
  } else {
    std::fill(count, count + n_codes, 0);
  }
  return position_list{out, nullptr, 0};
}
