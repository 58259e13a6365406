// The island estimate of gapped Lambda and K, and the length correction of the search space.
#include "scoring/gapped_stats.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scoring/statistics.h"

namespace {

const double kUniform[4] = {0.25, 0.25, 0.25, 0.25};

// Match, transversion, transition scores in ACGT order (A-G and C-T are transitions).
void preset_scores(int match, int tv, int ts, int scores[16]) {
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) scores[4 * a + b] = a == b ? match : ((a ^ b) == 2 ? ts : tv);
}

double ungapped_lambda(const int scores[16]) {
  double pp[16];
  for (double& p : pp) p = 1.0 / 16;
  return computeLambda(pp, scores);
}

TEST(GappedStats, DefaultScoresAgreeWithALongReferenceRun) {
  // Reference: the same estimator with 16 times the simulated area and another seed.
  struct reference {
    int match, tv, ts, open, ext;
    double lambda, se_lambda, K, se_K;
  };
  const reference refs[] = {
      {5, -4, -3, -16, -4, 0.15009, 0.00048, 0.06725, 0.00149},
      {2, -3, -2, -12, -4, 0.61936, 0.00185, 0.46787, 0.01219},
  };
  for (const reference& r : refs) {
    int s[16];
    preset_scores(r.match, r.tv, r.ts, s);
    gapped_stats g{};
    ASSERT_TRUE(estimate_gapped_stats(s, kUniform, kUniform, r.open, r.ext, 25,
                                      ungapped_lambda(s), gapped_sim{}, &g));
    const double se_l = std::hypot(g.se_lambda, r.se_lambda);
    const double se_k = std::hypot(g.se_K, r.se_K);
    EXPECT_NEAR(g.lambda, r.lambda, 2.5 * se_l);
    EXPECT_NEAR(g.K, r.K, 2.5 * se_k);
    // Under the default scores gaps make chance alignments better: a heavier tail than ungapped
    // (with 2/-3/-2 and an opening of -12 gaps hardly ever pay).
    if (r.match == 5) {
      EXPECT_LT(g.lambda, 0.9 * ungapped_lambda(s));
    }
    EXPECT_GT(g.len_slope, 0.0);
  }
}

TEST(GappedStats, WithoutGapsTheTailIsTheUngappedOne) {
  int s[16];
  preset_scores(5, -4, -3, s);
  const double ul = ungapped_lambda(s);
  double pp[16];
  for (double& p : pp) p = 1.0 / 16;
  const double uk = computeK(pp, s, ul);
  gapped_sim sim;
  sim.count = 10;
  gapped_stats g{};
  ASSERT_TRUE(estimate_gapped_stats(s, kUniform, kUniform, -100000, -100000, 100000, ul, sim, &g));
  EXPECT_NEAR(g.lambda, ul, 3 * g.se_lambda);
  EXPECT_NEAR(g.K, uk, 3 * g.se_K);
}

TEST(GappedStats, SameSeedSameNumbersAndRefusals) {
  int s[16];
  preset_scores(1, -3, -2, s);
  gapped_sim small;
  small.length = 600;
  small.count = 8;
  gapped_stats a{}, b{};
  ASSERT_TRUE(estimate_gapped_stats(s, kUniform, kUniform, -8, -2, 25, ungapped_lambda(s),
                                    small, &a));
  ASSERT_TRUE(estimate_gapped_stats(s, kUniform, kUniform, -8, -2, 25, ungapped_lambda(s),
                                    small, &b));
  EXPECT_EQ(a.lambda, b.lambda);
  EXPECT_EQ(a.K, b.K);
  EXPECT_EQ(a.len_slope, b.len_slope);
  EXPECT_EQ(a.islands, b.islands);
  // A free gap extension lets scores grow with the length; too small an area gives too few
  // islands to fit.
  EXPECT_FALSE(estimate_gapped_stats(s, kUniform, kUniform, -8, 0, 25, ungapped_lambda(s), small,
                                     &a));
  gapped_sim tiny;
  tiny.length = 50;
  tiny.count = 1;
  EXPECT_FALSE(estimate_gapped_stats(s, kUniform, kUniform, -8, -2, 25, ungapped_lambda(s), tiny,
                                     &a));
}

TEST(GappedStats, LengthCorrection) {
  double me = 0, ne = 0;
  corrected_lengths(0.05, 0.15, 0.0, 0.0, 1e6, 2e6, &me, &ne);
  EXPECT_EQ(me, 1e6);
  EXPECT_EQ(ne, 2e6);
  // The correction l solves l = slope x ln(K (m - l)(n - l)) / lambda + base.
  corrected_lengths(0.05, 0.15, 1.2, -20.0, 1e6, 2e6, &me, &ne);
  const double l = 1e6 - me;
  EXPECT_DOUBLE_EQ(2e6 - ne, l);
  EXPECT_NEAR(l, 1.2 * std::log(0.05 * me * ne) / 0.15 - 20.0, 1e-6);
  // Short texts keep at least one letter.
  corrected_lengths(0.05, 0.15, 1.2, 500.0, 100, 200, &me, &ne);
  EXPECT_EQ(me, 1.0);
  EXPECT_GE(ne, 1.0);
}

}  // namespace
