// Runs with gapped statistics: the report gives the estimate back as -L, and a rerun with it
// writes the same records without simulating; a run with the two-value -L is unchanged.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/test_support.h"

namespace {

TEST(GappedStatsRun, ReportedLambdaReproducesTheRun) {
  const std::string a = data_path("dwv.fa"), b = data_path("vdv1.fa");
  const run_result g = run_drav({"-g", "-d", "2", a, b});
  ASSERT_EQ(g.status, 0) << g.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(g.err, m, std::regex("\n  -L ([-0-9.e+,]+)\n"))) << g.err;
  EXPECT_NE(g.err.find("  ungapped lambda = "), std::string::npos);
  EXPECT_NE(g.err.find("  length correction = "), std::string::npos);

  const run_result rerun = run_drav({"-L", m[1].str(), "-d", "2", a, b});
  ASSERT_EQ(rerun.status, 0) << rerun.err;
  EXPECT_EQ(rerun.out, g.out);

  // Gapped statistics give larger E-values than the ungapped ones: fewer records.
  const run_result plain = run_drav({"-d", "2", a, b});
  ASSERT_EQ(plain.status, 0);
  EXPECT_LT(g.out.size(), plain.out.size());
  EXPECT_EQ(plain.err.find("length correction"), std::string::npos);
}

}  // namespace
