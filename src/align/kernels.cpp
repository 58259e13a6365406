#include "align/kernels.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "align/kernel_set.h"
#include "core/feature.h"

namespace {

using std::int32_t;
using std::int64_t;

// text1[i] and text2[j] are one byte of memory exactly when i - j equals this offset; for
// unrelated arrays it lies far outside every band and diagonal shift.
int64_t self_offset(const std::uint8_t* text1, const std::uint8_t* text2) {
  // The unsigned difference is read back as signed, so a text2 that starts before text1 gives a
  // negative offset. With text2 = text1 + 40, text1[45] and text2[5] are one byte, and 45 - 5 =
  // 40.
  return static_cast<int64_t>(reinterpret_cast<std::uintptr_t>(text2) -
                              reinterpret_cast<std::uintptr_t>(text1));
}

// Visits the shifts by growing distance, the positive one first: 0, 1, -1, 2, -2. The value first
// exceeds delta right after -delta, which is how the hop loops know they are done.
int next_shift(int shift) { return shift <= 0 ? 1 - shift : -shift; }

// Work rows for a band of `width` diagonals. A band beyond kBuffer01Size is refused by the
// kernel before it touches a cell, so the buffer is only made as large as the bands met. The
// vector kernels pad each row by kVectorRowPad entries; the capacity passed is the buffer's
// real size, so a band whose padded rows do not fit runs the scalar kernel (same result).
band_work run_work(feature* f, int64_t width) {
  constexpr int64_t kVectorRowPad = 2 + 2 * 8;  // widest vector set: 8 lanes
  if (4 * width > kBuffer01Size) return band_work{f->buffer01, kBuffer01Size};
  const int64_t entries = std::min<int64_t>(4 * (width + kVectorRowPad), kBuffer01Size);
  std::int32_t* rows = alignment_buffer(f, static_cast<int>(entries));
  return band_work{rows, f->buffer01_size};
}

int64_t extension_width(int delta) { return 2 * static_cast<int64_t>(delta) + 3; }

int32_t max4(int32_t a, int32_t b, int32_t c, int32_t d) {
  return std::max(std::max(a, b), std::max(c, d));
}

// The banded affine-gap programme shared by the two extensions and the bridge. Cells (u, v)
// count the letters consumed from the start point; diagonal d = v - u; layer j holds the
// cells with min(u, v) = j. Rows are indexed by d over [dlo0, dhi0] (dlo0 < 0 < dhi0).
// kLeft walks both texts leftwards from p1 - 1 and p2 - 1, otherwise rightwards from p1, p2.
// With a best pointer the strict improvements of MT are tracked (extension); without, the
// result is the target cell (n1, n2) (bridge). self_diag is the diagonal whose pairs are one
// byte of memory (or any value outside the band).
template <bool kLeft>
int32_t band_programme(const kernel_costs& c, band_work w, const std::uint8_t* text1, int p1,
                       int n1, const std::uint8_t* text2, int p2, int n2, int32_t floor,
                       int dlo0, int dhi0, int64_t self_diag, int* best, int* pos1, int* pos2) {
  const int64_t width = static_cast<int64_t>(dhi0) - dlo0 + 1;
  // Four rows share the buffer: match and gap scores, for the current and the previous layer. The
  // test is made in 64 bits before the width is narrowed to int, and on failure best and the
  // positions stay untouched.
  if (4 * width > w.capacity) return kMinusInfinity;
  const int W = static_cast<int>(width);
  const int32_t open = c.gap_open;
  const int32_t ext = c.gap_ext;
  // A score is dead when it is below -floor itself, however high the best score has climbed.
  const int32_t dead = -floor;
  const int* const* M = c.matrix;

  // Row pointers offset so that row[d] is the cell of diagonal d.
  int32_t* mt_cur = w.cells - dlo0;
  int32_t* mt_prev = w.cells + W - dlo0;
  int32_t* in_cur = w.cells + 2 * W - dlo0;
  int32_t* in_prev = w.cells + 3 * W - dlo0;

  // u and v count consumed letters from 1, so rightwards u = 1 is text1[p1] and leftwards it is
  // text1[p1 - 1].
  auto letter1 = [&](int u) { return kLeft ? text1[p1 - u] : text1[p1 + u - 1]; };
  auto letter2 = [&](int v) { return kLeft ? text2[p2 - v] : text2[p2 + v - 1]; };
  // Rightwards p1 + u is an exclusive end; leftwards p1 - u is the last letter consumed and so the
  // inclusive begin.
  auto record = [&](int u, int v) {
    if (kLeft) {
      *pos1 = p1 - u;
      *pos2 = p2 - v;
    } else {
      *pos1 = p1 + u;
      *pos2 = p2 + v;
    }
  };

  // Start layer: the start cell, and a pure gap to every other cell that exists.
  for (int d = dlo0; d <= dhi0; ++d) {
    const bool exists = d >= 0 ? d <= n2 : -d <= n1;
    const int a = d < 0 ? -d : d;
    mt_prev[d] = d == 0 ? 0 : kMinusInfinity;
    // A gap of a letters costs open + (a - 1) * ext: with open -5 and ext -1, diagonal 3 starts at
    // -7. Diagonals longer than the text they run along have no start cell and stay at minus
    // infinity.
    in_prev[d] = (d == 0 || !exists) ? kMinusInfinity : open + (a - 1) * ext;
    mt_cur[d] = kMinusInfinity;
    in_cur[d] = kMinusInfinity;
  }

  int lo = dlo0;
  int hi = dhi0;
  int top = best ? *best : 0;
  const int jmax = std::min(n1, n2);
  // Tie order: the cells on which the shorter text is ahead, outermost first, then outwards.
  const bool ascending = n1 < n2;

  for (int j = 1; j <= jmax; ++j) {
    // Keeps u <= n1 and v <= n2. With n1 = 10, n2 = 6 and j = 4, diagonals -6 to 2 exist. As j
    // never exceeds either length, emin <= 0 <= emax and the centre cell is present.
    const int emin = std::max(lo, -(n1 - j));
    const int emax = std::min(hi, n2 - j);

    // After the swaps this row still holds the layer before last, so cells past a text's end must
    // be overwritten or the trimming and the next layer would read stale scores.
    for (int d = lo; d < emin; ++d) mt_cur[d] = kMinusInfinity;
    for (int d = emax + 1; d <= hi; ++d) mt_cur[d] = kMinusInfinity;
    {
      const int* row = M[letter1(j)];  // d >= 0: u = j, v = j + d
      // A pair extends the cell one letter back in both texts, which has the same diagonal in the
      // previous layer, whether that ended in a pair or a gap. On self_diag just the pair is
      // forbidden; gaps may still cross it.
      for (int d = std::max(emin, 0); d <= emax; ++d)
        mt_cur[d] = d == self_diag ? kMinusInfinity
                                   : row[letter2(j + d)] + std::max(mt_prev[d], in_prev[d]);
      const int b = letter2(j);  // d < 0: u = j - d, v = j
      for (int d = emin; d < 0 && d <= emax; ++d)
        mt_cur[d] = d == self_diag ? kMinusInfinity
                                   : M[letter1(j - d)][b] + std::max(mt_prev[d], in_prev[d]);
    }
    // Only match cells are compared, so a recorded end is an aligned pair. The comparison is
    // strict, which makes the scan direction decide between equal scores in one layer and lets an
    // earlier layer win over a later one.
    if (best) {
      if (ascending) {
        for (int d = emin; d <= emax; ++d)
          if (mt_cur[d] > top) {
            top = mt_cur[d];
            record(d < 0 ? j - d : j, d < 0 ? j : j + d);
          }
      } else {
        for (int d = emax; d >= emin; --d)
          if (mt_cur[d] > top) {
            top = mt_cur[d];
            record(d < 0 ? j - d : j, d < 0 ? j : j + d);
          }
      }
    }

    // X-drop: trim both ends of the band, never the centre diagonal.
    while (lo < 0 && mt_cur[lo] < dead && mt_prev[lo] < dead) {
      mt_cur[lo] = mt_prev[lo] = in_cur[lo] = in_prev[lo] = kMinusInfinity;
      ++lo;
    }
    while (hi > 0 && mt_cur[hi] < dead && mt_prev[hi] < dead) {
      mt_cur[hi] = mt_prev[hi] = in_cur[hi] = in_prev[hi] = kMinusInfinity;
      --hi;
    }
    // With the centre alone left an extension stops with what it has found. Without best, the last
    // layer is let through so that the target cell can still be read.
    if (lo == 0 && hi == 0) {
      if (best) {
        *best = top;
        return 0;
      }
      if (j < jmax) return dead;
    }

    // Gap states, outwards from the centre: each reads its centre-side neighbour of this
    // layer and its outer neighbour of the previous layer.
    in_cur[0] = max4(open + mt_prev[1], ext + in_prev[1], open + mt_prev[-1], ext + in_prev[-1]);
    // Must run outwards, since in_cur[d - 1] of this layer has to be final first. From (j, j + d),
    // dropping a letter of text1 leads to diagonal d + 1 of layer j - 1, dropping one of text2 to
    // d - 1 of layer j.
    for (int d = 1; d <= hi; ++d) {
      if (d > emax) {
        in_cur[d] = kMinusInfinity;
        continue;
      }
      // At the edge of the original band d + 1 would fall into the adjoining row of the buffer.
      const int32_t mo = d < dhi0 ? mt_prev[d + 1] : kMinusInfinity;
      const int32_t io = d < dhi0 ? in_prev[d + 1] : kMinusInfinity;
      in_cur[d] = max4(open + mo, ext + io, open + mt_cur[d - 1], ext + in_cur[d - 1]);
    }
    // The mirror image with the texts' roles exchanged: the outer neighbour is now d - 1 and the
    // centre-side one d + 1.
    for (int d = -1; d >= lo; --d) {
      if (d < emin) {
        in_cur[d] = kMinusInfinity;
        continue;
      }
      const int32_t mo = d > dlo0 ? mt_prev[d - 1] : kMinusInfinity;
      const int32_t io = d > dlo0 ? in_prev[d - 1] : kMinusInfinity;
      in_cur[d] = max4(open + mo, ext + io, open + mt_cur[d + 1], ext + in_cur[d + 1]);
    }
    // The finished layer becomes the previous one; the older rows are reused for the next layer.
    std::swap(mt_cur, mt_prev);
    std::swap(in_cur, in_prev);
  }

  if (best) {
    *best = top;
    return 0;
  }
  // The last layer is the shorter length, where the cell (n1, n2) sits on diagonal n2 - n1:
  // lengths 5 and 8 give layer 5, diagonal 3. If one length is 0 the loop has not run and the
  // answer is the pure gap of the start layer, or 0 when both are.
  const int target = n2 - n1;
  if (target < lo || target > hi) return kMinusInfinity;
  // Costs added to minus infinity sink below it, so the result is clamped for callers that compare
  // with kMinusInfinity.
  return std::max(std::max(mt_prev[target], in_prev[target]), kMinusInfinity);
}

}  // namespace

int ungapped_score_kernel(const int* const* M, const std::uint8_t* text1, int p1,
                          const std::uint8_t* text2, int p2, int length) {
  int s = 0;
  // text2's letter picks the matrix row, so exchanging the texts can change the sum if the matrix
  // is not symmetric.
  for (int i = 0; i < length; ++i) s += M[text2[p2 + i]][text1[p1 + i]];
  return s;
}

// The improvements of a pass are kept by selects, not branches: whether a letter raises the
// best score is as good as random, where a branch would be mispredicted half of the time.
void hop_extend_right_kernel(const kernel_costs& c, const std::uint8_t* text1, int p1, int n1,
                             const std::uint8_t* text2, int p2, int n2, int xdrop, int* best,
                             int* end1, int* end2) {
  const int m = std::min(n1, n2) - c.delta;
  if (m <= 0) return;
  const int64_t self = self_offset(text1, text2);
  const int* const* M = c.matrix;
  int top = *best;
  int best_shift = 0, best_index = 0, shift = 0, s = 0;
  bool improved = false;
  for (bool first = true;; first = false) {
    int score = first ? 0 : top + c.gap_open + c.gap_ext * std::abs(shift - best_shift);
    const bool self_pass = static_cast<int64_t>(p1) - p2 - shift == self;
    int i = s;
    int pass_best = -1;  // index of the pass's last improvement
    if (!self_pass) {
      const std::uint8_t* a = text1 + p1;
      const std::uint8_t* b = text2 + p2 + shift;
      for (; i < m; ++i) {
        score += M[a[i]][b[i]];
        if (score < -xdrop) break;
        const bool up = score > top;
        top = up ? score : top;
        pass_best = up ? i : pass_best;
      }
    }
    if (pass_best >= 0) {
      best_shift = shift;
      best_index = pass_best;
      improved = true;
    }
    const int next = next_shift(shift);
    if (next > c.delta || i == m) break;
    s = best_index;
    shift = next;
  }
  if (improved) {
    *end1 = p1 + best_index + 1;
    *end2 = p2 + best_shift + best_index + 1;
  }
  *best = top;
}

void hop_extend_left_kernel(const kernel_costs& c, const std::uint8_t* text1, int p1, int n1,
                            const std::uint8_t* text2, int p2, int n2, int xdrop, int* best,
                            int* begin1, int* begin2) {
  const int m = std::min(n1, n2) - c.delta;
  if (m <= 0) return;
  const int64_t self = self_offset(text1, text2);
  const int* const* M = c.matrix;
  int top = *best;
  int best_shift = 0, best_index = 0, shift = 0, s = 0;
  bool improved = false;
  for (bool first = true;; first = false) {
    int score = first ? 0 : top + c.gap_open + c.gap_ext * std::abs(shift - best_shift);
    const bool self_pass = static_cast<int64_t>(p1) - p2 + shift == self;
    int i = s + 1;
    int pass_best = -1;
    if (!self_pass) {
      const std::uint8_t* a = text1 + p1;
      const std::uint8_t* b = text2 + p2 - shift;
      for (; i < m; ++i) {
        score += M[a[-i]][b[-i]];
        if (score < -xdrop) break;
        const bool up = score > top;
        top = up ? score : top;
        pass_best = up ? i : pass_best;
      }
    }
    if (pass_best >= 0) {
      best_shift = shift;
      best_index = pass_best;
      improved = true;
    }
    const int next = next_shift(shift);
    if (next > c.delta || i == m) break;
    s = best_index;
    shift = next;
  }
  if (improved) {
    *begin1 = p1 - best_index;
    *begin2 = p2 - best_shift - best_index;
  }
  *best = top;
}

void band_extend_right_kernel(const kernel_costs& c, band_work w, const std::uint8_t* text1,
                              int p1, int n1, const std::uint8_t* text2, int p2, int n2,
                              int xdrop, int* best, int* end1, int* end2) {
  // Follows from the indices p1 + u - 1 and p2 + v - 1 with d = v - u. In one shared array, p1 =
  // 100 and p2 = 98 give 2: u = 1 and v = 3 both land on byte 100.
  const int64_t self_diag = static_cast<int64_t>(p1) - p2 - self_offset(text1, text2);
  band_programme<false>(c, w, text1, p1, n1, text2, p2, n2, xdrop, -(c.delta + 1), c.delta + 1,
                        self_diag, best, end1, end2);
}

void band_extend_left_kernel(const kernel_costs& c, band_work w, const std::uint8_t* text1,
                             int p1, int n1, const std::uint8_t* text2, int p2, int n2,
                             int xdrop, int* best, int* begin1, int* begin2) {
  // The sign turns because the indices are p1 - u and p2 - v: the same 100 and 98 give -2, where u
  // = 3 and v = 1 both land on byte 97.
  const int64_t self_diag = self_offset(text1, text2) - p1 + p2;
  band_programme<true>(c, w, text1, p1, n1, text2, p2, n2, xdrop, -(c.delta + 1), c.delta + 1,
                       self_diag, best, begin1, begin2);
}

int band_bridge_kernel(const kernel_costs& c, band_work w, const std::uint8_t* text1, int p1,
                       int L1, const std::uint8_t* text2, int p2, int L2, int floor) {
  const int64_t self_diag = static_cast<int64_t>(p1) - p2 - self_offset(text1, text2);
  const int64_t wide = static_cast<int64_t>(L2) - L1;
  const int64_t lo = std::min<int64_t>(wide, 0) - c.delta - 1;
  const int64_t hi = std::max<int64_t>(wide, 0) + c.delta + 1;
  if (4 * (hi - lo + 1) > w.capacity) return kMinusInfinity;
  return band_programme<false>(c, w, text1, p1, L1, text2, p2, L2, floor, static_cast<int>(lo),
                               static_cast<int>(hi), self_diag, nullptr, nullptr, nullptr);
}

int ungapped_score(const kernel_costs& c, const std::uint8_t* text1, int p1, const std::uint8_t* text2, int p2,
                   int length) {
  return active_kernels().ungapped_score(c.matrix, text1, p1, text2, p2, length);
}

void hop_extend_right(const kernel_costs& c, const std::uint8_t* text1, int p1, int n1, const std::uint8_t* text2,
                      int p2, int n2, int xdrop, int* best, int* end1, int* end2) {
  active_kernels().hop_extend_right(c, text1, p1, n1, text2, p2, n2, xdrop, best, end1, end2);
}

void hop_extend_left(const kernel_costs& c, const std::uint8_t* text1, int p1, int n1, const std::uint8_t* text2,
                     int p2, int n2, int xdrop, int* best, int* begin1, int* begin2) {
  active_kernels().hop_extend_left(c, text1, p1, n1, text2, p2, n2, xdrop, best, begin1, begin2);
}

void band_extend_right(const kernel_costs& c, const std::uint8_t* text1, int p1, int n1, const std::uint8_t* text2,
                       int p2, int n2, int xdrop, int* best, int* end1, int* end2, feature* f) {
  active_kernels().band_extend_right(c, run_work(f, extension_width(c.delta)), text1, p1, n1, text2, p2, n2, xdrop,
                                     best, end1, end2);
}

void band_extend_left(const kernel_costs& c, const std::uint8_t* text1, int p1, int n1, const std::uint8_t* text2,
                      int p2, int n2, int xdrop, int* best, int* begin1, int* begin2, feature* f) {
  active_kernels().band_extend_left(c, run_work(f, extension_width(c.delta)), text1, p1, n1, text2, p2, n2, xdrop,
                                    best, begin1, begin2);
}

int band_bridge(const kernel_costs& c, const std::uint8_t* text1, int p1, int L1, const std::uint8_t* text2, int p2,
                int L2, int floor, feature* f) {
  const int64_t width = std::abs(static_cast<int64_t>(L2) - L1) + extension_width(c.delta);
  return active_kernels().band_bridge(c, run_work(f, width), text1, p1, L1, text2, p2, L2, floor);
}
