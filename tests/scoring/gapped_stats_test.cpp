// The fit of gapped Lambda and K to a sample of chance alignments, K taken at a threshold, and
// the length correction of the search space.
#include "scoring/gapped_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Scores from `from` on with P(S >= s) = exp(-lambda (s - from)) (integers), count of them, and
// lengths slope x score + base with some noise.
std::vector<chance_alignment> geometric_sample(double lambda, int from, long count, double slope,
                                               double base, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::geometric_distribution<int> steps(1.0 - std::exp(-lambda));
  std::normal_distribution<double> noise(0.0, 5.0);
  std::vector<chance_alignment> v;
  for (long i = 0; i < count; ++i) {
    const int s = from + steps(rng);
    v.push_back({s, slope * s + base + noise(rng)});
  }
  return v;
}

TEST(GappedStats, FitRecoversAKnownTail) {
  // 4000 alignments from score 100 in 10^12 letter pairs: K = 4000 e^(100 lambda) / 10^12.
  const double lambda = 0.12;
  const sample_space space{1e6, 1e6, 1.0};
  const std::vector<chance_alignment> sample = geometric_sample(lambda, 100, 4000, 0.9, -20.0, 7);
  gapped_stats g{};
  ASSERT_TRUE(fit_gapped_stats(sample, 1000, 1, space, &g));
  EXPECT_NEAR(g.lambda, lambda, 3 * g.se_lambda);
  EXPECT_GE(g.alignments, 1000);
  // The count above the cutoff is the law's, up to its own Poisson error.
  const double promised = 4000 * std::exp(-lambda * (g.cutoff - 100));
  const double fitted = g.K * 1e12 * std::exp(-g.lambda * g.cutoff);
  EXPECT_NEAR(fitted, promised, 4 * std::sqrt(promised));
  EXPECT_NEAR(g.len_slope, 0.9, 0.1);
  // Bins of 5 score units estimate the same slope.
  gapped_stats w{};
  ASSERT_TRUE(fit_gapped_stats(sample, 1000, 5, space, &w));
  EXPECT_NEAR(w.lambda, lambda, 3 * w.se_lambda);
}

TEST(GappedStats, CutoffTakesTiesAndRefusesTooLittle) {
  std::vector<chance_alignment> v;
  for (int i = 0; i < 200; ++i) v.push_back({100 + i % 40, 50.0});
  for (int i = 0; i < 20; ++i) v.push_back({130, 50.0});
  gapped_stats g{};
  ASSERT_TRUE(fit_gapped_stats(v, 60, 1, sample_space{1e6, 1e6, 1}, &g));
  long at_or_above = 0;
  for (const chance_alignment& a : v) at_or_above += a.score >= g.cutoff;
  EXPECT_EQ(g.alignments, at_or_above);
  EXPECT_GE(g.alignments, 60);
  // Every alignment fits when the sample is smaller than asked; the order of the sample does
  // not change a bit of the result.
  std::vector<chance_alignment> reversed(v.rbegin(), v.rend());
  gapped_stats a{}, b{};
  ASSERT_TRUE(fit_gapped_stats(v, 10000, 1, sample_space{1e6, 1e6, 1}, &a));
  ASSERT_TRUE(fit_gapped_stats(reversed, 10000, 1, sample_space{1e6, 1e6, 1}, &b));
  EXPECT_EQ(a.alignments, static_cast<long>(v.size()));
  EXPECT_EQ(a.lambda, b.lambda);
  EXPECT_EQ(a.K, b.K);
  EXPECT_EQ(a.len_base, b.len_base);

  // Too few alignments, or no spread in their scores: no tail to fit.
  std::vector<chance_alignment> few(v.begin(), v.begin() + (kMinFitted - 1));
  EXPECT_FALSE(fit_gapped_stats(few, 60, 1, sample_space{1e6, 1e6, 1}, &g));
  std::vector<chance_alignment> flat(100, chance_alignment{120, 40.0});
  EXPECT_FALSE(fit_gapped_stats(flat, 60, 1, sample_space{1e6, 1e6, 1}, &g));
}

TEST(GappedStats, KTakenAtAThreshold) {
  gapped_stats g{};
  g.lambda = 0.1;
  g.K = 1.0;
  std::vector<chance_alignment> v(40, chance_alignment{150, 0.0});
  v.push_back({140, 0.0});  // at the threshold: not above it
  ASSERT_TRUE(anchor_K(v, 140, sample_space{1e6, 1e6, 2}, &g));
  // 40 alignments above 140, so from 141 on, in 2 x 10^12 pairs.
  EXPECT_DOUBLE_EQ(g.K, 40 * std::exp(0.1 * 141) / 2e12);
  const double K = g.K;
  std::vector<chance_alignment> few(kMinAnchored - 1, chance_alignment{150, 0.0});
  EXPECT_FALSE(anchor_K(few, 140, sample_space{1e6, 1e6, 2}, &g));
  EXPECT_EQ(g.K, K);
}

TEST(GappedStats, KFallsWithTheSearchThreshold) {
  gapped_stats g{};
  g.lambda = 0.1;
  ASSERT_TRUE(anchor_K(std::vector<chance_alignment>(40, chance_alignment{150, 0.0}), 140, sample_space{1e6, 1e6, 2}, &g));
  EXPECT_EQ(g.threshold, 140);
  // 4000 above 100 in a search with that threshold: ln K there is ln(100) - 0.1 x 40 above the
  // anchor's, 40 score units lower.
  const std::vector<chance_alignment> low(4000, chance_alignment{120, 0.0});
  ASSERT_TRUE(threshold_drift(low, 100, sample_space{1e6, 1e6, 2}, &g));
  EXPECT_NEAR(g.drift, (std::log(100.0) - 4.0) / 40, 1e-12);
  // Fewer below than the anchor's K allows: no drift, never a rise.
  gapped_stats flat = g;
  EXPECT_TRUE(threshold_drift(std::vector<chance_alignment>(50, chance_alignment{120, 0.0}), 100,
                              sample_space{1e6, 1e6, 2}, &flat));
  EXPECT_EQ(flat.drift, 0.0);
  EXPECT_FALSE(threshold_drift(low, 140, sample_space{1e6, 1e6, 2}, &flat));

  // A search's K is the one of its own threshold: T solves K(T) m n exp(-lambda T) = E.
  const double m = 3e6, n = 5e6, E = 10.0;
  const double K = threshold_K(g, m, n, E);
  const double T = std::log(K * m * n / E) / g.lambda;
  EXPECT_NEAR(K, g.K * std::exp(-g.drift * (T - g.threshold)), 1e-9 * K);
  EXPECT_LT(threshold_K(g, 10 * m, n, E), K);  // a larger search: a higher threshold
  EXPECT_GT(threshold_K(g, m, n, 1000.0), K);
  flat.drift = 0.0;
  EXPECT_EQ(threshold_K(flat, m, n, E), flat.K);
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
