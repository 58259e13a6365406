#include "align/kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "align/reference_dp.h"
#include "core/feature.h"
#include "scoring/matrix.h"

namespace {

using codes = std::vector<std::uint8_t>;

// 32 x 32 matrix: match on equal codes, mismatch elsewhere; optionally one asymmetric entry.
struct toy_matrix {
  int cells[32][32];
  const int* rows[32];
  toy_matrix(int match, int mismatch) {
    for (int x = 0; x < 32; ++x) {
      for (int y = 0; y < 32; ++y) cells[x][y] = x == y ? match : mismatch;
      rows[x] = cells[x];
    }
  }
  const int* const* M() const { return rows; }
};

codes dna(const std::string& s) {
  codes c;
  for (char ch : s) c.push_back(static_cast<std::uint8_t>(std::string("ACGT").find(ch)));
  return c;
}

codes reversed_prefix(const codes& t, int p, int n) {
  codes r;
  for (int i = 1; i <= n; ++i) r.push_back(t[p - i]);
  return r;
}

struct work_rows {
  std::vector<std::int32_t> cells;
  explicit work_rows(int n) : cells(n) {}
  band_work get() { return band_work{cells.data(), static_cast<int>(cells.size())}; }
};

const toy_matrix kToy(5, -4);
constexpr int kOpen = -16;
constexpr int kExt = -4;

kernel_costs costs(int delta) { return kernel_costs{kToy.M(), kOpen, kExt, delta}; }

TEST(UngappedScore, ReadsSecondTextAsRow) {
  toy_matrix m(5, -4);
  m.cells[1][0] = 7;  // code 1 on the second text against code 0 on the first
  const codes a = dna("AAC"), b = dna("CAC");
  EXPECT_EQ(ungapped_score_kernel(m.M(), a.data(), 0, b.data(), 0, 3), 7 + 5 + 5);
  EXPECT_EQ(ungapped_score_kernel(m.M(), b.data(), 0, a.data(), 0, 3), -4 + 5 + 5);
  EXPECT_EQ(ungapped_score_kernel(m.M(), a.data(), 0, b.data(), 0, 0), 0);
  EXPECT_EQ(ungapped_score_kernel(m.M(), a.data(), 0, b.data(), 0, -3), 0);
}

// Room at most delta on either text: the greedy kernels leave everything as it was.
TEST(HopExtend, NothingWhenRoomIsAtMostDelta) {
  const codes t = dna("ACGTACGTACGTACGT"), u = t;
  const kernel_costs c = costs(3);
  for (int n : {0, 2, 3}) {
    int best = 0, e1 = -1, e2 = -1;
    hop_extend_right_kernel(c, t.data(), 0, n, u.data(), 0, 16, 25, &best, &e1, &e2);
    EXPECT_EQ(best, 0);
    EXPECT_EQ(e1, -1);
    hop_extend_left_kernel(c, t.data(), 16, 16, u.data(), 16, n, 25, &best, &e1, &e2);
    EXPECT_EQ(best, 0);
    EXPECT_EQ(e1, -1);
  }
}

TEST(HopExtend, IdenticalStretchesRunToTheEndOfTheRoom) {
  const codes a = dna("ACGTTGCAACGTAGGA"), b = a;
  int best = 0, e1 = 0, e2 = 0;
  hop_extend_right_kernel(costs(2), a.data(), 0, 16, b.data(), 0, 16, 25, &best, &e1, &e2);
  EXPECT_EQ(best, 14 * 5);  // m = 16 - 2 pairs
  EXPECT_EQ(e1, 14);
  EXPECT_EQ(e2, 14);
  // The left kernel's first pair is the one just before p; it visits i = 1 .. m - 1.
  best = 0, e1 = 16, e2 = 16;
  hop_extend_left_kernel(costs(2), a.data(), 16, 16, b.data(), 16, 16, 25, &best, &e1, &e2);
  EXPECT_EQ(best, 13 * 5);
  EXPECT_EQ(e1, 3);
  EXPECT_EQ(e2, 3);
}

// Shift 0 falls below -25 after nine pairs; shift +1 then starts from best 0 with
// open + ext * 1 = -20 and gains ten matches: 30, ending after text1[9] and text2[10].
TEST(HopExtend, XdropEndsAPassAndTheNextPaysForTheShift) {
  const codes a = dna("GATTACAGATTTTT");
  const codes b = dna("CGATTACAGATGGGG");
  int best = 0, e1 = 0, e2 = 0;
  hop_extend_right_kernel(costs(1), a.data(), 0, 14, b.data(), 0, 15, 25, &best, &e1, &e2);
  EXPECT_EQ(best, 30);
  EXPECT_EQ(e1, 10);
  EXPECT_EQ(e2, 11);
  // The mirror image on the left.
  const codes ra(a.rbegin(), a.rend()), rb(b.rbegin(), b.rend());
  best = 0;
  int b1 = 14, b2 = 15;
  hop_extend_left_kernel(costs(1), ra.data(), 14, 14, rb.data(), 15, 15, 25, &best, &b1, &b2);
  EXPECT_EQ(best, 30);
  EXPECT_EQ(b1, 4);
  EXPECT_EQ(b2, 4);
}

// One array compared with itself: the main diagonal never aligns, even though every pair on it
// matches; a copy of the same letters in other memory does align.
TEST(Kernels, SelfComparisonMainDiagonalNeverRecords) {
  codes t;
  for (int i = 0; i < 10; ++i) t.insert(t.end(), {0, 1, 2, 3});
  const codes copy = t;
  work_rows w(4096);
  struct kernel_case {
    const char* name;
    int delta;
  } cases[] = {{"delta 0", 0}, {"delta 2", 2}};
  for (const auto& kc : cases) {
    SCOPED_TRACE(kc.name);
    const kernel_costs c = costs(kc.delta);
    int best = 0, e1 = 8, e2 = 8;
    hop_extend_right_kernel(c, t.data(), 8, 20, t.data(), 8, 20, 25, &best, &e1, &e2);
    EXPECT_EQ(best, 0);
    EXPECT_EQ(e1, 8);
    hop_extend_left_kernel(c, t.data(), 28, 20, t.data(), 28, 20, 25, &best, &e1, &e2);
    EXPECT_EQ(best, 0);
    EXPECT_EQ(e1, 8);
    band_extend_right_kernel(c, w.get(), t.data(), 8, 20, t.data(), 8, 20, 25, &best, &e1, &e2);
    EXPECT_EQ(best, 0);
    EXPECT_EQ(e1, 8);
    band_extend_left_kernel(c, w.get(), t.data(), 28, 20, t.data(), 28, 20, 25, &best, &e1, &e2);
    EXPECT_EQ(best, 0);
    EXPECT_EQ(e1, 8);
    // Same letters, different memory.
    band_extend_right_kernel(c, w.get(), t.data(), 8, 20, copy.data(), 8, 20, 25, &best, &e1,
                             &e2);
    EXPECT_EQ(best, 100);
    EXPECT_EQ(e1, 28);
    // Within one array, the same stretch four letters further on is not the same byte.
    best = 0;
    band_extend_right_kernel(c, w.get(), t.data(), 8, 20, t.data(), 12, 20, 25, &best, &e1, &e2);
    EXPECT_EQ(best, 100);
  }
}

// "ACACAC" against "CACACA": both diagonals +1 and -1 carry five matches after one gap (9).
// With n1 >= n2 the cell where text2 is ahead is visited first and wins; with n1 < n2 the
// other one.
TEST(BandExtend, TiesGoToTheCellVisitedFirst) {
  work_rows w(4096);
  const codes a = dna("ACACAC");
  struct tie_case {
    const char* name;
    std::string b;
    int end1, end2;
  } cases[] = {
      {"n1 = n2: text2 ahead wins", "CACACA", 5, 6},
      {"n1 < n2: text1 ahead wins", "CACACAG", 6, 5},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    const codes b = dna(tc.b);
    int best = 0, e1 = 0, e2 = 0;
    band_extend_right_kernel(costs(1), w.get(), a.data(), 0, 6, b.data(), 0,
                             static_cast<int>(b.size()), 1000, &best, &e1, &e2);
    EXPECT_EQ(best, 9);
    EXPECT_EQ(e1, tc.end1);
    EXPECT_EQ(e2, tc.end2);
  }
}

// Nothing but mismatches: the band ends die at once, the kernel keeps its caller's values.
TEST(BandExtend, DyingBandKeepsTheStart) {
  work_rows w(4096);
  const codes a = dna("AAAAAAAAAAAAAAAAAAAA"), b = dna("CCCCCCCCCCCCCCCCCCCC");
  int best = 0, e1 = 3, e2 = 4;
  band_extend_right_kernel(costs(2), w.get(), a.data(), 0, 20, b.data(), 0, 20, 10, &best, &e1,
                           &e2);
  EXPECT_EQ(best, 0);
  EXPECT_EQ(e1, 3);
  EXPECT_EQ(e2, 4);
}

TEST(BandBridge, EmptyAndOneSidedGaps) {
  work_rows w(4096);
  const codes a = dna("ACGTACGTAC"), b = dna("ACGTACGTAC");
  struct bridge_case {
    const char* name;
    int L1, L2, expected;
  } cases[] = {
      {"0/0", 0, 0, 0},
      {"0/5", 0, 5, kOpen + 4 * kExt},
      {"5/0", 5, 0, kOpen + 4 * kExt},
      {"1/1 match", 1, 1, 5},
      {"3/3 identical", 3, 3, 15},
      {"4/5 one extra letter", 4, 5, 4 * 5 + kOpen},
  };
  for (const auto& bc : cases) {
    SCOPED_TRACE(bc.name);
    EXPECT_EQ(band_bridge_kernel(costs(2), w.get(), a.data(), 0, bc.L1, b.data(), 0, bc.L2, 25),
              bc.expected);
  }
}

TEST(BandBridge, DyingBandYieldsMinusFloor) {
  work_rows w(4096);
  const codes a(40, 0), b(40, 1);  // A against C everywhere
  EXPECT_EQ(band_bridge_kernel(costs(3), w.get(), a.data(), 0, 40, b.data(), 0, 40, 30), -30);
  EXPECT_EQ(band_bridge_kernel(costs(3), w.get(), a.data(), 0, 30, b.data(), 0, 40, 30), -30);
}

// The target lies 10 diagonals off the start; every diagonal beyond 5 dies on the first
// layer, while diagonal -1 (text1 one letter ahead) matches all the way: the band lives on
// without the target's diagonal.
TEST(BandBridge, TargetDiagonalRemovedIsMinusInfinity) {
  work_rows w(4096);
  const codes x = dna("GATTACAGATTACAGATTAC");
  codes a = dna("C");
  a.insert(a.end(), x.begin(), x.begin() + 9);
  EXPECT_EQ(band_bridge_kernel(costs(0), w.get(), a.data(), 0, 10, x.data(), 0, 20, 30),
            kMinusInfinity);
}

TEST(BandBridge, RowsWiderThanTheWorkBufferAreNotJoinable) {
  work_rows w(4 * (2 * 2 + 3));  // exactly the rows of delta 2 without widening
  const codes a = dna("ACGTACGTAC"), b = dna("ACGTACGTAC");
  EXPECT_EQ(band_bridge_kernel(costs(2), w.get(), a.data(), 0, 5, b.data(), 0, 5, 25), 25);
  EXPECT_EQ(band_bridge_kernel(costs(2), w.get(), a.data(), 0, 5, b.data(), 0, 6, 25),
            kMinusInfinity);
}

// The wrapper's buffer holds rows of 1,048,576: the widest bridge still runs, one more is
// refused. (A one-sided gap reads no letter, only the start layer.)
TEST(BandBridge, WrapperBufferBoundary) {
  const kernel_costs c = costs(6);
  feature f{};
  std::vector<std::int32_t> buffer(kBuffer01Size);
  f.buffer01 = buffer.data();
  f.buffer01_size = kBuffer01Size;
  const codes t = dna("ACGT");
  const int widest = 1048576 - (2 * 6 + 3);
  EXPECT_EQ(band_bridge(c, t.data(), 0, 0, t.data(), 0, widest, 40, &f), kOpen + (widest - 1) * kExt);
  EXPECT_EQ(band_bridge(c, t.data(), 0, 0, t.data(), 0, widest + 1, 40, &f), kMinusInfinity);
}

// Random short pairs against the full-matrix programmes: with a band as wide as the texts and
// no floor the scores agree; a narrower band or a floor never scores higher (the bridge may
// instead report the floor when its band dies).
TEST(BandKernels, AgreeWithFullMatrixReference) {
  std::mt19937 rng(20240611);
  work_rows w(1 << 14);
  toy_matrix m(5, -4);
  m.cells[0][2] = m.cells[2][0] = m.cells[1][3] = m.cells[3][1] = -2;  // transitions
  const int gaps[][2] = {{-16, -4}, {-8, -2}, {-3, -1}, {0, 0}};
  int checked = 0;
  for (int iter = 0; iter < 3000; ++iter) {
    const int n1 = static_cast<int>(rng() % 13), n2 = static_cast<int>(rng() % 13);
    codes a(n1), b(n2);
    const bool similar = rng() % 2;
    for (auto& x : a) x = static_cast<std::uint8_t>(rng() % 4);
    for (int i = 0; i < n2; ++i)
      b[i] = similar && i < n1 && rng() % 4 ? a[i] : static_cast<std::uint8_t>(rng() % 4);
    const int* g = gaps[rng() % 4];
    const reference_dp ref(m.M(), a, b, g[0], g[1]);
    const int wide = std::max(n1, n2) + 1;
    const int narrow = static_cast<int>(rng() % 3);
    const int floor = static_cast<int>(rng() % 30);
    SCOPED_TRACE(testing::Message() << "iter " << iter << " n1 " << n1 << " n2 " << n2);

    // Right extension, checked also through the cell it reports.
    for (int delta : {wide, narrow}) {
      for (int xd : {1 << 29, floor}) {
        const kernel_costs c{m.M(), g[0], g[1], delta};
        int best = 0, e1 = 0, e2 = 0;
        band_extend_right_kernel(c, w.get(), a.data(), 0, n1, b.data(), 0, n2, xd, &best, &e1,
                                 &e2);
        const bool exact = delta == wide && xd == 1 << 29;
        // The reported cell holds the best score; a restricted band can only lower it.
        if (exact) {
          ASSERT_EQ(best, ref.best_extension());
          if (best > 0) {
            ASSERT_EQ(ref.MT(e1, e2), best);
          }
        } else {
          ASSERT_LE(best, ref.best_extension());
          if (best > 0) {
            ASSERT_GE(ref.MT(e1, e2), best);
          }
        }
        // The left kernel on the reversed texts meets the same cells.
        const codes ra = reversed_prefix(a, n1, n1), rb = reversed_prefix(b, n2, n2);
        int lbest = 0, b1 = n1, b2 = n2;
        band_extend_left_kernel(c, w.get(), ra.data(), n1, n1, rb.data(), n2, n2, xd, &lbest,
                                &b1, &b2);
        if (exact) {
          ASSERT_EQ(lbest, ref.best_extension());
          if (lbest > 0) {
            ASSERT_EQ(ref.MT(n1 - b1, n2 - b2), lbest);
          }
        } else {
          ASSERT_LE(lbest, ref.best_extension());
          if (lbest > 0) {
            ASSERT_GE(ref.MT(n1 - b1, n2 - b2), lbest);
          }
        }

        const int r = band_bridge_kernel(c, w.get(), a.data(), 0, n1, b.data(), 0, n2, xd);
        const std::int64_t global = std::max<std::int64_t>(ref.global(), kMinusInfinity);
        if (exact) {
          ASSERT_EQ(r, global);
        } else if (r != -xd) {
          ASSERT_LE(r, global);
        }
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 3000 * 4);
}

}  // namespace
