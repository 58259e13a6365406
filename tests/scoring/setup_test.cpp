#include "scoring/setup.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/params.h"
#include "core/run_state.h"
#include "scoring/matrix.h"
#include "seeds/seed_patterns.h"

namespace {

const char kBiasWarning[] =
    "* Warning : \"substitution matrix was modified due to sequences composition bias\" \n";

class Setup : public testing::Test {
 protected:
  sequence_store first{}, second{};

  void SetUp() override {
    set_default_params();
    init_matrix();
    gv_delta_shift = nullptr;
    set_counts(first, 10, 10);
    set_counts(second, 10, 10);
    first.trinucleotide_count[0] = 3;  // AAA
    first.trinucleotide_count[63] = 1;
    second.trinucleotide_count[27] = 2;  // CGT
    second.trinucleotide_count[5] = 2;
    g_store1 = &first;
    g_store2 = &second;
  }
  void TearDown() override {
    g_store1 = g_store2 = nullptr;
    std::free(gv_delta_shift);
    gv_delta_shift = nullptr;
  }
  // Strand-symmetric counts: A = T = at, C = G = cg.
  static void set_counts(sequence_store& s, int at, int cg) {
    s.base_count[0] = s.base_count[3] = at;
    s.base_count[1] = s.base_count[2] = cg;
  }
};

TEST_F(Setup, DerivedRatesAndDistancesForTheDefaultSeeds) {
  g_derived.seeds = default_seed_set();
  derive_rates_and_distances();
  EXPECT_DOUBLE_EQ(gv_mutation, 0.25);
  EXPECT_DOUBLE_EQ(gv_indel, 0.08);
  EXPECT_DOUBLE_EQ(gv_alpha_ratio, 0.05);
  EXPECT_EQ(gv_rho, 135);
  EXPECT_EQ(gv_delta, 6);
  EXPECT_EQ(gv_lag, 142);
  ASSERT_NE(gv_delta_shift, nullptr);
  EXPECT_EQ(gv_delta_shift[11], -6);
  EXPECT_EQ(gv_delta_shift[12], 6);
}

TEST_F(Setup, DistancesFollowTheFirstSeedAndTheRates) {
  gp_motif_bitweight[0] = 4;  // a single '##'
  derive_rates_and_distances();
  EXPECT_EQ(gv_rho, 8);
  EXPECT_EQ(gv_delta, 2);
  EXPECT_EQ(gv_lag, 11);

  std::free(gv_delta_shift);
  gv_delta_shift = nullptr;
  gp_motif_bitweight[0] = 18;
  gv_indel_rate = 0;
  derive_rates_and_distances();
  EXPECT_EQ(gv_rho, 135);
  EXPECT_EQ(gv_delta, 0);
  EXPECT_EQ(gv_delta_shift[0], 0);
}

TEST_F(Setup, BalancedFilesKeepTheMatrixAndGetLambdaAndK) {
  const std::string err = capture_stderr([] { prepare_scoring(); });
  EXPECT_EQ(err, "");
  EXPECT_EQ(score_matrix[0][0], 5);
  for (int b = 0; b < 4; ++b) {
    EXPECT_DOUBLE_EQ(g_freq1[b], 0.25);
    EXPECT_DOUBLE_EQ(g_freq2[b], 0.25);
  }
  EXPECT_GT(gv_lambda, 0.0);
  EXPECT_GT(gv_K, 0.0);
  double f = 0.0;
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) f += g_pair_prob[4 * a + b] * std::exp(gv_lambda * score_matrix[a][b]);
  EXPECT_NEAR(f, 1.0, 1e-8);
  // Trinucleotide pairs under independence: 3/4 x 2/4.
  EXPECT_DOUBLE_EQ(g_tri_pair_freq[0][27], 0.375);
  EXPECT_DOUBLE_EQ(g_tri_pair_freq[63][5], 0.125);
  EXPECT_DOUBLE_EQ(g_tri_pair_freq[1][27], 0.0);
}

TEST_F(Setup, BiasedFilesCorrectTheMatrixWithAWarning) {
  set_counts(first, 40, 10);
  set_counts(second, 40, 10);
  const std::string err = capture_stderr([] { prepare_scoring(); });
  EXPECT_EQ(err, kBiasWarning);
  EXPECT_EQ(score_matrix[0][0], 3);
  EXPECT_EQ(score_matrix[1][1], 7);
  EXPECT_DOUBLE_EQ(g_freq1[0], 0.4);
  EXPECT_DOUBLE_EQ(g_freq2[2], 0.1);
}

TEST_F(Setup, SixteenValueMatrixIsNeverCorrected) {
  int v[16];
  for (int i = 0; i < 16; ++i) v[i] = (i % 5 == 0) ? 5 : -4;
  build_matrix_values(v);
  set_counts(first, 40, 10);
  const std::string err = capture_stderr([] { prepare_scoring(); });
  EXPECT_EQ(err, "");
  EXPECT_EQ(score_matrix[0][0], 5);
}

TEST_F(Setup, SingleFileServesAsBoth) {
  set_counts(first, 40, 10);
  g_store2 = g_store1;
  capture_stderr([] { prepare_scoring(); });
  EXPECT_DOUBLE_EQ(g_freq2[0], 0.4);
  EXPECT_DOUBLE_EQ(g_pair_prob[0], 0.16);
}

TEST_F(Setup, FileWithoutBasesCountsAsUniform) {
  set_counts(first, 0, 0);
  const std::string err = capture_stderr([] { prepare_scoring(); });
  EXPECT_EQ(err, "");
  EXPECT_DOUBLE_EQ(g_freq1[3], 0.25);
  EXPECT_EQ(first.base_count[0], 0);  // the store itself is not touched
}

TEST_F(Setup, GivenLambdaAndKSkipTheComputation) {
  gv_costs[0] = 5;
  gv_costs[1] = gv_costs[2] = gv_costs[3] = 0;  // positive expected score
  build_matrix();
  gv_lambda = 0.5;
  gv_K = 0.25;
  capture_stderr([] { prepare_scoring(); });
  EXPECT_EQ(gv_lambda, 0.5);
  EXPECT_EQ(gv_K, 0.25);
  // Without -L the same matrix is refused.
  gv_lambda = gv_K = -1.0;
  EXPECT_EXIT(as_command_line([&] { prepare_scoring(); }), testing::ExitedWithCode(1), "Lambda value cannot be computed");
}

TEST_F(Setup, ChunkThresholds) {
  gv_K = 0.711;
  gv_lambda = 1.374;
  int display = 0, keep = 0;
  chunk_thresholds(1000000, 1000000, &display, &keep);
  EXPECT_EQ(display, 18);
  EXPECT_EQ(keep, 18);
  gv_evalue = 1e-3;  // the display threshold stays at E = 10
  chunk_thresholds(1000000, 1000000, &display, &keep);
  EXPECT_EQ(display, 18);
  EXPECT_EQ(keep, static_cast<int>(std::floor((std::log(1e12 * 0.711) - std::log(1e-3)) / 1.374)));
  gv_evalue = 100.0;
  chunk_thresholds(1000000, 1000000, &display, &keep);
  EXPECT_EQ(display, keep);
  EXPECT_LT(keep, 18);
}

}  // namespace
