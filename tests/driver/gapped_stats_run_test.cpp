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

  // The named formats take their E-values from the same corrected search space (the
  // correction is about 1 % here: -d 0 prints six digits, PAF three).
  const run_result paf = run_drav({"-L", m[1].str(), "-d", "paf", a, b});
  const run_result pos = run_drav({"-L", m[1].str(), "-d", "0", a, b});
  ASSERT_EQ(paf.status, 0) << paf.err;
  std::smatch e_paf, e_pos;
  const std::string paf_second = paf.out.substr(paf.out.find('\n') + 1);
  const std::string pos_second = pos.out.substr(pos.out.find('\n') + 1);
  ASSERT_TRUE(std::regex_search(paf_second, e_paf, std::regex("\tev:f:([-0-9.e+]+)")));
  ASSERT_TRUE(std::regex_search(pos_second, e_pos, std::regex(" Ev: ([-0-9.e+]+) ")));
  const double ev = std::stod(e_pos[1]);
  EXPECT_NEAR(std::stod(e_paf[1]), ev, 0.002 * ev);

  // Gapped statistics give larger E-values than the ungapped ones: fewer records.
  const run_result plain = run_drav({"-d", "2", a, b});
  ASSERT_EQ(plain.status, 0);
  EXPECT_LT(g.out.size(), plain.out.size());
  EXPECT_EQ(plain.err.find("length correction"), std::string::npos);
}

}  // namespace
