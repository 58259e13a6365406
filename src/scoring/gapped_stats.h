// Statistics of gapped local alignments, estimated by simulation with the island method
// (Altschul, Bundschuh, Olsen and Hwa 2001): Smith-Waterman matrices of random sequences of the
// run's base composition are filled under the run's scores and affine gap costs, each cell is
// traced to the start (anchor) of its best path, and the peak scores of the islands (the cells
// sharing one anchor) follow K x area x exp(-Lambda x s) in their tail. Lambda comes from the
// maximum-likelihood fit of the island peaks above a cutoff, K from their count over the area
// left once the islands' lengths are taken off each edge. The mean island length as a function
// of the score gives the length correction of the search space, as BLAST applies it.
// Everything is deterministic: the random sequences come from a fixed seed.
#pragma once

#include <cstdint>

struct gapped_stats {
  double lambda;     // Lambda of gapped alignments
  double K;          // K of gapped alignments
  double len_slope;  // mean alignment length per score unit (letters of each text)
  double len_base;   // mean alignment length at score 0
  double se_lambda;  // standard errors of the estimates
  double se_K;
  int cutoff;        // island peaks from this score on are fitted
  long islands;      // number of islands at or above the cutoff
};

// How much to simulate: count x (length x length) cells, from seed.
struct gapped_sim {
  int length = 2000;
  int count = 25;
  std::uint64_t seed = 0x5eed1234abcdULL;
};

// scores[4a + b]: score of base a of the first text against base b of the second (A, C, G, T);
// freq1, freq2: base frequencies of the two texts; gap_open, gap_ext: the (non-positive) cost of
// a gap's first letter and of each further one; xdrop: how far below its best score so far a
// path may fall before it ends; ungapped_lambda places the fitting cutoff.
// Returns false when the scores give no usable tail (a gapped score that drifts upward, or too
// few islands to fit).
bool estimate_gapped_stats(const int scores[16], const double freq1[4], const double freq2[4],
                           int gap_open, int gap_ext, int xdrop, double ungapped_lambda,
                           const gapped_sim& sim, gapped_stats* out);

// The length correction of lengths m and n: the expected length l of an alignment that reaches
// the E-value 1 in the corrected space (m - l) x (n - l), solved by a fixed number of
// iterations; each corrected length is kept at least 1. With slope and base 0 the lengths stay.
void corrected_lengths(double K, double lambda, double len_slope, double len_base, double m,
                       double n, double* m_eff, double* n_eff);
