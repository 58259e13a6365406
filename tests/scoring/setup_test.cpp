#include "scoring/setup.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "scoring/matrix.h"
#include "scoring/statistics.h"

namespace {

const char kBiasWarning[] =
    "* Warning : \"substitution matrix was modified due to sequences composition bias\" \n";

class Setup : public testing::Test {
 protected:
  run_options o;
  derived_values d;
  sequence_store first{}, second{};

  void SetUp() override {
    set_counts(first, 10, 10);
    set_counts(second, 10, 10);
    first.trinucleotide_count[0] = 3;  // AAA
    first.trinucleotide_count[63] = 1;
    second.trinucleotide_count[27] = 2;  // CGT
    second.trinucleotide_count[5] = 2;
  }
  // Strand-symmetric counts: A = T = at, C = G = cg.
  static void set_counts(sequence_store& s, int at, int cg) {
    s.base_count[0] = s.base_count[3] = at;
    s.base_count[1] = s.base_count[2] = cg;
  }
  std::string derive(bool* calibrate = nullptr) {
    return capture_stderr([&] {
      const bool c = derive_scoring(o, first, second, &d);
      if (calibrate) *calibrate = c;
    });
  }
};

TEST_F(Setup, DerivedRatesAndDistancesForTheDefaultSeeds) {
  derive_distances(o, 18, &d);  // the default seed's bitweight
  EXPECT_DOUBLE_EQ(d.mutation, 0.25);
  EXPECT_DOUBLE_EQ(d.indel, 0.08);
  EXPECT_DOUBLE_EQ(d.alpha_ratio, 0.05);
  EXPECT_EQ(d.rho, 135);
  EXPECT_EQ(d.delta, 6);
  EXPECT_EQ(d.lag, 142);
  ASSERT_EQ(d.delta_shift.size(), 14u);
  EXPECT_EQ(d.delta_shift[11], -6);
  EXPECT_EQ(d.delta_shift[12], 6);
}

TEST_F(Setup, DistancesFollowTheFirstSeedAndTheRates) {
  derive_distances(o, 4, &d);  // a single '##'
  EXPECT_EQ(d.rho, 8);
  EXPECT_EQ(d.delta, 2);
  EXPECT_EQ(d.lag, 11);

  o.indel_rate = 0;
  derive_distances(o, 18, &d);
  EXPECT_EQ(d.rho, 135);
  EXPECT_EQ(d.delta, 0);
  EXPECT_EQ(d.delta_shift, (std::vector<int>{0, 0}));
}

// -l masks lower case for the seeds, and so does -R, which marks the repeats in lower case.
TEST_F(Setup, LowerCaseMaskedWithLowercaseOrRepeats) {
  constexpr int kLowerG = 18, kUpperG = 2, kN = 6;
  struct {
    int lowercase, repeats, masked_g;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lowercase * 10 + c.repeats);
    o.lowercase = c.lowercase;
    o.mask_repeats = c.repeats;
    derive_distances(o, 18, &d);
    EXPECT_EQ(d.code_masked[kLowerG], c.masked_g);
    EXPECT_EQ(d.code_masked[kUpperG], 0);
    EXPECT_EQ(d.code_masked[kN], 1);
  }
}

TEST_F(Setup, BalancedFilesKeepTheMatrixAndGetLambdaAndK) {
  bool calibrate = true;
  EXPECT_EQ(derive(&calibrate), "");
  EXPECT_FALSE(calibrate);
  EXPECT_EQ(d.matrix.cells[0][0], 5);
  EXPECT_EQ(d.matrix_max, 5);
  for (int b = 0; b < 4; ++b) {
    EXPECT_DOUBLE_EQ(d.freq1[b], 0.25);
    EXPECT_DOUBLE_EQ(d.freq2[b], 0.25);
  }
  EXPECT_GT(d.lambda, 0.0);
  EXPECT_GT(d.K, 0.0);
  EXPECT_EQ(d.lambda, d.ungapped_lambda);
  EXPECT_LT(d.len_slope, 0.0);  // no length correction
  double f = 0.0;
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) f += d.pair_prob[4 * a + b] * std::exp(d.lambda * d.matrix.cells[a][b]);
  EXPECT_NEAR(f, 1.0, 1e-8);
  // Trinucleotide pairs under independence: 3/4 x 2/4.
  EXPECT_DOUBLE_EQ(d.tri_pair_freq[0][27], 0.375);
  EXPECT_DOUBLE_EQ(d.tri_pair_freq[63][5], 0.125);
  EXPECT_DOUBLE_EQ(d.tri_pair_freq[1][27], 0.0);
}

TEST_F(Setup, BiasedFilesCorrectTheMatrixWithAWarning) {
  set_counts(first, 40, 10);
  set_counts(second, 40, 10);
  EXPECT_EQ(derive(), kBiasWarning);
  EXPECT_EQ(d.matrix.cells[0][0], 3);
  EXPECT_EQ(d.matrix.cells[1][1], 7);
  EXPECT_EQ(d.matrix_max, 5);  // the correction is no build
  EXPECT_DOUBLE_EQ(d.freq1[0], 0.4);
  EXPECT_DOUBLE_EQ(d.freq2[2], 0.1);
}

// The matrix is the options' own each time: a record derived again, or another one, never
// starts from an earlier correction or other costs.
TEST_F(Setup, EachDerivationBuildsTheMatrixOfItsOptions) {
  set_counts(first, 40, 10);
  set_counts(second, 40, 10);
  derive();
  derive();
  EXPECT_EQ(d.matrix.cells[0][0], 3);  // corrected once, from 5

  derived_values other;
  run_options costs;
  costs.costs[0] = 2;
  costs.costs[1] = costs.costs[2] = costs.costs[3] = -3;
  set_counts(first, 10, 10);
  set_counts(second, 10, 10);
  capture_stderr([&] { derive_scoring(costs, first, second, &other); });
  EXPECT_EQ(other.matrix.cells[0][0], 2);
  EXPECT_EQ(other.matrix.rows[1][0], -3);
  EXPECT_EQ(d.matrix.cells[0][0], 3);
  EXPECT_NE(other.lambda, d.lambda);
}

TEST_F(Setup, SixteenValueMatrixIsNeverCorrected) {
  for (int i = 0; i < 16; ++i) o.matrix_values[i] = (i % 5 == 0) ? 5 : -4;
  o.matrix_given = 1;
  set_counts(first, 40, 10);
  EXPECT_EQ(derive(), "");
  EXPECT_EQ(d.matrix.cells[0][0], 5);
  EXPECT_EQ(d.matrix.cells[0][6], -5);  // A/N: minus the largest entry so far
}

TEST_F(Setup, SingleFileServesAsBoth) {
  set_counts(first, 40, 10);
  capture_stderr([&] { derive_scoring(o, first, first, &d); });
  EXPECT_DOUBLE_EQ(d.freq2[0], 0.4);
  EXPECT_DOUBLE_EQ(d.pair_prob[0], 0.16);
}

TEST_F(Setup, FileWithoutBasesCountsAsUniform) {
  set_counts(first, 0, 0);
  EXPECT_EQ(derive(), "");
  EXPECT_DOUBLE_EQ(d.freq1[3], 0.25);
  EXPECT_EQ(first.base_count[0], 0);  // the store itself is not touched
}

TEST_F(Setup, GivenCompositionReplacesTheStores) {
  o.composition_given = 1;
  const long long counts[8] = {40, 10, 10, 40, 10, 40, 40, 10};
  std::copy(counts, counts + 8, o.composition);
  derive();
  EXPECT_DOUBLE_EQ(d.freq1[0], 0.4);
  EXPECT_DOUBLE_EQ(d.freq2[1], 0.4);
}

TEST_F(Setup, GivenLambdaAndKSkipTheComputation) {
  o.costs[0] = 5;
  o.costs[1] = o.costs[2] = o.costs[3] = 0;  // positive expected score
  o.lambda = 0.5;
  o.K = 0.25;
  o.len_slope = 1.5;
  o.len_base = 3.0;
  derive();
  EXPECT_EQ(d.lambda, 0.5);
  EXPECT_EQ(d.K, 0.25);
  EXPECT_EQ(d.len_slope, 1.5);
  EXPECT_EQ(d.len_base, 3.0);
  EXPECT_LT(d.ungapped_lambda, 0.0);  // not computed
  // Without -L the same matrix is refused.
  o.lambda = o.K = -1.0;
  EXPECT_EXIT(as_command_line([&] { derive_scoring(o, first, second, &d); }), testing::ExitedWithCode(1),
              "Lambda value cannot be computed");
}

// -g asks for the gapped statistics: the ungapped ones are computed for the report, also with
// -L, and the estimate replaces those in use with its length correction.
TEST_F(Setup, GappedStatisticsReplaceTheUngappedOnes) {
  o.gapped_stats = 1;
  bool calibrate = false;
  derive(&calibrate);
  EXPECT_TRUE(calibrate);
  EXPECT_GT(d.ungapped_lambda, 0.0);
  o.lambda = 0.5;
  o.K = 0.25;
  d = derived_values{};
  derive(&calibrate);
  EXPECT_FALSE(calibrate);
  EXPECT_GT(d.ungapped_lambda, 0.0);
  EXPECT_EQ(d.lambda, 0.5);

  gapped_stats g{};
  g.lambda = 0.2;
  g.K = 0.1;
  g.len_slope = 2.0;
  g.len_base = 5.0;
  g.alignments = 100;
  use_gapped_stats(g, &d);
  EXPECT_EQ(d.lambda, 0.2);
  EXPECT_EQ(d.len_slope, 2.0);
  EXPECT_EQ(d.gapped.alignments, 100);
  EXPECT_EQ(o.lambda, 0.5);  // the option stays
  double me = 0, ne = 0;
  search_lengths(d, 1000.0, 2000.0, &me, &ne);
  EXPECT_LT(me, 1000.0);
  EXPECT_LT(ne, 2000.0);
}

TEST_F(Setup, ChunkThresholds) {
  d.K = 0.711;
  d.lambda = 1.374;
  int display = 0, keep = 0;
  chunk_thresholds(o, d, 1000000, 1000000, &display, &keep);
  EXPECT_EQ(display, 18);
  EXPECT_EQ(keep, 18);
  o.evalue = 1e-3;  // the display threshold stays at E = 10
  chunk_thresholds(o, d, 1000000, 1000000, &display, &keep);
  EXPECT_EQ(display, 18);
  EXPECT_EQ(keep, static_cast<int>(std::floor((std::log(1e12 * 0.711) - std::log(1e-3)) / 1.374)));
  o.evalue = 100.0;
  chunk_thresholds(o, d, 1000000, 1000000, &display, &keep);
  EXPECT_EQ(display, keep);
  EXPECT_LT(keep, 18);
}

// Beyond tail_start ln E falls by tail_drift more per score unit: the thresholds, E-values and
// bit scores agree on it, and without a drift they are the plain ones to the bit.
TEST_F(Setup, SteeperTailBeyondTheThresholdsReach) {
  d.K = 0.711;
  d.lambda = 1.374;
  o.evalue = 1e-3;
  int display = 0, keep = 0;
  chunk_thresholds(o, d, 1000000, 1000000, &display, &keep);
  EXPECT_EQ(keep, 24);
  for (int S : {10, 21, 30}) {
    EXPECT_EQ(run_evalue(d, 1e6, 1e6, S), evalue(d.K, d.lambda, 1e6, 1e6, S));
    EXPECT_EQ(run_bitscore(d, S), bitscore(d.K, d.lambda, S));
  }

  d.tail_drift = 0.5;
  d.tail_start = 20.0;
  chunk_thresholds(o, d, 1000000, 1000000, &display, &keep);
  EXPECT_EQ(display, 18);  // below the start: as before
  EXPECT_EQ(keep, 23);
  EXPECT_LE(run_evalue(d, 1e6, 1e6, keep + 1), 1e-3);
  EXPECT_GT(run_evalue(d, 1e6, 1e6, keep), 1e-3);
  for (int S : {10, 20, 21, 30}) {
    const double plain = evalue(d.K, d.lambda, 1e6, 1e6, S);
    const double steeper = plain * std::exp(-0.5 * std::max(0, S - 20));
    EXPECT_NEAR(run_evalue(d, 1e6, 1e6, S) / steeper, 1.0, 1e-12) << S;
    // E = m n 2^-bits, as for the plain statistics
    EXPECT_NEAR(1e12 * std::exp2(-run_bitscore(d, S)) / steeper, 1.0, 1e-12) << S;
  }
}

TEST_F(Setup, SearchSpacesFromTheOptions) {
  EXPECT_EQ(search_space1(o, 500), 500);
  o.space1 = 7000000000LL;
  o.space2 = 9;
  EXPECT_EQ(search_space1(o, 500), 7000000000LL);
  EXPECT_EQ(search_space2(o, 500), 9);
}

}  // namespace
