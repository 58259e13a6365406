// The scan's per-diagonal state: for each diagonal, the end of its last hit in the second text
// and, when there is one, the tuple that holds that end. Only diagonals whose last end lies
// within rho of the scan position matter, a few thousand at a time, so the state lives in a
// small direct-mapped table (diagonal modulo its size) that stays in the cache; the probes of
// neighbouring diagonals read neighbouring entries. A live entry displaced by another diagonal
// of the same index is kept exactly in a side table, looked at only for indices that have
// spilled (marked by the top bit of the entry's diagonal).
//
// Words: (end + 1) * 2 + flag, 0 for no hit; the flag says the entry's tuple pointer is set.
// An entry is dead, and may be dropped, once its end is below now - rho, where now is the scan
// position of the hit being handled: no later hit reads such an end as anything but absent.
// Diagonals are never negative.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

struct tuple;

// The table's size (2^bits entries) for a scan of A against lenA letters: about one entry for
// every 32 letters, from 2^14 up to 2^20; a shorter A, fewer than 8192 letters, takes twice its
// length (no less than 2^10), which keeps the table of a short scan small to set up.
inline int diag_table_bits(long long lenA) {
  const int width = static_cast<int>(std::bit_width(static_cast<unsigned long long>(std::max<long long>(lenA, 1))));
  return std::clamp(width - 5, std::clamp(width + 1, 10, 14), 20);
}

class diag_table {
 public:
  // 2^bits entries; rho as in the scan. used_max: indices listed for a cheap clear (0: none).
  diag_table(int bits, int rho, int used_max);
  ~diag_table();
  diag_table(const diag_table&) = delete;
  diag_table& operator=(const diag_table&) = delete;

  // Where one diagonal's state is kept (both null: the diagonal has none). Valid until the
  // next claim.
  struct ref {
    std::uint32_t* word;
    tuple** ptr;
  };

  // The word of diagonal d (0: none).
  std::uint32_t word(int d) const {
    const entry& h = hot_[index(d)];
    if (h.diag == static_cast<std::uint32_t>(d)) return h.word;
    return (h.diag & kSpilled) ? spilled_word(d) : 0;  // the entry may be d's, marked
  }
  // The state of diagonal d, which has a word.
  ref find(int d) {
    const std::uint32_t i = index(d);
    if ((hot_[i].diag & ~kSpilled) == static_cast<std::uint32_t>(d) && hot_[i].word != 0)
      return ref{&hot_[i].word, &ptr_[i]};
    return spilled_find(d);
  }
  // The state of diagonal d, made when it has none; now: the scan position of the hit.
  ref claim(int d, int now) {
    const std::uint32_t i = index(d);
    if (hot_[i].diag == static_cast<std::uint32_t>(d) && hot_[i].word != 0) return ref{&hot_[i].word, &ptr_[i]};
    return claim_slow(d, now);
  }
  void prefetch(int d) const { __builtin_prefetch(hot_ + index(d)); }

  // The diagonals of [d0, d0 + n) whose last end L has L >= lmin and L - diagonal >= c, as
  // bits from d0 up; -1 when the table cannot tell without a look at the side table (or n > 64).
  // Branch-free on the common path.
  std::int64_t near(int d0, int n, int lmin, int c) const {
    const std::uint32_t i0 = index(d0);
    if (n > 64 || i0 + static_cast<std::uint32_t>(n) > mask_ + 1) return -1;
    const entry* h = hot_ + i0;
    std::uint64_t found = 0;
    unsigned marked = 0;
#ifdef __SSE2__
    // Four entries a step; the table has kPad entries past its end for the last step.
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i lmin1 = _mm_set1_epi32(lmin - 1);
    const __m128i c1 = _mm_set1_epi32(c - 1);
    const __m128i one = _mm_set1_epi32(1);
    for (int k = 0; k < n; k += 4) {
      const __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + k)));
      const __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + k + 2)));
      const __m128i diag = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
      const __m128i word = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
      const __m128i dj = _mm_add_epi32(_mm_set1_epi32(d0 + k), lanes);
      const __m128i L = _mm_sub_epi32(_mm_srli_epi32(word, 1), one);
      __m128i hit = _mm_and_si128(_mm_cmpeq_epi32(diag, dj), _mm_cmpgt_epi32(L, lmin1));
      hit = _mm_and_si128(hit, _mm_cmpgt_epi32(_mm_sub_epi32(L, dj), c1));
      const __m128i in = _mm_cmpgt_epi32(_mm_set1_epi32(n - k), lanes);
      found |= static_cast<std::uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(hit, in)))) << k;
      marked |= static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(diag, in))));
    }
#else
    for (int k = 0; k < n; ++k) {
      const int dj = d0 + k;
      const int L = static_cast<int>(h[k].word >> 1) - 1;
      marked |= h[k].diag >> 31;
      found |= static_cast<std::uint64_t>(h[k].diag == static_cast<std::uint32_t>(dj) && L >= lmin && L - dj >= c) << k;
    }
#endif
    return marked ? -1 : static_cast<std::int64_t>(found);
  }
  // The word of diagonal d when near() has just decided on it.
  std::uint32_t near_word(int d) const { return hot_[index(d)].word; }

  // Forgets every diagonal.
  void clear();

  std::size_t spilled_count() const { return side_count_; }

 private:
  static constexpr int kPad = 4;  // entries readable past the table's end
  static constexpr std::uint32_t kSpilled = 0x80000000u;
  static constexpr std::uint32_t kEmpty = 0xffffffffu;  // diagonal of a free side slot

  struct entry {
    std::uint32_t diag;  // with kSpilled when some diagonal of this index is in the side table
    std::uint32_t word;
  };
  struct side_entry {
    std::uint32_t diag;
    std::uint32_t word;
    tuple* ptr;
  };

  std::uint32_t index(int d) const { return static_cast<std::uint32_t>(d) & mask_; }
  std::uint32_t side_home(std::uint32_t d) const { return (d * 0x9e3779b1u) >> side_shift_; }
  side_entry* side_lookup(std::uint32_t d) const;
  std::uint32_t spilled_word(int d) const;
  ref spilled_find(int d);
  ref claim_slow(int d, int now);
  void side_insert(std::uint32_t d, std::uint32_t word, tuple* ptr, int now);
  void side_rebuild(int now, int shift);

  std::uint32_t mask_;
  int rho_;
  entry* hot_;
  tuple** ptr_;
  side_entry* side_ = nullptr;  // open addressing, linear probing; 2^(32 - side_shift_) slots
  int side_shift_;
  std::size_t side_count_ = 0;
  std::uint32_t* used_;  // indices claimed since the last clear
  int n_used_ = 0;
  int used_max_;
};
