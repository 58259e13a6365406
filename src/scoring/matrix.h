// The substitution matrix (a score_table: row = letter of the first, indexed, file; column =
// letter of the second file) and the presets it is built from. The builds are pure: they fill
// the table they are given and raise the largest |entry| built so far, which the 16-value build
// reads and regroup and assembly bound their scores with.
#pragma once

#include <algorithm>

#include "core/options.h"
#include "scoring/score_table.h"

// Presets: match, transversion, transition, other, gap opening, gap extension.
constexpr int kPresetCount = 5;
constexpr int kPresets[kPresetCount][6] = {
    {1, -3, -2, -3, -8, -2},
    {2, -3, -2, -3, -12, -4},
    {3, -3, -2, -3, -16, -4},
    {5, -4, -3, -4, -16, -4},
    {5, -4, -2, -4, -16, -4},
};
constexpr int kDefaultPreset = 3;

// Largest |value| of a scoring set: what its build adds to the largest entry.
constexpr int cost_magnitude(const int* v, int n) {
  int m = 0;
  for (int i = 0; i < n; ++i) m = std::max(m, v[i] < 0 ? -v[i] : v[i]);
  return m;
}

// One block of row pointers followed by rows x cols cells, each set to init (free() releases it).
int** int_directtable(int rows, int cols, int init);

// Builds t from the four costs (match, transversion, transition, other); *max becomes the
// largest of itself and every |entry| written.
void build_matrix(const int costs[4], score_table* t, int* max);
// Builds t from 16 values in ACGT row-major order; a non-base entry is minus *max as it stands
// at its place in the row-major order.
void build_matrix_values(const int v[16], score_table* t, int* max);
// The matrix of the options: the last -M or -C set (16 values when matrix_given), built on the
// largest |score| of the sets it replaced (the default one included), as the command line read
// them in turn.
void options_matrix(const run_options& o, score_table* t, int* max);
// Composition-bias correction from p(r,c) = f1(r) f2(c), r,c in ACGT; 1 if any entry changed.
int correct_matrix(const double pair_prob[16], score_table* t);
