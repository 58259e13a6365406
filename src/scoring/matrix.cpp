/*
 * Builds and adjusts the global score table that is indexed by two letter codes. init_matrix must
 * run first, since the builders and the bias correction write into the table it allocates. Either
 * builder fills every cell and raises gv_matrix_max; correct_matrix then rescales the A, C, G, T
 * cells in place. U cells are kept equal to the T cells throughout.
 */
#include "scoring/matrix.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/messages.h"
#include "core/params.h"

int** score_matrix = nullptr;

namespace {

constexpr int kSize = 32;
constexpr int kCodeT = 3;
constexpr int kCodeU = 7;
constexpr int kCodeLowerU = 23;

// A, C, G, T, R, Y in either case.
bool is_base_code(int x) { return x <= 21 && ((0x3F003Fu >> x) & 1u) != 0; }

// The maximum only grows, so magnitudes from an earlier build still count after a rebuild.
void raise_max(int entry) {
  const int a = entry < 0 ? -entry : entry;
  if (a > gv_matrix_max) gv_matrix_max = a;
}

// U and u score as T: rows 3 and below 7 are already final when (x, y) is written.
int copy_rule(int x, int y, int entry) {
  if (y == kCodeU) entry = score_matrix[x][kCodeT];
  if (x == kCodeU) entry = score_matrix[kCodeT][y];
  if (y == kCodeLowerU) entry = score_matrix[x][kCodeT];
  if (x == kCodeLowerU) entry = score_matrix[kCodeT][y];
  return entry;
}

}  // namespace

int** int_directtable(int rows, int cols, int init) {
  const std::size_t nrows = rows > 0 ? static_cast<std::size_t>(rows) : 0;
  const std::size_t ncols = cols > 0 ? static_cast<std::size_t>(cols) : 0;
  // Row pointers come first and the cells follow in the same allocation, so a single free() of the
  // table releases both.
  const std::size_t bytes = nrows * sizeof(int*) + nrows * ncols * sizeof(int);
  void* block = std::malloc(bytes > 0 ? bytes : 1);
  if (block == nullptr) alloc_error("itable", "int_directtable");
  int** table = static_cast<int**>(block);
  int* cells = reinterpret_cast<int*>(table + nrows);
  for (std::size_t r = 0; r < nrows; ++r) table[r] = cells + r * ncols;
  if (cols >= 1)
    for (std::size_t i = 0; i < nrows * ncols; ++i) cells[i] = init;
  return table;
}

void init_matrix() {
  if (score_matrix == nullptr) score_matrix = int_directtable(kSize, kSize, 0);
  build_matrix();
}

void build_matrix() {
  for (int x = 0; x < kSize; ++x) {
    for (int y = 0; y < kSize; ++y) {
      int entry = gv_costs[3];
      if (is_base_code(x) && is_base_code(y)) {
        const int d = x ^ y;
        // Bit 4 is the letter case and is ignored, so codes 0 and 16 match. An odd difference is a
        // transversion (A 0 against T 3), an even one a transition (A 0 against G 2).
        if ((d & 15) == 0)
          entry = gv_costs[0];
        else if (d & 1)
          entry = gv_costs[1];
        else
          entry = gv_costs[2];
      }
      raise_max(entry);
      score_matrix[x][y] = copy_rule(x, y, entry);
    }
  }
}

void build_matrix_values(const int v[16]) {
  for (int x = 0; x < kSize; ++x) {
    for (int y = 0; y < kSize; ++y) {
      int entry;
      // Masking with 3 folds codes 4 and 5 onto 0 and 1, so R scores as A and Y as C.
      if (is_base_code(x) && is_base_code(y))
        entry = v[4 * (x & 3) + (y & 3)];
      else
        entry = -gv_matrix_max;
      raise_max(entry);
      score_matrix[x][y] = copy_rule(x, y, entry);
    }
  }
  // prepare_scoring reads this flag and leaves a matrix given by value uncorrected.
  gv_matrix_given = 1;
}

int correct_matrix(const double pair_prob[16]) {
  const double L = std::log(1.0 / 16.0);
  double factor[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const double lp = std::log(pair_prob[4 * r + c] + 0.01);
      // A pair that is frequent by composition earns less as a match and costs more as a mismatch.
      // At probability 0.15 the factors are about 0.66 and 1.51, turning 5 into 3 and -4 into -6;
      // at 1/16 both scores stay.
      factor[r][c] = (r == c) ? std::fabs(lp / L) : std::fabs(L / lp);
    }
  }
  int changed = 0;
  for (int ro = 0; ro < kSize; ro += 16) {
    for (int co = 0; co < kSize; co += 16) {
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
          // Scaling starts from the current cell, so a second call without a rebuild would
          // compound the correction.
          int& cell = score_matrix[ro + r][co + c];
          const double scaled = cell * factor[r][c] + (r == c ? 0.5 : -0.5);
          const int next = static_cast<int>(scaled);  // truncation toward zero
          if (next != cell) changed = 1;
          cell = next;
        }
        // The U column and row hold copies of T, so they are refreshed after T has been rescaled.
        score_matrix[ro + r][co + kCodeU] = score_matrix[ro + r][co + kCodeT];
      }
      for (int c = 0; c < 4; ++c) score_matrix[ro + kCodeU][co + c] = score_matrix[ro + kCodeT][co + c];
      score_matrix[ro + kCodeU][co + kCodeU] = score_matrix[ro + kCodeT][co + kCodeT];
    }
  }
  return changed;
}
