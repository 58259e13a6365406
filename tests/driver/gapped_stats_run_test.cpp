// Runs with gapped statistics: the fit to the search is cached, read back, ignored with -N, and
// the same whatever the cache does and whatever the thread count; a cache that cannot be
// written changes nothing but the report; the reported -L reproduces the run without the
// search; runs without -g keep their report.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

#include "support/test_support.h"

namespace {

std::string minus_L(const std::string& err) {
  std::smatch m;
  if (!std::regex_search(err, m, std::regex("\n  -L ([-0-9.e+,]+)\n"))) return "";
  return m[1].str();
}

// Runs drav with XDG_CACHE_HOME set to cache for that run alone.
run_result run_with_cache(const std::string& cache, std::vector<std::string> args) {
  const char* old = std::getenv("XDG_CACHE_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  run_result r = run_drav(args);
  if (old) setenv("XDG_CACHE_HOME", saved.c_str(), 1); else unsetenv("XDG_CACHE_HOME");
  return r;
}

TEST(GappedStatsRun, CachedFittedAndOffGiveOneRun) {
  // Uniform composition (-Z) keeps the search on random texts short.
  const std::string a = data_path("dwv.fa"), b = data_path("vdv1.fa");
  const std::vector<std::string> args = {"-g", "-d", "2", "-Z", "1,1,1,1,1,1,1,1", a, b};
  const std::string cache = temp_dir() + "/xdg-cache";
  const std::string file = cache + "/drav/gapped-stats";

  const run_result first = run_with_cache(cache, args);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.err.find("  statistics = gapped, fitted to this search"), std::string::npos) << first.err;
  EXPECT_NE(first.err.find("  cache = " + file + " (written)\n"), std::string::npos) << first.err;
  const std::string L = minus_L(first.err);
  ASSERT_FALSE(L.empty()) << first.err;
  const std::string cached = read_file(file);
  ASSERT_NE(cached.find("\t"), std::string::npos);

  // Read back: the same bytes, without a search.
  const run_result again = run_with_cache(cache, args);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("  cache = " + file + " (read)\n"), std::string::npos) << again.err;
  EXPECT_EQ(again.out, first.out);
  EXPECT_EQ(minus_L(again.err), L);
  EXPECT_EQ(read_file(file), cached);

  // The reported -L reproduces the run.
  const run_result rerun = run_drav({"-L", L, "-d", "2", a, b, "-Z", "1,1,1,1,1,1,1,1"});
  ASSERT_EQ(rerun.status, 0) << rerun.err;
  EXPECT_EQ(rerun.out, first.out);
  EXPECT_NE(rerun.err.find("  statistics = given with -L\n"), std::string::npos) << rerun.err;

  // What the cache holds is what a run uses: other values there give other E-values.
  const std::size_t tab = cached.rfind('\t');
  std::ofstream(file) << cached.substr(0, tab) << "\t0.2 1e-06 0.9 -20 0.01 1e-07 120 300 120 0\n";
  const run_result tampered = run_with_cache(cache, args);
  ASSERT_EQ(tampered.status, 0) << tampered.err;
  EXPECT_EQ(minus_L(tampered.err), "0.20000000000000001,9.9999999999999995e-07,0.90000000000000002,-20");
  EXPECT_NE(tampered.out, first.out);
  EXPECT_NE(tampered.err.find("  K of this search's threshold, ln K +0 per score unit above 120\n"),
            std::string::npos)
      << tampered.err;

  // Without -g the report says nothing of gapped statistics or caches.
  const run_result plain = run_with_cache(cache, {"-d", "2", a, b});
  ASSERT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err.find("statistics ="), std::string::npos);
  EXPECT_EQ(plain.err.find("cache"), std::string::npos);
  EXPECT_EQ(plain.err.find("length correction"), std::string::npos);
}

// Two fits, apart from the test above so that each stays well within the time of a sanitizer
// build: -N neither reads nor writes the cache and fits what a run on one thread with a cache
// it cannot write fits.
TEST(GappedStatsRun, UncachedAndSingleThreadedFitsAgree) {
  const std::string a = data_path("dwv.fa"), b = data_path("vdv1.fa");
  const std::string cache = temp_dir() + "/xdg-cache-off";
  const std::string file = cache + "/drav/gapped-stats";
  std::remove(file.c_str());
  const run_result off = run_with_cache(cache, {"-N", "-g", "-d", "2", "-Z", "1,1,1,1,1,1,1,1", a, b});
  ASSERT_EQ(off.status, 0) << off.err;
  EXPECT_NE(off.err.find("  cache = off (-N)\n"), std::string::npos) << off.err;
  EXPECT_FALSE(std::ifstream(file).good());
  const std::string L = minus_L(off.err);
  ASSERT_FALSE(L.empty()) << off.err;

  const std::string blocked = temp_file("blocked-cache", "a file, not a folder");
  const run_result unwritable = run_with_cache(blocked, {"-P", "1", "-g", "-d", "2", "-Z", "1,1,1,1,1,1,1,1", a, b});
  ASSERT_EQ(unwritable.status, 0) << unwritable.err;
  EXPECT_NE(unwritable.err.find("(not written: "), std::string::npos) << unwritable.err;
  EXPECT_EQ(unwritable.out, off.out);
  EXPECT_EQ(minus_L(unwritable.err), L);
}

TEST(GappedStatsRun, NamedFormatsUseTheCorrectedSpace) {
  // Given values, no search: the named formats take their E-values from the same corrected
  // search space (the correction is about 3 % here: -d 0 prints six digits, PAF three).
  const std::string a = data_path("dwv.fa"), b = data_path("vdv1.fa");
  const std::string L = "0.1158,6.3e-05,0.92,100";
  const run_result paf = run_drav({"-L", L, "-d", "paf", a, b});
  const run_result pos = run_drav({"-L", L, "-d", "0", a, b});
  ASSERT_EQ(paf.status, 0) << paf.err;
  ASSERT_EQ(pos.status, 0) << pos.err;
  std::smatch e_paf, e_pos;
  const std::string paf_second = paf.out.substr(paf.out.find('\n') + 1);
  const std::string pos_second = pos.out.substr(pos.out.find('\n') + 1);
  ASSERT_TRUE(std::regex_search(paf_second, e_paf, std::regex("\tev:f:([-0-9.e+]+)")));
  ASSERT_TRUE(std::regex_search(pos_second, e_pos, std::regex(" Ev: ([-0-9.e+]+) ")));
  const double ev = std::stod(e_pos[1]);
  EXPECT_NEAR(std::stod(e_paf[1]), ev, 0.006 * ev);
}

}  // namespace
