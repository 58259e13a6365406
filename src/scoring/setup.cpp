/*
 * Turns the run's options, a seed bitweight and the loaded base counts into the values the search
 * scores with, then answers length, E-value and threshold queries from them. The matrix correction
 * needs the pair probabilities, and Lambda and K need the corrected matrix, which fixes the order
 * inside derive_scoring. The queries only read the record, so they must wait until Lambda and K
 * are final, after any call of use_gapped_stats.
 */
#include "scoring/setup.h"

#include <algorithm>
#include <cmath>

#include "core/messages.h"
#include "scoring/gapped_stats.h"
#include "scoring/hit_distance.h"
#include "scoring/matrix.h"
#include "scoring/statistics.h"
#include "sequence/loader.h"

// Each value feeds the next: rho needs the mutation fraction, delta needs rho, and the lag needs
// both. The halved bitweight is an integer division, so 19 gives 9.
void derive_distances(const run_options& o, int seed_bitweight, derived_values* d) {
  d->mutation = o.mutation_rate / 100.0;
  d->indel = o.indel_rate / 100.0;
  d->alpha_ratio = o.alpha / 100.0;
  d->rho = waiting_time_distrib_2(1.0 - d->mutation, seed_bitweight / 2, d->alpha_ratio);
  d->delta = random_walk_delta(d->indel, d->rho, d->alpha_ratio);
  d->lag = d->delta + d->rho + 1;
  d->delta_shift = delta_shifts(d->delta);
  // -R marks the repeats as lower case: the lower case mask keeps the seeds off them.
  d->code_masked = masked_codes(o.lowercase != 0 || o.mask_repeats != 0);
}

bool derive_scoring(const run_options& o, const sequence_store& first, const sequence_store& second,
                    derived_values* d) {
  trinucleotide_pair_freq(&first, &second, d->tri_pair_freq);

  // base_frequencies overwrites the counts of an empty file with ones, so it works on a local copy
  // and the stores stay as loaded.
  std::int64_t counts[8];
  if (o.composition_given) {
    std::copy(o.composition, o.composition + 8, counts);
  } else {
    std::copy(first.base_count, first.base_count + 4, counts);
    std::copy(second.base_count, second.base_count + 4, counts + 4);
  }
  double freq[8];
  base_frequencies(counts, freq);
  std::copy(freq, freq + 4, d->freq1);
  std::copy(freq + 4, freq + 8, d->freq2);
  pair_probabilities(freq, d->pair_prob);

  options_matrix(o, &d->matrix, &d->matrix_max);
  if (o.matrix_given == 0 && correct_matrix(d->pair_prob, &d->matrix))
    print_warning("substitution matrix was modified due to sequences composition bias");

  d->lambda = o.lambda;
  d->K = o.K;
  d->len_slope = o.len_slope;
  d->len_base = o.len_base;
  d->tail_drift = o.tail_drift;
  d->tail_start = o.tail_start;
  // One value alone does not count: Lambda 0.3 with a negative K makes both come from the matrix.
  const bool given = o.lambda >= 0.0 && o.K >= 0.0;
  if (!given || o.gapped_stats != 0) {
    int scores[16];
    base_scores(d->matrix.rows, scores);
    d->ungapped_lambda = computeLambda(d->pair_prob, scores);
    d->ungapped_K = computeK(d->pair_prob, scores, d->ungapped_lambda);
  }
  if (given) return false;
  d->lambda = d->ungapped_lambda;
  d->K = d->ungapped_K;
  return o.gapped_stats != 0;
}

void use_gapped_stats(const gapped_stats& g, derived_values* d) {
  d->gapped = g;
  d->lambda = g.lambda;
  d->K = g.K;
  d->len_slope = g.len_slope;
  d->len_base = g.len_base;
}

void search_lengths(const derived_values& d, double m, double n, double* m_eff, double* n_eff) {
  if (d.len_slope < 0.0) {
    *m_eff = m;
    *n_eff = n;
    return;
  }
  corrected_lengths(d.K, d.lambda, d.len_slope, d.len_base, m, n, m_eff, n_eff);
}

std::int64_t search_space1(const run_options& o, int run_size) { return o.space1 > 0 ? o.space1 : run_size; }
std::int64_t search_space2(const run_options& o, int run_size) { return o.space2 > 0 ? o.space2 : run_size; }

namespace {

// score_threshold with the steeper tail of -g: the lowest score whose E-value is at most E,
// rounded down, kept well inside the 32-bit range.
int tail_threshold(const derived_values& d, double m, double n, double E) {
  if (d.tail_drift <= 0.0) return score_threshold(d.K, d.lambda, m, n, E);
  // E = n m K exp(-x) solved for the exponent x: with n m K = 1e6 and E = 10, x = 13.82 - 2.30 =
  // 11.51, which tail_score turns into a score.
  const double t = tail_score(d.lambda, d.tail_drift, d.tail_start, std::log(n * (m * d.K)) - std::log(E));
  constexpr double kLimit = 1073741823.0;
  const double f = std::floor(t);
  // Written as a negation so that a NaN lands here too, since casting one to int is undefined.
  if (!(f > -kLimit)) return -static_cast<int>(kLimit);
  if (f > kLimit) return static_cast<int>(kLimit);
  return static_cast<int>(f);
}

}  // namespace

// m and n are the uncorrected lengths: values already passed through search_lengths would be
// shortened twice.
double run_evalue(const derived_values& d, double m, double n, int S) {
  double me = 0.0, ne = 0.0;
  search_lengths(d, m, n, &me, &ne);
  if (d.tail_drift <= 0.0) return evalue(d.K, d.lambda, me, ne, S);
  return ne * (me * d.K) * std::exp(-tail_exponent(d.lambda, d.tail_drift, d.tail_start, S));
}

double run_bitscore(const derived_values& d, int S) {
  if (d.tail_drift <= 0.0) return bitscore(d.K, d.lambda, S);
  return (tail_exponent(d.lambda, d.tail_drift, d.tail_start, S) - std::log(d.K)) / std::log(2.0);
}

// With -E 0.001 the display threshold is taken at 10 and min_score at 0.001; from -E 10 up the two
// are equal.
void chunk_thresholds(const run_options& o, const derived_values& d, std::int64_t m, std::int64_t n,
                      int* min_score_display, int* min_score) {
  double me = 0.0, ne = 0.0;
  search_lengths(d, static_cast<double>(m), static_cast<double>(n), &me, &ne);
  *min_score_display = tail_threshold(d, me, ne, std::max(o.evalue, 10.0));
  *min_score = tail_threshold(d, me, ne, o.evalue);
}
