#include "driver/gapped_calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/params.h"  // transitional: score_matrix, g_derived
#include "core/messages.h"
#include "driver/chance_search.h"
#include "driver/stats_cache.h"
#include "scoring/matrix.h"
#include "scoring/setup.h"
#include "scoring/statistics.h"

namespace {

// The procedure's version: a change of the texts, their sizes or the fit below makes the
// entries of earlier versions misses.
constexpr int kVersion = 1;
// The search reports from the score whose ungapped E-value over the random texts is this:
// well below the tail that is fitted, so that the fitted alignments are all there.
constexpr double kSampleEvalue = 3000.0;
// The best ones fitted: enough for Lambda within about 6 %, few enough that the fit stays at
// the scores where E-values are read.
constexpr long kFitted = 300;
// K is taken at the threshold of E-value 10 of a comparison of this many letter pairs (two
// texts of 630 kbp, one strand): a run's threshold changes what it reports above it, so the law
// is set near where runs read it, with counts enough to be sure of it.
constexpr double kReferenceArea = 4e11;

void rounded_percent(const double freq[4], int pct[4]) {
  for (int b = 0; b < 4; ++b) pct[b] = static_cast<int>(std::lround(100.0 * freq[b]));
}

void from_percent(const int pct[4], double freq[4]) {
  const double total = pct[0] + pct[1] + pct[2] + pct[3];
  for (int b = 0; b < 4; ++b) freq[b] = total > 0 ? pct[b] / total : 0.25;
}

}  // namespace

std::string gapped_stats_key(const run_options& o, const derived_values& d, const double freq1[4],
                             const double freq2[4]) {
  int scores[16];
  base_scores(score_matrix, scores);
  int p1[4], p2[4];
  rounded_percent(freq1, p1);
  rounded_percent(freq2, p2);
  std::string key = "v" + std::to_string(kVersion) + " scores=";
  for (int k = 0; k < 16; ++k) key += (k ? "," : "") + std::to_string(scores[k]);
  char buf[256];
  std::snprintf(buf, sizeof buf, " max=%d gaps=%d,%d x=%d c=%d rho=%d delta=%d e=%.17g w=%.17g W=%d,%d t=%.17g",
                d.matrix_max, o.gap_open, o.gap_ext, o.xdrop, o.hit_criterion, d.rho, d.delta,
                o.entropy_min, o.window_coef, o.window_min, o.window_max, o.trim);
  key += buf;
  key += " seeds=";
  for (int i = 0; i < d.seeds.count; ++i) key += (i ? "," : "") + std::string(d.seeds.pattern[i]);
  std::snprintf(buf, sizeof buf, " acgt=%d,%d,%d,%d/%d,%d,%d,%d", p1[0], p1[1], p1[2], p1[3], p2[0], p2[1], p2[2],
                p2[3]);
  return key + buf;
}

gapped_origin calibrate_gapped_stats(const run_options& o, const derived_values& d, const search_index& index,
                                     search_shared& shared, thread_budget& threads) {
  const chance_run run{o, d, index.tri_pair_freq, shared};
  gapped_origin origin;
  const std::string key = gapped_stats_key(o, d, d.freq1, d.freq2);
  if (!o.no_cache) origin.cache_path = stats_cache_path();
  gapped_stats g{};
  if (cache_lookup(origin.cache_path, key, &g)) {
    origin.cached = true;
    use_gapped_stats(g, &g_derived);
    return origin;
  }

  // Everything below depends on the key alone: the composition is the rounded one.
  int p1[4], p2[4];
  rounded_percent(g_derived.freq1, p1);
  rounded_percent(g_derived.freq2, p2);
  double f1[4], f2[4];
  from_percent(p1, f1);
  from_percent(p2, f2);
  int scores[16];
  base_scores(score_matrix, scores);
  double pair_prob[16];
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) pair_prob[4 * a + b] = f1[a] * f2[b];
  const double lambda = computeLambda(pair_prob, scores);
  const double K = computeK(pair_prob, scores, lambda);

  // First the tail's slope, from a search with a low threshold; then K from a search with the
  // threshold of the reference run that this slope and K give.
  chance_sim sim;
  const double m = sim.first_length, n = static_cast<double>(sim.second_length);
  const sample_space space{m, n, static_cast<double>(sim.records)};
  const int low = std::max(1, score_threshold(K, lambda, m, n * sim.records, kSampleEvalue));
  std::vector<chance_alignment> sample;
  search_chance_alignments(run, f1, f2, sim, low, threads, &sample);
  int width = 1;
  for (int s : scores) width = std::max(width, s);
  if (!fit_gapped_stats(sample, kFitted, width, space, &g))
    print_error("gapped statistics cannot be estimated: the search finds too few chance alignments "
                "between random texts with these seeds and scores; run without -g, or give them "
                "with -L");
  const int reference = std::max(low, score_threshold(g.K, g.lambda, kReferenceArea, 1.0, 10.0));
  sample.clear();
  sim.seed += 1;
  search_chance_alignments(run, f1, f2, sim, reference + 1, threads, &sample);
  anchor_K(sample, reference, space, &g);  // too few there: the fitted K stays
  if (!origin.cache_path.empty()) origin.store_error = cache_store(origin.cache_path, key, g);
  use_gapped_stats(g, &g_derived);
  return origin;
}
