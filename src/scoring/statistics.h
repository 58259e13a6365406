// Karlin-Altschul statistics of ungapped local alignments: Lambda and K from the 16 base-pair
// scores of the (corrected) substitution matrix and the base composition of the two files, and
// the E-value, bit score and score threshold built on them. Every function is pure in its
// inputs (the scores are the 16 base-pair entries of the matrix, base_scores). The three
// failures (no negative expected score, scores too large, exponent too large) end the run.
#pragma once

#include <cstdint>

// Score spread (high - low) from which computeK refuses: 20 x spread + 21 slots must stay
// below 4194305.
constexpr int kMaxKSpread = 209714;

// counts: A, C, G, T of the first file then of the second. A file without any count is taken
// as uniform (its counts become 1). base_freq gets the 8 frequencies in the same order.
void base_frequencies(std::int64_t counts[8], double base_freq[8]);
// pair_prob[4a + b] = base_freq[a] x base_freq[4 + b] (a of the first file, b of the second).
void pair_probabilities(const double base_freq[8], double pair_prob[16]);

// scores[4a + b] = matrix[a][b] for a, b in A, C, G, T.
void base_scores(int const* const* matrix, int scores[16]);

// Positive root of sum p(ab) exp(Lambda s(ab)) = 1.
double computeLambda(const double pair_prob[16], const int scores[16]);
// K by 19 convolution steps of the pair score distribution.
double computeK(const double pair_prob[16], const int scores[16], double lambda);

// Expected number of chance alignments of score S between lengths m and n.
double evalue(double K, double lambda, double m, double n, int S);
// Normalised score in bits.
double bitscore(double K, double lambda, int S);
// Lowest score whose E-value is at most E (rounded down).
int score_threshold(double K, double lambda, double m, double n, double E);
