/*
 * Checks the 32 x 32 score table through its three sources: the preset costs, sixteen values given
 * by the caller, and the correction for base composition. They all write the same global table,
 * and the builds also update a running maximum, so the outcome depends on what ran before. Lower
 * case codes lie 16 above upper case ones, and U must score as T after a build or a correction.
 * The last test covers the allocator of two-dimensional tables.
 */
#include "scoring/matrix.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/params.h"

namespace {

// Letter codes used below.
enum : int { A = 0, C = 1, G = 2, T = 3, R = 4, Y = 5, N = 6, U = 7, a = 16, c = 17, g = 18, t = 19, u = 23 };

class Matrix : public testing::Test {
 protected:
  // The table, the costs and the maximum are globals that tests overwrite, so each test starts
  // again from the presets.
  void SetUp() override {
    set_default_params();
    init_matrix();
  }
};

TEST_F(Matrix, DefaultPresetEntries) {
  struct Case { int x, y, score; } cases[] = {
      {A, A, 5},  {A, G, -3}, {C, T, -3}, {A, C, -4}, {A, T, -4}, {C, G, -4}, {A, N, -4},
      {A, a, 5},  {a, a, 5},  {T, U, 5},  {T, u, 5},  {U, u, 5},  {R, A, -3}, {R, G, -3},
      {R, C, -4}, {R, Y, -4}, {Y, T, -3}, {Y, A, -4}, {N, N, -4}, {N, A, -4}, {U, C, -3},
      {g, U, -4}, {c, u, -3}, {u, a, -4},
  };
  for (const Case& k : cases)
    EXPECT_EQ(score_matrix[k.x][k.y], k.score) << "entry " << k.x << "," << k.y;
  EXPECT_EQ(gv_matrix_max, 5);
  EXPECT_EQ(gv_matrix_given, 0);
}

TEST_F(Matrix, EveryUAndLowerURowAndColumnEqualsT) {
  for (int z = 0; z < 32; ++z) {
    EXPECT_EQ(score_matrix[z][U], score_matrix[z][T]) << z;
    EXPECT_EQ(score_matrix[z][u], score_matrix[z][T]) << z;
    EXPECT_EQ(score_matrix[U][z], score_matrix[T][z]) << z;
    EXPECT_EQ(score_matrix[u][z], score_matrix[T][z]) << z;
  }
}

TEST_F(Matrix, MaximumOnlyGrowsAcrossBuilds) {
  gv_costs[0] = 1;
  gv_costs[1] = gv_costs[2] = gv_costs[3] = -1;
  build_matrix();
  EXPECT_EQ(score_matrix[A][A], 1);
  EXPECT_EQ(score_matrix[A][G], -1);
  EXPECT_EQ(gv_matrix_max, 5);  // from the build at start
  // The maximum is taken over magnitudes, so a cost of -9 raises it to 9.
  gv_costs[3] = -9;
  build_matrix();
  EXPECT_EQ(gv_matrix_max, 9);
}

TEST_F(Matrix, SixteenValues) {
  int v[16];
  // Entry x, y of the four bases is 4x + y + 1, so a swapped row and column would show: A/T is 4
  // but T/A is 13. R/G gives 3, the value of A/G, and Y/Y gives 6, that of C/C.
  for (int i = 0; i < 16; ++i) v[i] = i + 1;
  build_matrix_values(v);
  struct Case { int x, y, score; } cases[] = {
      {A, A, 1}, {A, T, 4}, {C, A, 5}, {T, T, 16}, {R, G, 3}, {Y, Y, 6}, {a, t, 4},
      {A, U, 4}, {U, A, 13}, {u, u, 16},
      {A, N, -5},   // maximum after A/A..A/Y: 5, from the start build
      {T, N, -16},  // T/T = 16 was written before T/N
      {N, A, -16},
  };
  for (const Case& k : cases)
    EXPECT_EQ(score_matrix[k.x][k.y], k.score) << "entry " << k.x << "," << k.y;
  EXPECT_EQ(gv_matrix_max, 16);
  EXPECT_EQ(gv_matrix_given, 1);
  build_matrix();  // -M after a 16-value -C
  EXPECT_EQ(score_matrix[A][A], 5);
}

TEST_F(Matrix, CorrectionForAtRichFiles) {
  const double f[4] = {0.4, 0.1, 0.1, 0.4};
  double p[16];
  for (int r = 0; r < 4; ++r)
    for (int q = 0; q < 4; ++q) p[4 * r + q] = f[r] * f[q];
  // A match is scaled by |ln(p + 0.01) / ln(1/16)|. A/A has p = 0.16, a factor of 0.64 and int(3.2
  // + 0.5) = 3; C/C has p = 0.01, a factor of 1.41 and int(7.05 + 0.5) = 7. Matches of rare bases
  // thus count for more.
  EXPECT_EQ(correct_matrix(p), 1);
  EXPECT_EQ(score_matrix[A][A], 3);
  EXPECT_EQ(score_matrix[C][C], 7);
  EXPECT_EQ(score_matrix[A][C], -4);
  // The offsets 0 and 16 select upper and lower case for row and column, so all four blocks must
  // carry the same correction.
  for (int ro : {0, 16})
    for (int co : {0, 16}) {
      EXPECT_EQ(score_matrix[ro + A][co + A], 3);
      EXPECT_EQ(score_matrix[ro + G][co + G], 7);
      EXPECT_EQ(score_matrix[ro + T][co + T], 3);
      for (int z = 0; z < 4; ++z) {
        EXPECT_EQ(score_matrix[ro + z][co + U], score_matrix[ro + z][co + T]);
        EXPECT_EQ(score_matrix[ro + U][co + z], score_matrix[ro + T][co + z]);
      }
      EXPECT_EQ(score_matrix[ro + U][co + U], score_matrix[ro + T][co + T]);
    }
  // R, Y and the other codes are left alone.
  EXPECT_EQ(score_matrix[R][A], -3);
  EXPECT_EQ(score_matrix[A][R], -3);
  EXPECT_EQ(score_matrix[N][N], -4);
}

TEST_F(Matrix, UniformCompositionLeavesTheDefaultUnchanged) {
  double p[16];
  for (double& x : p) x = 1.0 / 16;
  // The factor is not exactly 1 here, since p + 0.01 = 0.0725 gives 0.946, but rounding restores
  // the score: int(4.73 + 0.5) = 5. The result 0 reports that no entry changed.
  EXPECT_EQ(correct_matrix(p), 0);
  EXPECT_EQ(score_matrix[A][A], 5);
  EXPECT_EQ(score_matrix[A][G], -3);
  EXPECT_EQ(score_matrix[A][C], -4);
}

TEST_F(Matrix, CorrectionScalesRowsByTheFirstFile) {
  // First file A-only, second uniform: p(A, c) = 0.25, every other pair 0.
  double p[16] = {};
  for (int q = 0; q < 4; ++q) p[q] = 0.25;
  int v[16];
  // Multiples of 5 are the diagonal of the 4 x 4 block, so matches score 4 and the rest -4.
  for (int i = 0; i < 16; ++i) v[i] = (i % 5 == 0) ? 4 : -4;
  build_matrix_values(v);
  EXPECT_EQ(correct_matrix(p), 1);
  // A/A: |ln 0.26 / ln(1/16)| = 0.486 -> int(4 x 0.486 + 0.5) = 2.
  EXPECT_EQ(score_matrix[A][A], 2);
  // A/C: |ln(1/16) / ln 0.26| = 2.06 -> int(-8.24 - 0.5) = -8.
  EXPECT_EQ(score_matrix[A][C], -8);
  // C/A: |ln(1/16) / ln 0.01| = 0.602 -> int(-2.41 - 0.5) = -2.
  EXPECT_EQ(score_matrix[C][A], -2);
}

TEST(IntDirectTable, OneBlockOfRowsOverInitialisedCells) {
  int** table = int_directtable(3, 5, 7);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(table[r], table[0] + 5 * r);
    for (int q = 0; q < 5; ++q) EXPECT_EQ(table[r][q], 7);
  }
  // The cells start right after the three row pointers in the same allocation, so a single free
  // releases both.
  EXPECT_EQ(reinterpret_cast<void*>(table[0]), reinterpret_cast<void*>(table + 3));
  free(table);
}

}  // namespace
