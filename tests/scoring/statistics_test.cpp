#include "scoring/statistics.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Scores of the four bases from match, transition and transversion costs.
void base_pair_scores(int match, int transition, int transversion, int scores[16]) {
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 4; ++y)
      scores[4 * x + y] = x == y ? match : ((x ^ y) & 1) ? transversion : transition;
}

void uniform(double pair_prob[16]) {
  for (int i = 0; i < 16; ++i) pair_prob[i] = 1.0 / 16;
}

// Escapes a text for an exact death-test match.
std::string exactly(const std::string& text) {
  std::string re = "^";
  for (char ch : text) {
    if (std::string("\\^$.|?*+()[]{}").find(ch) != std::string::npos) re += '\\';
    re += ch;
  }
  return re + "$";
}

const char kLambdaMessage[] =
    "* Error : \"Lambda value cannot be computed : a common reason is a strong AT/GC sequence "
    "bias, so please fix it with the \\'-L\\' option, or change the scoring system with the "
    "\\'-C\\' parameter\" \n";

TEST(KarlinAltschul, LambdaAndKForUniformComposition) {
  struct Case { int match, transition, transversion; double lambda, K; } cases[] = {
      {1, -3, -3, 1.37406, 0.71060},
      {1, -2, -3, 1.36112, 0.68191},
      {2, -3, -3, 0.63373, 0.40810},
  };
  double p[16];
  uniform(p);
  for (const Case& c : cases) {
    int s[16];
    base_pair_scores(c.match, c.transition, c.transversion, s);
    const double lambda = computeLambda(p, s);
    EXPECT_NEAR(lambda, c.lambda, 5e-6) << c.match << "," << c.transition;
    EXPECT_NEAR(computeK(p, s, lambda), c.K, 5e-6) << c.match << "," << c.transition;
    // Lambda is the root of sum p exp(Lambda s) = 1.
    double f = 0.0;
    for (int i = 0; i < 16; ++i) f += p[i] * std::exp(lambda * s[i]);
    EXPECT_NEAR(f, 1.0, 1e-8);
  }
}

TEST(KarlinAltschul, NoNegativeExpectedScoreIsRefused) {
  double p[16];
  uniform(p);
  int positive[16];
  base_pair_scores(5, -1, -1, positive);  // expected (20 - 12) / 16 > 0
  EXPECT_EXIT(as_command_line([&] { computeLambda(p, positive); }), testing::ExitedWithCode(1), exactly(kLambdaMessage));
  int zero[16];
  base_pair_scores(3, -1, -1, zero);  // expected exactly 0
  EXPECT_EXIT(as_command_line([&] { computeLambda(p, zero); }), testing::ExitedWithCode(1), exactly(kLambdaMessage));
  // Negative expectation but no positive score: no root, same refusal instead of a hang.
  int never_positive[16];
  base_pair_scores(0, -1, -1, never_positive);
  EXPECT_EXIT(as_command_line([&] { computeLambda(p, never_positive); }), testing::ExitedWithCode(1), exactly(kLambdaMessage));
}

TEST(KarlinAltschul, ScoreSpreadLimitOfK) {
  double p[16];
  uniform(p);
  int s[16];
  base_pair_scores(1, -(kMaxKSpread - 1), -(kMaxKSpread - 1), s);  // spread 209714
  const double lambda = computeLambda(p, s);
  const double K = computeK(p, s, lambda);
  EXPECT_TRUE(std::isfinite(K));
  EXPECT_GT(K, 0.0);
  base_pair_scores(1, -kMaxKSpread, -kMaxKSpread, s);  // spread 209715
  EXPECT_EXIT(as_command_line([&] { computeK(p, s, lambda); }), testing::ExitedWithCode(1),
              exactly("* Error : \"compute K is not possible, because the scores given (-C "
                      "parameter) are too large\" \n"));
}

TEST(KarlinAltschul, KRefusesAnExplodingWeight) {
  double p[16];
  uniform(p);
  int s[16];
  base_pair_scores(1, -3, -3, s);  // index 0 stands for the sum -60: exp(60) > 1e17
  EXPECT_EXIT(as_command_line([&] { computeK(p, s, -1.0); }), testing::ExitedWithCode(1),
              exactly("* Error : \"compute K,  exponent is too large\" \n"));
}

TEST(KarlinAltschul, ScoreThresholdEvalueAndBits) {
  EXPECT_EQ(score_threshold(0.711, 1.374, 1000000, 1000000, 10.0), 18);
  // The threshold is the lowest score reaching the E-value.
  const int t = score_threshold(0.711, 1.374, 1000000, 1000000, 10.0);
  EXPECT_LE(evalue(0.711, 1.374, 1000000, 1000000, t + 1), 10.0);
  EXPECT_GT(evalue(0.711, 1.374, 1000000, 1000000, t), 10.0);
  EXPECT_DOUBLE_EQ(evalue(0.5, 1.0, 1, 2, 0), 1.0);
  EXPECT_DOUBLE_EQ(bitscore(1.0, std::log(2.0), 10), 10.0);
  EXPECT_DOUBLE_EQ(bitscore(0.25, std::log(2.0), 10), 12.0);
  // -L 1e-9,1e-9 with -E 1e-100 or 1e10: thresholds beyond any score stay inside 32 bits,
  // with their sign (nothing reported, or everything).
  EXPECT_EQ(score_threshold(1e-9, 1e-9, 1000, 1000, 1e-100), 1073741823);
  EXPECT_EQ(score_threshold(1e-9, 1e-9, 1000, 1000, 1e10), -1073741823);
}

TEST(KarlinAltschul, FrequenciesAndPairProbabilities) {
  std::int64_t counts[8] = {3, 2, 2, 3, 0, 0, 0, 0};  // second file without any base
  double f[8];
  base_frequencies(counts, f);
  EXPECT_DOUBLE_EQ(f[0], 0.3);
  EXPECT_DOUBLE_EQ(f[1], 0.2);
  for (int b = 4; b < 8; ++b) {
    EXPECT_DOUBLE_EQ(f[b], 0.25);
    EXPECT_EQ(counts[b], 1);
  }
  double p[16];
  pair_probabilities(f, p);
  EXPECT_DOUBLE_EQ(p[4 * 1 + 3], 0.2 * 0.25);
  double sum = 0.0;
  for (double x : p) sum += x;
  EXPECT_NEAR(sum, 1.0, 1e-15);
}

}  // namespace
