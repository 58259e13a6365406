// The substitution matrix (32 x 32, indexed by two letter codes: row = letter of the first,
// indexed, file; column = letter of the second file) and the presets it is built from.
#pragma once

// Presets: match, transversion, transition, other, gap opening, gap extension.
constexpr int kPresetCount = 5;
constexpr int kPresets[kPresetCount][6] = {
    {1, -3, -2, -3, -8, -2},
    {2, -3, -2, -3, -12, -4},
    {3, -3, -2, -3, -16, -4},
    {5, -4, -3, -4, -16, -4},
    {5, -4, -2, -4, -16, -4},
};

extern int** score_matrix;  // score_matrix[x][y]: score of code x (first file) against code y

// One block of row pointers followed by rows x cols cells, each set to init (free() releases it).
int** int_directtable(int rows, int cols, int init);

// Allocates the matrix (once) and builds it from the current gv_costs.
void init_matrix();
// Rebuilds the matrix from gv_costs (after -M and a 1-to-4-value -C).
void build_matrix();
// Builds the matrix from 16 values in ACGT row-major order (-C with 16 values).
void build_matrix_values(const int v[16]);
// Composition-bias correction from p(r,c) = f1(r) f2(c), r,c in ACGT; 1 if any entry changed.
int correct_matrix(const double pair_prob[16]);
