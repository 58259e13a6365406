// -g: Lambda, K and the length correction of the alignments that this run's search reports
// between unrelated texts of its dinucleotide frequencies, so that E-values count what drav
// reports. They depend only on the scores, gap costs, X-drop, seeds, hit rule, filters and the
// chances of each letter after each letter rounded to 1 %: fitted to a search of random texts
// of that law (a fixed
// seed, so the same numbers every time) and kept in a small cache file for the next run.
#pragma once

#include <string>

#include "core/derived_values.h"
#include "core/options.h"
#include "core/search_index.h"
#include "core/threads.h"
#include "scoring/gapped_stats.h"

struct search_shared;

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
std::string gapped_stats_key(const run_options& o, const derived_values& d, const rounded_law& law1,
                             const rounded_law& law2);

// What the calibration settles: the statistics of this run (K at its own threshold), which
// use_gapped_stats puts in force, and where they came from.
struct gapped_calibration {
  gapped_stats stats{};
  // Far above the run's threshold ln E falls by tail_drift more per score unit, from tail_start.
  double tail_drift = 0.0;
  double tail_start = 0.0;
  gapped_origin origin;
};

// After derive_scoring, on the run's thread budget: the run's statistics from the cache or a
// fit of a search that reads the index's trinucleotide pair table and shares the run's search
// state. A search that finds too few chance alignments to fit ends the run with an error.
gapped_calibration calibrate_gapped_stats(const run_options& o, const derived_values& d, const search_index& index,
                                          search_shared& shared, thread_budget& threads);
