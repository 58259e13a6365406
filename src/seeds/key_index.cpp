#include "seeds/key_index.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/huge_pages.h"
#include "core/messages.h"
#include "sequence/alphabet.h"

namespace {

constexpr int kSortFrom = 256;       // record lists this long are sorted before clearing
// Count tables this large are given back after a build that met most codes, not cleared.
constexpr int kCountsKept = 1 << 20;

// Key of a window given its letters' 2-bit bases at the non-joker positions (in order).
struct exclusion_walk {
  const char* pattern;
  int span;
  int* table;
  int value;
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
void mark_excluded(const seed_key_plan& plan, int* table, int value) {
  if (plan.bitweight < 12) return;
  int nonjoker = 0;
  for (int j = 0; j < plan.span; ++j) nonjoker += plan.pattern[j] != '-';
  exclusion_walk walk{plan.pattern, plan.span, table, value, {0, 0}};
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

void key_tables::release_lists() {
  for (int i = 0; i < list_count; ++i) {
    std::free(lists[i]);
    lists[i] = nullptr;
  }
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

int* build_key_list(const std::uint8_t* text, int length, int seed, const char* pattern,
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

  // Zeroed by the kernel and touched only where a key occurs: a heavy seed costs no memory for
  // the codes that never do. It is the first table a seed's first build would want.
  if (t->keycode_count == nullptr || t->count_bits < w) {
    std::free(t->keycode_count);
    t->keycode_count = nullptr;
    t->keycode_count = static_cast<int*>(xcalloc(n_codes, sizeof(int), "feature->keycode_bucket[seed]", "CreateKeyList"));
    advise_huge_pages(t->keycode_count, sizeof(int) * static_cast<std::size_t>(n_codes));
    t->count_bits = w;
  }
  int* const count = t->keycode_count;
  // Excluded codes count -1 during the build: their windows are never filed.
  mark_excluded(plan, count, -1);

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

  // The key of window b, -1 for none, the packed history advanced to it first.
  const int n_windows = length >= span ? length - span + 1 : 0;
  auto window_key = [&](int b, key_history& history) {
    if (!plan.packed) return direct_key(plan, masked_codes, text, b);
    push_letter(&history, text[b + span - 1]);
    return packed_key(plan, history);
  };
  // Both passes read the count of every window's code, at random: the keys are computed
  // kKeysAhead windows before their use and their entries fetched meanwhile.
  constexpr int kKeysAhead = 16;
  int ring[kKeysAhead];
  key_history h(masked_codes);
  auto key_ahead = [&](int b) {
    const int key = b < n_windows ? window_key(b, h) : -1;
    ring[b % kKeysAhead] = key;
    if (key >= 0) __builtin_prefetch(count + key, 1);
  };
  auto start_keys = [&] {
    h = key_history(masked_codes);
    for (int b = 0; b < span - 1 && b < length; ++b) push_letter(&h, text[b]);
    for (int b = 0; b < kKeysAhead; ++b) key_ahead(b);
  };
  auto next_key = [&](int b) {
    const int key = ring[b % kKeysAhead];
    key_ahead(b + kKeysAhead);
    return key;
  };

  // First pass: the count of every code, the codes recorded in the order they are first met.
  int filed = 0;
  start_keys();
  for (int b = 0; b < n_windows; ++b) {
    const int key = next_key(b);
    if (key < 0) continue;
    const int cv = count[key];
    if (cv < 0) continue;
    if (cv == 0 && n_record < kKeyFirstListMax) record[n_record++] = key;
    count[key] = cv + 1;
    ++filed;
  }

  // Histogram of the counts and trimming of the over-represented codes.
  const bool full = n_record == kKeyFirstListMax;
  long long hist[32] = {};
  if (full) {
    for (int c = 0; c < n_codes; ++c) ++hist[count_class(count[c])];
  } else {
    for (int i = 0; i < n_record; ++i) ++hist[count_class(count[record[i]])];
  }
  const double x = n_codes * (1.0 - (trim + 1e-32) / std::sqrt(static_cast<double>(n_codes)));
  int k = 31;
  long long cumulated = 0;
  for (int c = 0; c <= 30; ++c) {
    cumulated += hist[c];
    if (static_cast<double>(cumulated) > x) {
      k = c;
      break;
    }
  }
  // Codes met this often are trimmed; a code is filed when it was met and kept.
  const long long limit = k < 31 ? 1LL << (k + 1) : LLONG_MAX;
  if (k < 31) {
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
  if (!full) {
    make_first();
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
    t->directory[seed].first = first;
  } else if (n_codes < kKeyBlocksFrom) {
    make_first();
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
    t->directory[seed].first = first;
  } else {
    std::free(first);  // all -1 again: made anew when a build needs it
    first = nullptr;
    constexpr int kCodes = key_block::kCodes;
    const std::size_t n_blocks = static_cast<std::size_t>(n_codes) / kCodes + 1;  // code n_codes included
    auto* blocks = static_cast<key_block*>(std::aligned_alloc(alignof(key_block), sizeof(key_block) * n_blocks));
    if (blocks == nullptr) alloc_error("feature->keycode_first[seed]", "CreateKeyList");
    advise_huge_pages(blocks, sizeof(key_block) * n_blocks);
    std::size_t n_wide = 0, wide_cap = 0;
    std::uint32_t* wide = nullptr;
    out = huge_table(static_cast<std::size_t>(filed) + 1 + kListPad, "listcompress");
    std::fill(out + filed + 1, out + filed + 1 + kListPad, -1);
    auto entries = [&](int c) { return c < n_codes && count[c] > 0 && count[c] < limit ? count[c] : 0; };
    std::uint32_t j = 0;
    for (std::size_t bi = 0; bi < n_blocks; ++bi) {
      const int c0 = static_cast<int>(bi) * kCodes;
      std::uint32_t sum = 0;  // entries before the block's last code
      for (int c = c0; c < c0 + kCodes - 1; ++c) sum += static_cast<std::uint32_t>(entries(c));
      key_block& blk = blocks[bi];
      std::uint32_t* starts = nullptr;
      if (sum > 0xffff) {
        if (n_wide == wide_cap) {
          wide_cap = wide_cap ? 2 * wide_cap : 16;
          wide = static_cast<std::uint32_t*>(std::realloc(wide, sizeof(std::uint32_t) * kCodes * wide_cap));
          if (wide == nullptr) alloc_error("feature->keycode_first[seed]", "CreateKeyList");
        }
        blk.base = kWideBlock | static_cast<std::uint32_t>(n_wide);
        starts = wide + kCodes * n_wide++;
      } else {
        blk.base = j;
      }
      const std::uint32_t block_start = j;
      for (int c = c0; c < c0 + kCodes; ++c) {
        const int n = entries(c);
        if (starts) starts[c - c0] = j;
        blk.offset[c - c0] = static_cast<std::uint16_t>(starts ? 0 : j - block_start);
        if (c < n_codes) count[c] = n > 0 ? static_cast<int>(j) : -1;
        j += static_cast<std::uint32_t>(n);
      }
    }
    out[j] = -1;
    t->code_blocks[seed] = blocks;
    t->wide_starts[seed] = wide;
    t->directory[seed] = key_directory{nullptr, blocks, wide};
  }

  // Second pass: window ends in text order, so each group comes out increasing. The keys are
  // computed again rather than kept: a list of them would cost as much as the position list.
  start_keys();
  for (int b = 0; b < n_windows; ++b) {
    const int key = next_key(b);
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
  return out;
}
