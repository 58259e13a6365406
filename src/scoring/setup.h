// The driver's scoring steps. derive_rates_and_distances (after the command line, before
// loading): the rates as fractions, rho from the first seed's bitweight, delta, the lag and
// gv_delta_shift. prepare_scoring (after loading g_store1 and g_store2): the trinucleotide
// pair table, the base frequencies and pair probabilities, the composition correction of the
// matrix (with its warning, never after a 16-value -C) and Lambda and K unless -L gave them.
// With -g the driver then fits those of gapped alignments and gives them to use_gapped_stats.
// chunk_thresholds gives the two score thresholds of one chunk from the E-values.
// With -Z the composition is the given one of the whole inputs instead of the stores'.
#pragma once

#include <cstdint>

#include "scoring/gapped_stats.h"

extern double g_freq1[4];       // A, C, G, T frequencies of the first file
extern double g_freq2[4];       // A, C, G, T frequencies of the second file
extern double g_pair_prob[16];  // g_freq1[a] x g_freq2[b] at 4a + b

extern double g_ungapped_lambda;  // Lambda and K of ungapped alignments (negative: not computed)
extern double g_ungapped_K;
extern gapped_stats g_gapped;  // the -g estimate (alignments 0: not estimated)

void derive_rates_and_distances();
// True when -g asks for gapped statistics that -L did not give.
bool prepare_scoring();
// Lambda, K and the length correction of the run from a -g estimate.
void use_gapped_stats(const gapped_stats& g);

// The lengths of the search space: m and n, less the expected alignment length when a length
// correction is set (-g, or four -L values).
void search_lengths(double m, double n, double* m_eff, double* n_eff);
// E-value of score S between lengths m and n, in the search space search_lengths gives.
double run_evalue(double m, double n, int S);

// The search-space sizes of the first and second input: the -z sizes of the whole inputs when
// given, else run_size (what this run loaded).
std::int64_t search_space1(int run_size);
std::int64_t search_space2(int run_size);

// m, n: lengths of the compared texts; thresholds for max(gv_evalue, 10) and for gv_evalue.
void chunk_thresholds(std::int64_t m, std::int64_t n, int* min_score_display, int* min_score);
