// -g: Lambda, K and the length correction of the alignments that this run's search reports
// between unrelated texts of its dinucleotide frequencies, so that E-values count what drav
// reports. They depend only on the scores, gap costs, X-drop, seeds, hit rule, filters and the
// chances of each letter after each letter rounded to 1 %: fitted to a search of random texts
// of that law (a fixed
// seed, so the same numbers every time) and kept in a small cache file for the next run.
#pragma once

#include <string>

#include "scoring/gapped_stats.h"

// Where the values came from, for the report.
struct gapped_origin {
  bool cached = false;     // read from the cache
  std::string cache_path;  // "" with the cache off or without a place for it
  int store_error = 0;     // errno of a cache that could not be written (0: written or not tried)
};

// The law of a text's random stand-ins in whole percents: of letter y after letter x at 4x + y.
struct rounded_law {
  int pct[16];
};

// The cache key of the run's parameters and the laws of its two texts.
std::string gapped_stats_key(const rounded_law& law1, const rounded_law& law2);

// After prepare_scoring, on the run's thread budget: sets the run's statistics (gv_lambda,
// gv_K, the length correction) from the cache or a fit. A search that finds too few chance
// alignments to fit ends the run with an error.
gapped_origin calibrate_gapped_stats();
