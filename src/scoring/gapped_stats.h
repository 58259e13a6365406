// Statistics of the gapped alignments that the search reports between unrelated sequences:
// Lambda and K of the law K x m x n x exp(-Lambda x S) fitted to the tail of a sample of chance
// alignments (driver/chance_search.h makes it), and the length correction of the search space
// as BLAST applies it. Pure functions of their arguments.
#pragma once

#include <vector>

struct chance_alignment {
  int score;
  double length;  // mean of its extents on the two texts
};

struct gapped_stats {
  double lambda;     // Lambda of gapped alignments
  double K;          // K of gapped alignments
  double len_slope;  // mean alignment length per score unit (letters of each text)
  double len_base;   // mean alignment length at score 0
  double se_lambda;  // standard errors of the estimates
  double se_K;
  int cutoff;        // alignments from this score on were fitted
  long alignments;   // how many (0: not estimated)
  int threshold;     // K is that of a search with this threshold (it reports the scores above)
  double drift;      // ln K falls by this much per score unit of a search's threshold
};

// The searched space the sample comes from: `pairs` comparisons of m against n letters.
struct sample_space {
  double m, n;
  double pairs;
};

// Alignments fitted at least: fewer give no usable tail.
constexpr long kMinFitted = 60;

// Fits the best `fitted` alignments of the sample (more where scores tie at the cutoff; all of
// them when the sample is smaller): Lambda by maximum likelihood of a geometric tail in bins of
// `width` score units (scores near a peak move mostly by whole matches, so a finer bin would
// see their parity and not the tail), K from their count over the space less their mean length
// on each edge, the length against the score by least squares. Returns false with fewer than
// kMinFitted alignments, or without any spread in their scores.
bool fit_gapped_stats(std::vector<chance_alignment> sample, long fitted, int width,
                      const sample_space& space, gapped_stats* out);

// The search's threshold changes what it reports above it (a chain is dropped before its
// extension when its own score is at most the threshold), so K is best taken where runs read
// E-values: from the count of the alignments above `threshold` in a search made with that
// threshold (at least kMinAnchored of them), with the fitted Lambda. False when too few.
constexpr long kMinAnchored = 10;
bool anchor_K(const std::vector<chance_alignment>& sample, int threshold, const sample_space& space,
              gapped_stats* g);

// A search with a higher threshold drops more of the chance alignments above it, so its K is
// smaller: the drift of ln K per score unit of the threshold, from the count above low_threshold
// in a search made with that threshold (low_sample) and the K anchored at g->threshold (above
// low_threshold). Never negative; false (drift 0) without a usable count.
bool threshold_drift(const std::vector<chance_alignment>& low_sample, int low_threshold,
                     const sample_space& space, gapped_stats* g);

// The K of a search of m x n letters whose threshold is set by the E-value evalue: the threshold
// T solves K(T) m' n' exp(-Lambda T) = evalue, with K(T) = K exp(-drift (T - threshold)) and m',
// n' the corrected lengths.
double threshold_K(const gapped_stats& g, double m, double n, double evalue);

// A search's threshold thins the chance alignments only within this many score units above it:
// further on, their count falls as Lambda + drift, as the count above a search's own threshold
// does when the threshold rises (measured on random texts from about 30 units on).
constexpr double kThinnedReach = 30.0;

// ln of the E-value's fall at score S: Lambda S, plus drift (S - start) beyond start.
double tail_exponent(double lambda, double drift, double start, double S);
// The score at which tail_exponent reaches x (its inverse; drift >= 0).
double tail_score(double lambda, double drift, double start, double x);

// The length correction of lengths m and n: the expected length l of an alignment that reaches
// the E-value 1 in the corrected space (m - l) x (n - l), solved by a fixed number of
// iterations; each corrected length is kept at least 1. With slope and base 0 the lengths stay.
void corrected_lengths(double K, double lambda, double len_slope, double len_base, double m,
                       double n, double* m_eff, double* n_eff);
