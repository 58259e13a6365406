// The seed family design model: its exact hit probability on cases with a closed form, and
// against its own simulation within the simulation's error.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "design_model.h"

namespace {

TEST(SeedDesign, ExactProbabilityOnClosedForms) {
  const double p = 0.7;  // match probability of a column at 30 % substitutions, no indels
  struct {
    std::vector<std::string> family;
    homology_model model;
    int min_hits;
    double expected;
  } cases[] = {
      {{"##"}, {0.3, 0.0, 2}, 1, p * p},
      {{"#"}, {0.3, 0.0, 3}, 2, 3 * p * p * (1 - p) + p * p * p},  // two of three columns
      {{"#-#"}, {0.3, 0.0, 3}, 1, p * p},                          // a joker takes anything
      {{"@"}, {0.3, 0.0, 1}, 1, p + 0.1},                          // a transition is a third
      {{"#-#"}, {0.3, 0.5, 3}, 1, 0.5 * 0.5 * 0.5 * p * p},        // no break under the window
      {{"##", "#"}, {0.3, 0.0, 2}, 1, 1 - (1 - p) * (1 - p)},        // either pattern
      {{"#", "##"}, {0.3, 0.0, 2}, 2, p * p},                        // one match is one hit
      {{"###"}, {0.3, 0.0, 2}, 1, 0.0},                            // longer than the region
      {{"#"}, {0.3, 1.0, 5}, 1, 0.0},
      {{std::string(32, '#')}, {0.05, 0.0, 32}, 1, std::pow(0.95, 32)},  // the widest span
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.family[0] + " length " + std::to_string(c.model.length));
    EXPECT_NEAR(family_hit_probability(c.family, c.model, c.min_hits), c.expected, 1e-12);
  }
}

TEST(SeedDesign, ExactMatchesSimulationWithinItsError) {
  const std::vector<std::string> family = {"###-#@-##@##", "###--#-#--#-###"};
  const int trials = 40000;
  for (const homology_model m : {homology_model{0.25, 0.08, 60}, homology_model{0.15, 0.02, 40}}) {
    for (int hits : {1, 2}) {
      SCOPED_TRACE(std::to_string(m.subst) + " " + std::to_string(hits));
      const double exact = family_hit_probability(family, m, hits);
      const double sim = simulated_hit_probability(family, m, hits, trials, 7);
      const double se = std::sqrt(exact * (1 - exact) / trials);
      EXPECT_GT(exact, 0.05);
      EXPECT_LT(exact, 0.999);
      EXPECT_LE(std::fabs(exact - sim), 4 * se) << "exact " << exact << " simulated " << sim;
    }
  }
}

TEST(SeedDesign, Bitweight) {
  EXPECT_EQ(pattern_bitweight("###-#@-##@##"), 18);
  EXPECT_EQ(pattern_bitweight("@-@"), 2);
}

}  // namespace
