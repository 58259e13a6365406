/*
 * Checks the distances used to join seed hits: rho comes from the match probability, seed letters
 * and alpha, then delta comes from the indel rate, that rho and alpha. The walk behind delta is
 * compared with a plain simulation, and the bound on rho and the shift order are tested
 * separately.
 */
#include "scoring/hit_distance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "support/test_support.h"

namespace {

TEST(HitDistance, RhoAndDelta) {
  struct Case { const char* what; double p; int k; double alpha, x; int rho, delta; } cases[] = {
      {"defaults", 0.75, 9, 0.05, 0.08, 135, 6},
      {"-m 10", 0.90, 9, 0.05, 0.08, 36, 3},
      {"-m 0", 1.00, 9, 0.05, 0.08, 10, 2},
      {"-i 0", 0.75, 9, 0.05, 0.00, 135, 0},
      {"-a 1", 0.75, 9, 0.01, 0.08, 204, 10},
      {"'##'", 0.75, 2, 0.05, 0.08, 8, 2},
  };
  for (const auto& c : cases) {
    const int rho = waiting_time_distrib_2(c.p, c.k, c.alpha);
    EXPECT_EQ(rho, c.rho) << c.what;
    // Takes the computed rho, not the table's, so a wrong rho can fail this check too.
    EXPECT_EQ(random_walk_delta(c.x, rho, c.alpha), c.delta) << c.what;
  }
}

TEST(HitDistance, RandomWalkMatchesStepByStepWalk) {
  const double x = 0.3;
  const int n = 13;
  // Index n is shift 0; 13 steps reach at most 13 cells either way, so the edges lose no
  // probability.
  std::vector<double> walk(2 * n + 1, 0.0), next(2 * n + 1);
  walk[n] = 1.0;
  for (int s = 0; s < n; ++s) {
    for (int d = 0; d <= 2 * n; ++d)
      next[d] = (1 - x) * walk[d] + (d > 0 ? x / 2 * walk[d - 1] : 0) +
                (d < 2 * n ? x / 2 * walk[d + 1] : 0);
    walk.swap(next);
  }
  double* f = randomwalk_probability_of_pos3(x, n);
  for (int d = 0; d <= 2 * n; ++d) EXPECT_NEAR(f[d], walk[d], 1e-15) << d;
  // The caller owns the returned array and releases it with free.
  free(f);
  f = randomwalk_probability_of_pos3(x, 0);
  EXPECT_EQ(f[0], 1.0);
  free(f);
}

TEST(HitDistance, RhoIsBoundedBeforeTheWalk) {
  // -m 90 with a 9-letter seed, and -m 100 where no run of matches ever completes.
  for (double p : {0.1, 0.0})
    EXPECT_EXIT(as_command_line([&] { waiting_time_distrib_2(p, 9, 0.05); }), testing::ExitedWithCode(1),
                "^\\* Error : \"the hit distance rho would exceed 32768 letters : please lower the "
                "mutation rate with the -m option, or use seeds with fewer '#' with the -p "
                "option\" \n$");
  // Just inside the bound: p = 0.5 and 9 letters gives a few thousand.
  const int rho = waiting_time_distrib_2(0.5, 9, 0.05);
  EXPECT_GT(rho, 1000);
  EXPECT_LE(rho, kRhoMax);
}

TEST(HitDistance, DeltaShiftProbeOrder) {
  // Shifts go outwards, negative first, then a closing 0: 2 x 3 + 2 = 8 entries.
  EXPECT_EQ(delta_shifts(3), (std::vector<int>{0, -1, 1, -2, 2, -3, 3, 0}));
  EXPECT_EQ(delta_shifts(0), (std::vector<int>{0, 0}));
}

}  // namespace
