// Word-parallel forms of the ungapped score and the hop extensions. The texts are compared 8
// letters at a time: the first unequal letter is the lowest nonzero byte of the XOR of two
// 64-bit words, and a run of equal letters with codes 0-3 is scored at once from the counts of
// its two code bits; a hop pass scores its first 8 letters one at a time. Other letters go
// one at a time too, as in the reference kernels of kernels.cpp, which give the same results.
#include <cstdint>
#include <cstring>

#include "align/kernels.h"

namespace {

using std::int64_t;
using std::uint64_t;

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0xFCFCFCFCFCFCFCFCULL;  // codes above 3

// Letters p[0..7] as bytes 0..7 of the word (forward), or p[0], p[-1], ..., p[-7] (backward).
uint64_t word_forward(const std::uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) w = __builtin_bswap64(w);
  return w;
}
uint64_t word_backward(const std::uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p - 7, sizeof w);
  if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) w = __builtin_bswap64(w);
  return w;
}

// Bytes 0..n-1 of a word.
uint64_t low_bytes(int n) { return n >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1; }

// Equal letters from byte 0 of two words: 0 to 8.
int equal_run(uint64_t x, uint64_t y) {
  const uint64_t diff = x ^ y;
  return diff == 0 ? 8 : __builtin_ctzll(diff) / 8;
}

// Score of a run of equal letters with codes 0-3: d[c] = d0 + b0 (d1 - d0) + b1 (d2 - d0) +
// b0 b1 (d3 - d2 - d1 + d0) for the code bits b0 and b1 of c, summed over bit counts.
struct run_scores {
  int d0, c1, c2, c3;
  explicit run_scores(const int* const* M)
      : d0(M[0][0]), c1(M[1][1] - M[0][0]), c2(M[2][2] - M[0][0]),
        c3(M[3][3] - M[2][2] - M[1][1] + M[0][0]) {}
  // Bytes of w selected by mask are each 0 or 1 in bit 0: their count.
  static int count(uint64_t bits) { return static_cast<int>((bits * kOnes) >> 56); }
  // Sum over the low n bytes of w (codes 0-3).
  int sum(uint64_t w, int n) const {
    const uint64_t mask = low_bytes(n) & kOnes;
    const uint64_t b0 = w & mask, b1 = (w >> 1) & mask;
    return n * d0 + count(b0) * c1 + count(b1) * c2 + count(b0 & b1) * c3;
  }
};

int next_shift(int shift) { return shift <= 0 ? 1 - shift : -shift; }

int64_t self_offset(const std::uint8_t* text1, const std::uint8_t* text2) {
  return static_cast<int64_t>(reinterpret_cast<std::uintptr_t>(text2) -
                              reinterpret_cast<std::uintptr_t>(text1));
}

// Writes a pass's best score back on every way out.
struct top_keeper {
  int* out;
  const int& top;
  ~top_keeper() { *out = top; }
};

// One pass of a hop extension along one shift, letters i = from, from + 1, ... < m of
// a[+-i] against b[+-i] (kLeft: leftwards). Returns the index where the pass stopped (m when
// it ran to the end); improvements of *top call record(i) with the index of the last letter.
// d holds the scores of equal letters 0-3, all positive: along such a run the score only
// climbs from a score at or above the floor (the letters before it passed), so no letter of
// the run meets the floor and only its last can be the new best.
template <bool kLeft, class Record>
int hop_pass(const int* const* M, const run_scores& d, const std::uint8_t* a,
             const std::uint8_t* b, int from, int m, int xdrop, int score, int* top_out,
             Record record) {
  int top = *top_out;  // a local: the records' stores cannot alias it
  const top_keeper keep{top_out, top};
  auto letter = [](const std::uint8_t* t, int i) { return kLeft ? t[-i] : t[i]; };
  auto word = [](const std::uint8_t* t, int i) {
    return kLeft ? word_backward(t - i) : word_forward(t + i);
  };
  int i = from;
  // The reference step at letter i; false where the pass stops.
  auto step = [&]() {
    score += M[letter(a, i)][letter(b, i)];
    if (score < -xdrop) return false;
    if (score > top) {
      top = score;
      record(i);
    }
    ++i;
    return true;
  };
  // Most passes end within a few letters (off the alignment's diagonal, or past its end):
  // those go letter by letter, as in the reference.
  for (const int first = i + 8 < m ? i + 8 : m; i < first;)
    if (!step()) return i;
  // Unequal letters, and equal ones of other codes, one at a time: the words are read only
  // where a run of equal letters starts.
  while (i + 8 <= m) {
    if (letter(a, i) != letter(b, i) || letter(a, i) > 3) {
      if (!step()) return i;
      continue;
    }
    const uint64_t x = word(a, i);
    int n = equal_run(x, word(b, i));
    if ((x & kHighBits & low_bytes(n)) != 0) n = __builtin_ctzll(x & kHighBits) / 8;
    score += d.sum(x, n);
    i += n;
    if (score > top) {
      top = score;
      record(i - 1);
    }
  }
  while (i < m)
    if (!step()) return i;
  return i;
}

bool equal_letters_climb(const int* const* M) {
  return M[0][0] > 0 && M[1][1] > 0 && M[2][2] > 0 && M[3][3] > 0;
}

// The hop extension of the reference kernels: passes along the shifts 0, +1, -1, ...,
// +-delta, each from the best letter so far, until one runs to the end of the room. pass(a,
// b, from, m, score, top, record) is hop_pass along one shift.
template <bool kLeft, class Pass>
void hop_extend(const kernel_costs& c, const std::uint8_t* text1, int p1, int n1,
                const std::uint8_t* text2, int p2, int n2, int* best, int* pos1, int* pos2,
                Pass pass) {
  const int m = (n1 < n2 ? n1 : n2) - c.delta;
  if (m <= 0) return;
  const int64_t self = self_offset(text1, text2);
  int top = *best;
  int best_shift = 0, best_index = 0, shift = 0, s = 0;
  for (bool first = true;; first = false) {
    const int apart = shift < best_shift ? best_shift - shift : shift - best_shift;
    const int score = first ? 0 : top + c.gap_open + c.gap_ext * apart;
    const int64_t on = static_cast<int64_t>(p1) - p2 + (kLeft ? shift : -shift);
    const int at2 = kLeft ? p2 - shift : p2 + shift;
    const int from = kLeft ? s + 1 : s;  // leftwards letter i is text1[p1 - i]
    const int i = on == self ? from
                             : pass(text1 + p1, text2 + at2, from, m, score, &top, [&](int k) {
                                 *pos1 = kLeft ? p1 - k : p1 + k + 1;
                                 *pos2 = kLeft ? at2 - k : at2 + k + 1;
                                 best_shift = shift;
                                 best_index = k;
                               });
    const int next = next_shift(shift);
    if (next > c.delta || i == m) break;
    s = best_index;
    shift = next;
  }
  *best = top;
}

}  // namespace

int ungapped_score_words(const int* const* M, const std::uint8_t* text1, int p1,
                         const std::uint8_t* text2, int p2, int length) {
  const std::uint8_t* a = text1 + p1;
  const std::uint8_t* b = text2 + p2;
  const run_scores d(M);
  int s = 0, i = 0;
  while (i + 8 <= length) {
    const uint64_t x = word_forward(a + i);
    const int n = equal_run(x, word_forward(b + i));
    if ((x & kHighBits & low_bytes(n)) != 0) {
      const int end = n < 8 ? i + n + 1 : i + 8;
      for (; i < end; ++i) s += M[b[i]][a[i]];
      continue;
    }
    s += d.sum(x, n);
    i += n;
    if (n < 8) {
      s += M[b[i]][a[i]];
      ++i;
    }
  }
  for (; i < length; ++i) s += M[b[i]][a[i]];
  return s;
}

void hop_extend_right_words(const kernel_costs& c, const std::uint8_t* text1, int p1, int n1,
                            const std::uint8_t* text2, int p2, int n2, int xdrop, int* best,
                            int* end1, int* end2) {
  const int* const* M = c.matrix;
  if (!equal_letters_climb(M))
    return hop_extend_right_kernel(c, text1, p1, n1, text2, p2, n2, xdrop, best, end1, end2);
  const run_scores d(M);
  hop_extend<false>(c, text1, p1, n1, text2, p2, n2, best, end1, end2,
                    [&](const std::uint8_t* a, const std::uint8_t* b, int from, int m, int score,
                        int* top, auto record) {
                      return hop_pass<false>(M, d, a, b, from, m, xdrop, score, top, record);
                    });
}

void hop_extend_left_words(const kernel_costs& c, const std::uint8_t* text1, int p1, int n1,
                           const std::uint8_t* text2, int p2, int n2, int xdrop, int* best,
                           int* begin1, int* begin2) {
  const int* const* M = c.matrix;
  if (!equal_letters_climb(M))
    return hop_extend_left_kernel(c, text1, p1, n1, text2, p2, n2, xdrop, best, begin1, begin2);
  const run_scores d(M);
  hop_extend<true>(c, text1, p1, n1, text2, p2, n2, best, begin1, begin2,
                   [&](const std::uint8_t* a, const std::uint8_t* b, int from, int m, int score,
                       int* top, auto record) {
                     return hop_pass<true>(M, d, a, b, from, m, xdrop, score, top, record);
                   });
}
