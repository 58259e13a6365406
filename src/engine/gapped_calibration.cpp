#include "engine/gapped_calibration.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "engine/chance_search.h"
#include "engine/stats_cache.h"
#include "scoring/matrix.h"
#include "scoring/setup.h"
#include "scoring/statistics.h"
#include "sequence/store.h"

namespace {

// The procedure's version: a change of the texts, their sizes or the fit below makes the
// entries of earlier versions misses.
constexpr int kVersion = 2;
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

// The rounded law of a text's random stand-ins: the dinucleotides of both strands of the
// store (each trinucleotide counts its first two letters and its last two), a row of the base
// frequencies for a letter never followed; with -Z the composition given is all there is of
// the whole input, so its rows are all the base frequencies.
rounded_law store_law(const run_options& o, const sequence_store* st, const double freq[4]) {
  rounded_law law{};
  int base[4];
  rounded_percent(freq, base);
  std::int64_t di[16] = {};
  if (!o.composition_given)
    for (int t = 0; t < 64; ++t) {
      di[t >> 2] += st->trinucleotide_count[t];
      di[t & 15] += st->trinucleotide_count[t];
    }
  for (int x = 0; x < 4; ++x) {
    const std::int64_t* row = di + 4 * x;
    const double total = static_cast<double>(row[0] + row[1] + row[2] + row[3]);
    for (int y = 0; y < 4; ++y)
      law.pct[4 * x + y] = total > 0 ? static_cast<int>(std::lround(100.0 * row[y] / total)) : base[y];
  }
  return law;
}

text_law from_percent(const rounded_law& r) {
  text_law law{};
  for (int x = 0; x < 4; ++x) {
    const int* row = r.pct + 4 * x;
    const double total = row[0] + row[1] + row[2] + row[3];
    for (int y = 0; y < 4; ++y) law.next[4 * x + y] = total > 0 ? row[y] / total : 0.25;
  }
  return law;
}

// The letter frequencies of a long text of the law (its chain's stationary frequencies).
void stationary(const text_law& law, double freq[4]) {
  double p[4] = {0.25, 0.25, 0.25, 0.25};
  for (int it = 0; it < 500; ++it) {
    double q[4] = {};
    for (int x = 0; x < 4; ++x)
      for (int y = 0; y < 4; ++y) q[y] += p[x] * law.next[4 * x + y];
    std::copy(q, q + 4, p);
  }
  std::copy(p, p + 4, freq);
}

// The statistics of this run: K is that of its scan's threshold (E-value max(-E, 10) over its
// search space), and beyond the reach of that threshold E-values fall faster by the drift (not
// below the reach of the fit's own threshold: lower ones were not searched).
void run_K(const run_options& o, const search_index& index, const gapped_stats& g, gapped_calibration* fit) {
  gapped_stats run = g;
  const double m = static_cast<double>(search_space1(o, index.first->size));
  const double n = static_cast<double>(search_space2(o, index.second->size));
  const double evalue = std::max(o.evalue, 10.0);
  run.K = threshold_K(g, m, n, evalue);
  run.se_K = g.se_K * run.K / g.K;
  double me = m, ne = n;
  corrected_lengths(run.K, g.lambda, g.len_slope, g.len_base, m, n, &me, &ne);
  fit->stats = run;
  fit->tail_drift = g.drift;
  fit->tail_start =
      std::max(std::log(run.K * me * ne / evalue) / g.lambda, static_cast<double>(g.threshold)) + kThinnedReach;
}

}  // namespace

std::string gapped_stats_key(const run_options& o, const derived_values& d, const rounded_law& law1,
                             const rounded_law& law2) {
  int scores[16];
  base_scores(d.matrix.rows, scores);
  std::string key = "v" + std::to_string(kVersion) + " scores=";
  for (int k = 0; k < 16; ++k) key += (k ? "," : "") + std::to_string(scores[k]);
  char buf[256];
  std::snprintf(buf, sizeof buf, " max=%d gaps=%d,%d x=%d c=%d rho=%d delta=%d e=%.17g w=%.17g W=%d,%d t=%.17g",
                d.matrix_max, o.gap_open, o.gap_ext, o.xdrop, o.hit_criterion, d.rho, d.delta,
                o.entropy_min, o.window_coef, o.window_min, o.window_max, o.trim);
  key += buf;
  key += " seeds=";
  for (int i = 0; i < d.seeds.count; ++i) key += (i ? "," : "") + std::string(d.seeds.pattern[i]);
  key += " next=";
  for (int k = 0; k < 16; ++k) key += (k ? "," : "") + std::to_string(law1.pct[k]);
  key += "/";
  for (int k = 0; k < 16; ++k) key += (k ? "," : "") + std::to_string(law2.pct[k]);
  return key;
}

gapped_calibration calibrate_gapped_stats(const run_options& o, const derived_values& d, const search_index& index,
                                          search_shared& shared, thread_budget& threads) {
  const chance_run run{o, d, index.tri_pair_freq, shared};
  gapped_calibration fit;
  gapped_origin& origin = fit.origin;
  const rounded_law r1 = store_law(o, index.first.get(), d.freq1), r2 = store_law(o, index.second.get(), d.freq2);
  const std::string key = gapped_stats_key(o, d, r1, r2);
  if (!o.no_cache) origin.cache_path = stats_cache_path();
  gapped_stats g{};
  if (cache_lookup(origin.cache_path, key, &g)) {
    origin.cached = true;
    run_K(o, index, g, &fit);
    return fit;
  }

  // Everything below depends on the key alone: the laws are the rounded ones.
  const text_law law1 = from_percent(r1), law2 = from_percent(r2);
  double f1[4], f2[4];
  stationary(law1, f1);
  stationary(law2, f2);
  int scores[16];
  base_scores(d.matrix.rows, scores);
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
  search_chance_alignments(run, law1, law2, sim, low, threads, &sample);
  int width = 1;
  for (int s : scores) width = std::max(width, s);
  if (!fit_gapped_stats(sample, kFitted, width, space, &g))
    print_error("gapped statistics cannot be estimated: the search finds too few chance alignments "
                "between random texts with these seeds and scores; run without -g, or give them "
                "with -L");
  const int reference = std::max(low, score_threshold(g.K, g.lambda, kReferenceArea, 1.0, 10.0));
  // The low search is a search with its own threshold too: with the anchor it gives the drift.
  const std::vector<chance_alignment> low_sample = std::move(sample);
  sample.clear();
  sim.seed += 1;
  search_chance_alignments(run, law1, law2, sim, reference + 1, threads, &sample);
  g.threshold = low - 1;  // too few above the reference: the fitted K stays, without a drift
  if (anchor_K(sample, reference, space, &g)) threshold_drift(low_sample, low - 1, space, &g);
  if (!origin.cache_path.empty()) origin.store_error = cache_store(origin.cache_path, key, g);
  run_K(o, index, g, &fit);
  return fit;
}
