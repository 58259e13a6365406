#include "scoring/setup.h"

#include <algorithm>

#include "core/messages.h"
#include "core/params.h"
#include "core/run_state.h"
#include "scoring/hit_distance.h"
#include "scoring/matrix.h"
#include "scoring/statistics.h"
#include "seeds/seed_patterns.h"
#include "sequence/loader.h"

double g_freq1[4];
double g_freq2[4];
double g_pair_prob[16];

void derive_rates_and_distances() {
  gv_mutation = gv_mutation_rate / 100.0;
  gv_indel = gv_indel_rate / 100.0;
  gv_alpha_ratio = gv_alpha / 100.0;
  gv_rho = waiting_time_distrib_2(1.0 - gv_mutation, gp_motif_bitweight[0] / 2, gv_alpha_ratio);
  gv_delta = random_walk_delta(gv_indel, gv_rho, gv_alpha_ratio);
  gv_lag = gv_delta + gv_rho + 1;
  initialise_deltashift();
}

void prepare_scoring() {
  trinucleotide_pair_freq(g_store1, g_store2, g_tri_pair_freq);

  int counts[8];
  std::copy(g_store1->base_count, g_store1->base_count + 4, counts);
  std::copy(g_store2->base_count, g_store2->base_count + 4, counts + 4);
  double freq[8];
  base_frequencies(counts, freq);
  std::copy(freq, freq + 4, g_freq1);
  std::copy(freq + 4, freq + 8, g_freq2);
  pair_probabilities(freq, g_pair_prob);

  if (gv_matrix_given == 0 && correct_matrix(g_pair_prob))
    print_warning("substitution matrix was modified due to sequences composition bias");

  if (gv_lambda < 0.0 && gv_K < 0.0) {
    gv_lambda = computeLambda(g_pair_prob);
    gv_K = computeK(g_pair_prob, gv_lambda);
  }
}

void chunk_thresholds(int m, int n, int* min_score_display, int* min_score) {
  *min_score_display = score_threshold(gv_K, gv_lambda, m, n, std::max(gv_evalue, 10.0));
  *min_score = score_threshold(gv_K, gv_lambda, m, n, gv_evalue);
}
