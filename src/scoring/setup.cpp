#include "scoring/setup.h"

#include <algorithm>

#include "core/messages.h"
#include "core/params.h"
#include "core/run_state.h"
#include "scoring/gapped_stats.h"
#include "scoring/hit_distance.h"
#include "scoring/matrix.h"
#include "scoring/statistics.h"
#include "seeds/seed_patterns.h"
#include "sequence/loader.h"

double g_freq1[4];
double g_freq2[4];
double g_pair_prob[16];
double g_ungapped_lambda = -1.0;
double g_ungapped_K = -1.0;
gapped_stats g_gapped{};

void derive_rates_and_distances() {
  gv_mutation = gv_mutation_rate / 100.0;
  gv_indel = gv_indel_rate / 100.0;
  gv_alpha_ratio = gv_alpha / 100.0;
  gv_rho = waiting_time_distrib_2(1.0 - gv_mutation, gp_motif_bitweight[0] / 2, gv_alpha_ratio);
  gv_delta = random_walk_delta(gv_indel, gv_rho, gv_alpha_ratio);
  gv_lag = gv_delta + gv_rho + 1;
  initialise_deltashift();
}

bool prepare_scoring() {
  trinucleotide_pair_freq(g_store1, g_store2, g_tri_pair_freq);

  std::int64_t counts[8];
  if (gv_composition_given) {
    std::copy(gv_composition, gv_composition + 8, counts);
  } else {
    std::copy(g_store1->base_count, g_store1->base_count + 4, counts);
    std::copy(g_store2->base_count, g_store2->base_count + 4, counts + 4);
  }
  double freq[8];
  base_frequencies(counts, freq);
  std::copy(freq, freq + 4, g_freq1);
  std::copy(freq + 4, freq + 8, g_freq2);
  pair_probabilities(freq, g_pair_prob);

  if (gv_matrix_given == 0 && correct_matrix(g_pair_prob))
    print_warning("substitution matrix was modified due to sequences composition bias");

  const bool given = gv_lambda >= 0.0 && gv_K >= 0.0;
  if (!given || gv_gapped_stats != 0) {
    g_ungapped_lambda = computeLambda(g_pair_prob);
    g_ungapped_K = computeK(g_pair_prob, g_ungapped_lambda);
  }
  if (given) return false;
  gv_lambda = g_ungapped_lambda;
  gv_K = g_ungapped_K;
  return gv_gapped_stats != 0;
}

void use_gapped_stats(const gapped_stats& g) {
  g_gapped = g;
  gv_lambda = g.lambda;
  gv_K = g.K;
  gv_len_slope = g.len_slope;
  gv_len_base = g.len_base;
}

void search_lengths(double m, double n, double* m_eff, double* n_eff) {
  if (gv_len_slope < 0.0) {
    *m_eff = m;
    *n_eff = n;
    return;
  }
  corrected_lengths(gv_K, gv_lambda, gv_len_slope, gv_len_base, m, n, m_eff, n_eff);
}

std::int64_t search_space1(int run_size) { return gv_space1 > 0 ? gv_space1 : run_size; }
std::int64_t search_space2(int run_size) { return gv_space2 > 0 ? gv_space2 : run_size; }

double run_evalue(double m, double n, int S) {
  double me = 0.0, ne = 0.0;
  search_lengths(m, n, &me, &ne);
  return evalue(gv_K, gv_lambda, me, ne, S);
}

void chunk_thresholds(std::int64_t m, std::int64_t n, int* min_score_display, int* min_score) {
  double me = 0.0, ne = 0.0;
  search_lengths(static_cast<double>(m), static_cast<double>(n), &me, &ne);
  *min_score_display = score_threshold(gv_K, gv_lambda, me, ne, std::max(gv_evalue, 10.0));
  *min_score = score_threshold(gv_K, gv_lambda, me, ne, gv_evalue);
}
