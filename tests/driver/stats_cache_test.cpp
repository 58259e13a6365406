// The cache file of fitted gapped statistics: where it lives, exact round trips, replacement,
// its size bound, damaged content, and places where it cannot be written.
#include "engine/stats_cache.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/test_support.h"

namespace {

gapped_stats values(double lambda) {
  gapped_stats g{};
  g.lambda = lambda;
  g.K = 1.0 / 3.0 * 1e-4;
  g.len_slope = 0.9185457020326367;
  g.len_base = -19.621244150036731;
  g.se_lambda = 0.0067;
  g.se_K = 2e-5;
  g.cutoff = 129;
  g.alignments = 332;
  g.threshold = 140;
  g.drift = 0.017534587210043118;
  return g;
}

int lines_of(const std::string& path) {
  std::ifstream in(path);
  int n = 0;
  for (std::string line; std::getline(in, line);) n += !line.empty() && line[0] != '#';
  return n;
}

TEST(StatsCache, PathFollowsXdgThenHome) {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  const std::string saved_xdg = xdg ? xdg : "", saved_home = home ? home : "";
  struct { const char* xdg; const char* home; const char* path; } cases[] = {
      {"/x/cache", "/h", "/x/cache/drav/gapped-stats"},
      {"", "/h", "/h/.cache/drav/gapped-stats"},
      {"relative", "/h", "/h/.cache/drav/gapped-stats"},  // not absolute: ignored
      {nullptr, "/h", "/h/.cache/drav/gapped-stats"},
      {nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    if (c.xdg) setenv("XDG_CACHE_HOME", c.xdg, 1); else unsetenv("XDG_CACHE_HOME");
    if (c.home) setenv("HOME", c.home, 1); else unsetenv("HOME");
    EXPECT_EQ(stats_cache_path(), c.path) << (c.xdg ? c.xdg : "(unset)");
  }
  if (xdg) setenv("XDG_CACHE_HOME", saved_xdg.c_str(), 1); else unsetenv("XDG_CACHE_HOME");
  if (home) setenv("HOME", saved_home.c_str(), 1); else unsetenv("HOME");
}

TEST(StatsCache, StoresReadsBackExactlyAndReplaces) {
  const std::string path = temp_dir() + "/cache-a/drav/gapped-stats";
  gapped_stats g{};
  EXPECT_FALSE(cache_lookup(path, "k1", &g));  // no file yet: a miss
  ASSERT_EQ(cache_store(path, "k1", values(0.12018678745323075)), 0);  // makes the folders
  ASSERT_EQ(cache_store(path, "k2", values(0.2)), 0);
  ASSERT_TRUE(cache_lookup(path, "k1", &g));
  const gapped_stats want = values(0.12018678745323075);
  EXPECT_EQ(g.lambda, want.lambda);  // bit for bit: a cached run writes what a fitted one does
  EXPECT_EQ(g.K, want.K);
  EXPECT_EQ(g.len_slope, want.len_slope);
  EXPECT_EQ(g.len_base, want.len_base);
  EXPECT_EQ(g.cutoff, 129);
  EXPECT_EQ(g.alignments, 332);
  EXPECT_EQ(g.threshold, 140);
  EXPECT_EQ(g.drift, want.drift);
  EXPECT_FALSE(cache_lookup(path, "k", &g));    // a prefix of a key is another key
  EXPECT_FALSE(cache_lookup(path, "k1 ", &g));
  // A key stored again replaces its entry.
  ASSERT_EQ(cache_store(path, "k1", values(0.3)), 0);
  ASSERT_TRUE(cache_lookup(path, "k1", &g));
  EXPECT_EQ(g.lambda, 0.3);
  EXPECT_EQ(lines_of(path), 2);
}

TEST(StatsCache, KeepsTheLatestEntriesOnly) {
  const std::string path = temp_dir() + "/cache-b/gapped-stats";
  for (int i = 0; i < kCacheEntries + 5; ++i) ASSERT_EQ(cache_store(path, "key" + std::to_string(i), values(0.1)), 0);
  EXPECT_EQ(lines_of(path), kCacheEntries);
  gapped_stats g{};
  EXPECT_FALSE(cache_lookup(path, "key4", &g));
  EXPECT_TRUE(cache_lookup(path, "key5", &g));
  EXPECT_TRUE(cache_lookup(path, "key" + std::to_string(kCacheEntries + 4), &g));
}

TEST(StatsCache, DamagedLinesAreMissesAndGoAway) {
  const std::string path = temp_file("damaged-cache",
                                     "k1\t0.1 0.2\n"                              // too few values
                                     "k2\tnan 1 1 1 1 1 1 1 100 0\n"              // not a Lambda
                                     "k3\t0.1 0.001 1 -2 0.01 0.001 100 300 110 0.01 x\n"  // trailing text
                                     "k4\t0.1 -0.001 1 -2 0.01 0.001 100 300 110 0.01\n"   // negative K
                                     "k7\t0.1 0.001 1 -2 0.01 0.001 100 300 110 -0.01\n"   // negative drift
                                     "k8\t0.1 0.001 1 -2 0.01 0.001 100 300\n"    // an older entry
                                     "garbage without a tab\n"
                                     "k5\t0.1 0.001 1 -2 0.01 0.001 100 300 110 0.01\n");
  gapped_stats g{};
  for (const char* k : {"k1", "k2", "k3", "k4", "k7", "k8"}) EXPECT_FALSE(cache_lookup(path, k, &g)) << k;
  ASSERT_TRUE(cache_lookup(path, "k5", &g));
  EXPECT_EQ(g.lambda, 0.1);
  ASSERT_EQ(cache_store(path, "k6", values(0.1)), 0);
  EXPECT_EQ(lines_of(path), 2);  // k5 and k6
}

TEST(StatsCache, UnwritablePlacesFailQuietly) {
  // A folder that is a file, and an empty path: errors come back, nothing ends the run.
  const std::string file = temp_file("not-a-folder", "x");
  EXPECT_NE(cache_store(file + "/drav/gapped-stats", "k", values(0.1)), 0);
  EXPECT_NE(cache_store("", "k", values(0.1)), 0);
  gapped_stats g{};
  EXPECT_FALSE(cache_lookup(file + "/drav/gapped-stats", "k", &g));
  EXPECT_FALSE(cache_lookup("", "k", &g));
}

}  // namespace
