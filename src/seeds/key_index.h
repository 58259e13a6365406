// The key index of the first text: for one seed pattern, every window of the text that has a
// key is filed under its key code, so that the scan can list all windows of the first text that
// share the key of a window of the second text. Windows are named by their end (exclusive).
//
// Where each code's windows lie in the position list is kept by a key_directory: for a text
// that meets few codes (fewer than kKeyFirstListMax) an int per code, groups in the order their
// codes were first met, each closed by a -1; otherwise groups in code order with no separators,
// their starts an int per code for seeds below kKeyBlocksFrom codes, and in cache-line blocks of
// 8- or 16-bit offsets past a 32-bit start for heavier ones (a block whose groups are too long
// for them keeps 32-bit starts apart), whichever takes less room. The heavier seeds' position
// lists are packed at the bits the text needs; the others keep an int per entry.
// The tables live in a key_tables record and are cleared incrementally by later builds; the
// counts of a lighter seed's build are kept in one table that all seeds share, zero between
// builds (a heavier seed counts in 16 bits apart). The position list returned belongs to the
// caller. Between two builds the record is only read: scans on several threads may share it.
// Lookup contract (every layout): the windows of code c are listcompress[k], k from the first
// bound upwards, up to the first negative entry or the second bound; none when the first
// bound is negative. Entries come in increasing order.
//
// Low-complexity codes (homopolymers from 12 bits, two-letter windows from 16 bits) are never
// filed, in any build of the same feature. Patterns heavier than 30 bits cannot be indexed
// (their tables would not fit a non-negative 32-bit code): the build ends the run with the
// allocation message of the first table.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/search_counters.h"
#include "seeds/seed_set.h"
#include "sequence/alphabet.h"

constexpr int kKeyFirstListMax = 16384;  // codes recorded in keycode_first_list_pos

constexpr int kKeyBlocksFrom = 1 << 22;              // seeds of this many codes keep their starts in blocks
constexpr std::uint32_t kWideBlock = 0x80000000u;  // block start flag: its starts are 32-bit

// The starts of consecutive codes in one cache line: the first code's start and the others'
// past it, 60 codes of 8-bit offsets or 30 of 16-bit ones (a lookup then costs one line, as an
// int per code would, at a quarter or half its size).
struct alignas(64) key_block {
  static constexpr int kBytes = 60;
  std::uint32_t base;  // start of the block's first code, or kWideBlock | the block's index in wide
  std::uint8_t offset[kBytes];
};
static_assert(sizeof(key_block) == 64);

// The list bounds of every code of one seed.
struct key_directory {
  const int* first = nullptr;              // record order: group start per code, -1 for none
  const key_block* blocks = nullptr;       // code order
  const std::uint32_t* wide = nullptr;     // code order: the starts of each wide block's codes
  unsigned shift = 0;                      // blocks: 0 for 8-bit offsets, 1 for 16-bit ones
  unsigned offset_mask = 0;                // 0xff or 0xffff

  // Start of code c's group in the code-order layout (c up to the code count).
  std::uint32_t start(int c) const {
    const unsigned u = static_cast<unsigned>(c) << shift;  // c's byte in the run of offsets
    const key_block& b = blocks[u / key_block::kBytes];
    const unsigned i = u % key_block::kBytes;
    if (b.base & kWideBlock) return wide[((b.base & ~kWideBlock) * key_block::kBytes + i) >> shift];
    std::uint16_t o;  // an 8-bit offset reads the next byte too (the blocks are padded)
    std::memcpy(&o, b.offset + i, sizeof o);
    return b.base + (o & offset_mask);
  }
  void bounds(int c, int* k, int* kend) const {
    if (first)
      int_bounds(c, k, kend);
    else
      block_bounds(c, k, kend);
  }
  void prefetch(int c) const {
    if (first)
      int_prefetch(c);
    else
      block_prefetch(c);
  }
  // The same for a directory known to be of one layout (first set, or not): a scan whose
  // seeds share a layout picks it once instead of on every lookup.
  void int_bounds(int c, int* k, int* kend) const {
    *k = first[c];
    *kend = first[c + 1];
  }
  void block_bounds(int c, int* k, int* kend) const {
    *k = static_cast<int>(start(c));
    *kend = static_cast<int>(start(c + 1));
  }
  void int_prefetch(int c) const { __builtin_prefetch(first + c); }
  void block_prefetch(int c) const { __builtin_prefetch(blocks + (static_cast<unsigned>(c) << shift) / key_block::kBytes); }
};

// Entries of bits bits each, the window end plus one (0 past the groups): the fewest bits
// that hold every end of the text. An entry is read by one unaligned load.
struct packed_positions {
  const std::uint8_t* bytes = nullptr;
  int bits = 0;

  int operator[](int k) const {
    const std::uint64_t at = std::uint64_t{static_cast<unsigned>(k)} * static_cast<unsigned>(bits);
    std::uint64_t word;
    std::memcpy(&word, bytes + (at >> 3), sizeof word);
    return static_cast<int>((word >> (at & 7)) & ((std::uint64_t{1} << bits) - 1)) - 1;
  }
  const void* address(int k) const {
    return bytes + ((std::uint64_t{static_cast<unsigned>(k)} * static_cast<unsigned>(bits)) >> 3);
  }
};

// Bits per entry of the packed lists of a text of length letters.
inline int packed_bits(int length) { return std::max(1, static_cast<int>(std::bit_width(static_cast<unsigned>(length) + 1))); }

// The position list of one seed as the scan reads it: an int per entry, or packed entries for
// the seeds whose starts are kept in blocks. Entry k is list[k] in both forms.
struct list_view {
  const int* ints = nullptr;
  packed_positions packed;

  int operator[](int k) const { return ints ? ints[k] : packed[k]; }
  const void* address(int k) const { return ints ? static_cast<const void*>(ints + k) : packed.address(k); }
};

// A position list as built (owned by whoever holds it; free with free_list).
struct position_list {
  int* ints = nullptr;
  std::uint8_t* bytes = nullptr;  // packed_positions at bits
  int bits = 0;

  list_view view() const { return ints ? list_view{ints, {}} : list_view{nullptr, {bytes, bits}}; }
};
void free_list(position_list* l);

// The key index of one text, one slot per seed pattern (each empty until its first build).
struct key_tables {
  key_directory directory[kMaxSeeds];
  // An int per code (2^w + 1, -1 where no group starts): the record-order starts, and the
  // code-order ones of seeds light enough for the table to stay in the cache, where a lookup
  // needs no block arithmetic. Kept for the next build, which clears what this one wrote.
  int* keycode_first[kMaxSeeds] = {};
  enum class first_use : std::uint8_t { none, record_order, code_order };
  first_use first_used[kMaxSeeds] = {};
  // The code-order tables: blocks for codes 0 .. 2^w and one of padding, the wide blocks' starts.
  key_block* code_blocks[kMaxSeeds] = {};
  std::uint32_t* wide_starts[kMaxSeeds] = {};
  // Windows of each code during a build, all zero between builds; 2^count_bits entries, for
  // the heaviest seed built so far (null after a build that met most codes: calloc gives the
  // next one zero pages at no cost, where clearing every entry would touch them all).
  int* keycode_count = nullptr;
  int count_bits = -1;
  int* keycode_first_list_pos[kMaxSeeds] = {};  // kKeyFirstListMax entries each, made on first use
  int keycode_first_list_count[kMaxSeeds] = {};
  position_list lists[kMaxSeeds];  // listcompress of each pattern, from build_key_tables
  int list_count = 0;          // patterns with a list

  key_tables() = default;
  ~key_tables();
  key_tables(const key_tables&) = delete;
  key_tables& operator=(const key_tables&) = delete;

  // Frees the position lists (the code tables stay for the next build).
  void release_lists();
  // Frees the code-order tables of seed.
  void release_blocks(int seed);
};

// One shift-and-mask step of a key computed from a packed history of letters:
// key |= ((history >> src) & mask) << dst.
struct key_run {
  std::uint8_t src;
  std::uint8_t dst;
  std::uint32_t mask;
};

// A seed pattern prepared for key computation. With packed set, the key of the window that
// starts frame - 1 letters before the newest letter of a key_history is read from the history
// with the runs; otherwise it is computed letter by letter (spans above 32, weights above 31).
struct seed_key_plan {
  const char* pattern;         // normalised pattern over '#', '@', '-'
  int span;                    // letters covered by a window
  int bitweight;               // bits of a key
  int frame;                   // letters of history the window is placed in (span <= frame)
  bool packed;                 // runs usable
  int run_count;               // entries of runs
  key_run runs[32];            // first pattern position ends up in the most significant bits
  std::uint64_t masked_bits;   // window positions within the masked-letter history
};

// The last letters pushed: 2-bit bases and masked flags, newest in the low bits. The flags
// come from the run's table of masked codes (derived_values::code_masked), which must outlive it.
struct key_history {
  explicit key_history(const std::uint8_t* masked_codes) : mask(masked_codes) {}
  std::uint64_t bases = 0;
  std::uint64_t masked = 0;
  const std::uint8_t* mask;
};

// Prepares pattern for windows placed at the start of a frame of frame letters (frame >= span).
void make_key_plan(const char* pattern, int frame, seed_key_plan* plan);

// Appends letter code c to the history (inline: the scan calls it once per position).
inline void push_letter(key_history* h, std::uint8_t c) {
  h->bases = (h->bases << 2) | code_base[c];
  h->masked = (h->masked << 1) | h->mask[c];
}

// Key of the window ending frame - span letters before the newest letter of h, or -1 when the
// window holds a masked letter. Requires plan.packed.
inline int packed_key(const seed_key_plan& plan, const key_history& h) {
  if (h.masked & plan.masked_bits) return -1;
  std::uint32_t key = 0;
  for (int i = 0; i < plan.run_count; ++i) {
    const key_run& r = plan.runs[i];
    key |= (static_cast<std::uint32_t>(h.bases >> r.src) & r.mask) << r.dst;
  }
  return static_cast<int>(key);
}

// Key of the window text[b .. b + span - 1], letter by letter; -1 when it has none (a letter
// whose code is masked anywhere in the window, or a code that overflows to a negative value).
int direct_key(const seed_key_plan& plan, const std::uint8_t* masked_codes, const std::uint8_t* text, int b);

// Entries of -1 past the end of every list array, so that a scan may read a few entries ahead.
constexpr int kListPad = 4;

// Builds the index of pattern seed (`pattern`) over text[0 .. length - 1] into t's code tables
// and returns its position list; the trimmed codes are counted in counts->keys_removed.
position_list build_key_list(const std::uint8_t* text, int length, int seed, const char* pattern,
                    const std::uint8_t* masked_codes, double trim, key_tables* t, search_counters* counts);
// Builds the lists of patterns[0 .. seed_count - 1] into t (t->lists), freeing any earlier ones.
void build_key_tables(const std::uint8_t* text, int length, int seed_count, const char* const* patterns,
                      const std::uint8_t* masked_codes, double trim, key_tables* t, search_counters* counts);
