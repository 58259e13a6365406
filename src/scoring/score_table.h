// The substitution matrix as a value: 32 x 32 cells indexed by two letter codes (row = letter of
// the first, indexed, file; column = letter of the second) and the row pointers the kernels
// take (matrix[x][y]). A table starts as the build of the default costs (preset 3); a copy
// points its rows at its own cells.
#pragma once

#include <algorithm>

constexpr int kScoreCodes = 32;

struct score_table {
  int cells[kScoreCodes][kScoreCodes];
  int* rows[kScoreCodes];

  score_table();
  score_table(const score_table& other) {
    link();
    *this = other;
  }
  score_table& operator=(const score_table& other) {
    std::copy(&other.cells[0][0], &other.cells[0][0] + kScoreCodes * kScoreCodes, &cells[0][0]);
    return *this;
  }

 private:
  void link() {
    for (int r = 0; r < kScoreCodes; ++r) rows[r] = cells[r];
  }
};
