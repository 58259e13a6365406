#include "scoring/matrix.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Letter codes used below.
enum : int { A = 0, C = 1, G = 2, T = 3, R = 4, Y = 5, N = 6, U = 7, a = 16, c = 17, g = 18, t = 19, u = 23 };

// A table as the run starts with it: the default costs built, largest entry 5.
class Matrix : public testing::Test {
 protected:
  score_table m;
  int max = 5;
};

TEST_F(Matrix, DefaultPresetEntries) {
  struct Case { int x, y, score; } cases[] = {
      {A, A, 5},  {A, G, -3}, {C, T, -3}, {A, C, -4}, {A, T, -4}, {C, G, -4}, {A, N, -4},
      {A, a, 5},  {a, a, 5},  {T, U, 5},  {T, u, 5},  {U, u, 5},  {R, A, -3}, {R, G, -3},
      {R, C, -4}, {R, Y, -4}, {Y, T, -3}, {Y, A, -4}, {N, N, -4}, {N, A, -4}, {U, C, -3},
      {g, U, -4}, {c, u, -3}, {u, a, -4},
  };
  for (const Case& k : cases)
    EXPECT_EQ(m.cells[k.x][k.y], k.score) << "entry " << k.x << "," << k.y;
}

TEST_F(Matrix, EveryUAndLowerURowAndColumnEqualsT) {
  for (int z = 0; z < 32; ++z) {
    EXPECT_EQ(m.cells[z][U], m.cells[z][T]) << z;
    EXPECT_EQ(m.cells[z][u], m.cells[z][T]) << z;
    EXPECT_EQ(m.cells[U][z], m.cells[T][z]) << z;
    EXPECT_EQ(m.cells[u][z], m.cells[T][z]) << z;
  }
}

TEST_F(Matrix, MaximumOnlyGrowsAcrossBuilds) {
  int costs[4] = {1, -1, -1, -1};
  build_matrix(costs, &m, &max);
  EXPECT_EQ(m.cells[A][A], 1);
  EXPECT_EQ(m.cells[A][G], -1);
  EXPECT_EQ(max, 5);  // from the build at start
  costs[3] = -9;
  build_matrix(costs, &m, &max);
  EXPECT_EQ(max, 9);
}

// A copy is a table of its own: its rows are its cells, not those of the original.
TEST_F(Matrix, CopiesKeepTheirOwnRows) {
  score_table copy = m;
  const int costs[4] = {1, -1, -1, -1};
  build_matrix(costs, &m, &max);
  EXPECT_EQ(copy.rows[A][A], 5);
  EXPECT_EQ(copy.rows[T], copy.cells[T]);
  copy = m;
  EXPECT_EQ(copy.rows[A][A], 1);
  EXPECT_EQ(copy.rows[G], copy.cells[G]);
}

TEST_F(Matrix, SixteenValues) {
  int v[16];
  for (int i = 0; i < 16; ++i) v[i] = i + 1;
  build_matrix_values(v, &m, &max);
  struct Case { int x, y, score; } cases[] = {
      {A, A, 1}, {A, T, 4}, {C, A, 5}, {T, T, 16}, {R, G, 3}, {Y, Y, 6}, {a, t, 4},
      {A, U, 4}, {U, A, 13}, {u, u, 16},
      {A, N, -5},   // maximum after A/A..A/Y: 5, from the start build
      {T, N, -16},  // T/T = 16 was written before T/N
      {N, A, -16},
  };
  for (const Case& k : cases)
    EXPECT_EQ(m.cells[k.x][k.y], k.score) << "entry " << k.x << "," << k.y;
  EXPECT_EQ(max, 16);
  build_matrix(kPresets[kDefaultPreset], &m, &max);  // -M after a 16-value -C
  EXPECT_EQ(m.cells[A][A], 5);
  EXPECT_EQ(max, 16);
}

TEST_F(Matrix, CorrectionForAtRichFiles) {
  const double f[4] = {0.4, 0.1, 0.1, 0.4};
  double p[16];
  for (int r = 0; r < 4; ++r)
    for (int q = 0; q < 4; ++q) p[4 * r + q] = f[r] * f[q];
  EXPECT_EQ(correct_matrix(p, &m), 1);
  EXPECT_EQ(m.cells[A][A], 3);
  EXPECT_EQ(m.cells[C][C], 7);
  EXPECT_EQ(m.cells[A][C], -4);
  for (int ro : {0, 16})
    for (int co : {0, 16}) {
      EXPECT_EQ(m.cells[ro + A][co + A], 3);
      EXPECT_EQ(m.cells[ro + G][co + G], 7);
      EXPECT_EQ(m.cells[ro + T][co + T], 3);
      for (int z = 0; z < 4; ++z) {
        EXPECT_EQ(m.cells[ro + z][co + U], m.cells[ro + z][co + T]);
        EXPECT_EQ(m.cells[ro + U][co + z], m.cells[ro + T][co + z]);
      }
      EXPECT_EQ(m.cells[ro + U][co + U], m.cells[ro + T][co + T]);
    }
  // R, Y and the other codes are left alone.
  EXPECT_EQ(m.cells[R][A], -3);
  EXPECT_EQ(m.cells[A][R], -3);
  EXPECT_EQ(m.cells[N][N], -4);
}

TEST_F(Matrix, UniformCompositionLeavesTheDefaultUnchanged) {
  double p[16];
  for (double& x : p) x = 1.0 / 16;
  EXPECT_EQ(correct_matrix(p, &m), 0);
  EXPECT_EQ(m.cells[A][A], 5);
  EXPECT_EQ(m.cells[A][G], -3);
  EXPECT_EQ(m.cells[A][C], -4);
}

TEST_F(Matrix, CorrectionScalesRowsByTheFirstFile) {
  // First file A-only, second uniform: p(A, c) = 0.25, every other pair 0.
  double p[16] = {};
  for (int q = 0; q < 4; ++q) p[q] = 0.25;
  int v[16];
  for (int i = 0; i < 16; ++i) v[i] = (i % 5 == 0) ? 4 : -4;
  build_matrix_values(v, &m, &max);
  EXPECT_EQ(correct_matrix(p, &m), 1);
  // A/A: |ln 0.26 / ln(1/16)| = 0.486 -> int(4 x 0.486 + 0.5) = 2.
  EXPECT_EQ(m.cells[A][A], 2);
  // A/C: |ln(1/16) / ln 0.26| = 2.06 -> int(-8.24 - 0.5) = -8.
  EXPECT_EQ(m.cells[A][C], -8);
  // C/A: |ln(1/16) / ln 0.01| = 0.602 -> int(-2.41 - 0.5) = -2.
  EXPECT_EQ(m.cells[C][A], -2);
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
