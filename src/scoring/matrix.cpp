/*
 * Fills substitution tables from four costs or sixteen values and rescales them for letter
 * composition. options_matrix picks the build, and both builds go cell by cell in row-major order,
 * passing each entry through raise_max and copy_rule. That order matters, because U cells are read
 * back from T cells already written. correct_matrix works on a finished table and repeats the U
 * copies itself.
 */
#include "scoring/matrix.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/messages.h"

namespace {

constexpr int kSize = kScoreCodes;
constexpr int kCodeT = 3;
constexpr int kCodeU = 7;
constexpr int kCodeLowerU = 23;

// A, C, G, T, R, Y in either case.
bool is_base_code(int x) { return x <= 21 && ((0x3F003Fu >> x) & 1u) != 0; }

void raise_max(int entry, int* max) {
  const int a = entry < 0 ? -entry : entry;
  if (a > *max) *max = a;
}

// U and u score as T: rows 3 and below 7 are already final when (x, y) is written.
int copy_rule(int* const* m, int x, int y, int entry) {
  if (y == kCodeU) entry = m[x][kCodeT];
  if (x == kCodeU) entry = m[kCodeT][y];
  if (y == kCodeLowerU) entry = m[x][kCodeT];
  if (x == kCodeLowerU) entry = m[kCodeT][y];
  return entry;
}

}  // namespace

// The rows are linked before the build because copy_rule reads T cells through them.
score_table::score_table() {
  link();
  int max = 0;
  build_matrix(kPresets[kDefaultPreset], this, &max);
}

int** int_directtable(int rows, int cols, int init) {
  const std::size_t nrows = rows > 0 ? static_cast<std::size_t>(rows) : 0;
  const std::size_t ncols = cols > 0 ? static_cast<std::size_t>(cols) : 0;
  // The pointers come first and the cells follow in the same block, so one free() releases both.
  // Negative sizes count as 0, and an empty table still gets a one-byte block.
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

void build_matrix(const int costs[4], score_table* t, int* max) {
  for (int x = 0; x < kSize; ++x) {
    for (int y = 0; y < kSize; ++y) {
      int entry = costs[3];
      if (is_base_code(x) && is_base_code(y)) {
        // Case is bit 4, so the low four bits decide a match. Among A, C, G, T (0 to 3), an odd
        // difference is a transversion and an even one a transition: A with C gives 1, A with G
        // gives 2.
        const int d = x ^ y;
        if ((d & 15) == 0)
          entry = costs[0];
        else if (d & 1)
          entry = costs[1];
        else
          entry = costs[2];
      }
      raise_max(entry, max);
      t->cells[x][y] = copy_rule(t->rows, x, y, entry);
    }
  }
}

void build_matrix_values(const int v[16], score_table* t, int* max) {
  for (int x = 0; x < kSize; ++x) {
    for (int y = 0; y < kSize; ++y) {
      int entry;
      // The low two bits choose the value, so R (4) reads the A entries and Y (5) the C entries.
      if (is_base_code(x) && is_base_code(y))
        entry = v[4 * (x & 3) + (y & 3)];
      else
        entry = -*max;
      raise_max(entry, max);
      t->cells[x][y] = copy_rule(t->rows, x, y, entry);
    }
  }
}

void options_matrix(const run_options& o, score_table* t, int* max) {
  *max = o.replaced_cost_max;
  // *max is set before the build since the 16-value build writes -*max into non-base cells: a
  // replaced maximum of 5 with new values up to 3 gives -5 there.
  if (o.matrix_given)
    build_matrix_values(o.matrix_values, t, max);
  else
    build_matrix(o.costs, t, max);
}

int correct_matrix(const double pair_prob[16], score_table* t) {
  const double L = std::log(1.0 / 16.0);
  double factor[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // The added 0.01 keeps the logarithm finite for a pair of probability 0. Frequent pairs get
      // a smaller match factor and a larger mismatch factor.
      const double lp = std::log(pair_prob[4 * r + c] + 0.01);
      factor[r][c] = (r == c) ? std::fabs(lp / L) : std::fabs(L / lp);
    }
  }
  auto& m = t->cells;
  int changed = 0;
  for (int ro = 0; ro < kSize; ro += 16) {
    for (int co = 0; co < kSize; co += 16) {
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
          int& cell = m[ro + r][co + c];
          // The half makes the truncation round positive matches and negative mismatches to
          // nearest. At pair probability 0.16, a match of 5 becomes 3 and a mismatch of -4 becomes
          // -6.
          const double scaled = cell * factor[r][c] + (r == c ? 0.5 : -0.5);
          const int next = static_cast<int>(scaled);  // truncation toward zero
          if (next != cell) changed = 1;
          cell = next;
        }
        // U follows the rescaled T in each of the four case blocks; R, Y and the other codes keep
        // their scores.
        m[ro + r][co + kCodeU] = m[ro + r][co + kCodeT];
      }
      for (int c = 0; c < 4; ++c) m[ro + kCodeU][co + c] = m[ro + kCodeT][co + c];
      m[ro + kCodeU][co + kCodeU] = m[ro + kCodeT][co + kCodeT];
    }
  }
  return changed;
}
