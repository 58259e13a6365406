/*
 * Estimates Lambda and K from a sample of chance alignments and turns them into scores, exponents
 * and corrected lengths. fit_gapped_stats comes first and leaves threshold and drift unset;
 * anchor_K then replaces K using the fitted Lambda, and threshold_drift compares that K with one
 * counted at a lower threshold. threshold_K combines these results with corrected_lengths, while
 * tail_exponent and tail_score are inverses that need only plain numbers.
 */
#include "scoring/gapped_stats.h"

#include <algorithm>
#include <cmath>

bool fit_gapped_stats(std::vector<chance_alignment> sample, long fitted, int width,
                      const sample_space& space, gapped_stats* out) {
  if (width < 1 || fitted < 1 || static_cast<long>(sample.size()) < kMinFitted) return false;
  // Best first, ties by length: the sums below then run in one order whatever the sample's.
  std::sort(sample.begin(), sample.end(), [](const chance_alignment& a, const chance_alignment& b) {
    return a.score != b.score ? a.score > b.score : a.length > b.length;
  });
  // Ties at the cutoff are all kept, so count can exceed fitted: scores 50, 48, 45, 45, 44 with
  // fitted 3 give cutoff 45 and count 4.
  const int cutoff = sample[std::min<std::size_t>(fitted, sample.size()) - 1].score;
  long count = 0;
  while (count < static_cast<long>(sample.size()) && sample[count].score >= cutoff) ++count;
  if (count < kMinFitted) return false;

  // Above the cutoff the binned excess is geometric: its mean gives the ratio exp(-Lambda width).
  long bins = 0;
  double len_sum = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
  for (long i = 0; i < count; ++i) {
    const double s = sample[i].score, len = sample[i].length;
    bins += (sample[i].score - cutoff) / width;
    len_sum += len;
    sx += s;
    sy += len;
    sxx += s * s;
    sxy += s * len;
  }
  const double mean_steps = static_cast<double>(bins) / count;
  // If every kept score falls in the first bin, the mean is 0 and Lambda would be infinite.
  if (mean_steps <= 0.0) return false;
  // A geometric mean q / (1 - q) gives q = mean / (mean + 1): mean 4 with width 5 gives q = 0.8
  // and Lambda = ln(1.25) / 5, about 0.045.
  const double lambda = std::log1p(1.0 / mean_steps) / width;
  const double q = std::exp(-lambda * width);
  const double se_mean = std::sqrt(q / ((1.0 - q) * (1.0 - q)) / count);
  // Carries the error of the mean over to Lambda through the derivative of the line that computes
  // lambda.
  const double se_lambda = se_mean / (width * mean_steps * (mean_steps + 1.0));

  const double mean_len = len_sum / count;
  const double area = space.pairs * std::max(1.0, space.m - mean_len) * std::max(1.0, space.n - mean_len);
  const double K = count * std::exp(lambda * cutoff) / area;
  const double se_K = K * std::sqrt(1.0 / count + (cutoff * se_lambda) * (cutoff * se_lambda));

  const double var_x = sxx / count - (sx / count) * (sx / count);
  double slope = 0.0, base = mean_len;
  if (var_x > 0.0) {
    slope = (sxy / count - (sx / count) * (sy / count)) / var_x;
    base = sy / count - slope * (sx / count);
  }

  out->lambda = lambda;
  out->K = K;
  // A slope that is not positive is replaced by a constant length, the sample mean.
  out->len_slope = std::max(0.0, slope);
  out->len_base = slope > 0.0 ? base : mean_len;
  out->se_lambda = se_lambda;
  out->se_K = se_K;
  out->cutoff = cutoff;
  out->alignments = count;
  return true;
}

bool anchor_K(const std::vector<chance_alignment>& sample, int threshold, const sample_space& space,
              gapped_stats* g) {
  long n = 0;
  double len_sum = 0.0;
  for (const chance_alignment& a : sample) {
    if (a.score <= threshold) continue;
    ++n;
    len_sum += a.length;
  }
  if (n < kMinAnchored) return false;
  const double mean_len = len_sum / n;
  const double area = space.pairs * std::max(1.0, space.m - mean_len) * std::max(1.0, space.n - mean_len);
  // Only scores above threshold were counted, so the tail starts at threshold + 1.
  g->K = n * std::exp(g->lambda * (threshold + 1)) / area;
  g->se_K = g->K / std::sqrt(static_cast<double>(n));
  g->threshold = threshold;
  return true;
}

bool threshold_drift(const std::vector<chance_alignment>& low_sample, int low_threshold,
                     const sample_space& space, gapped_stats* g) {
  g->drift = 0.0;
  if (g->threshold <= low_threshold) return false;
  // The copy keeps the fitted Lambda and lets anchor_K overwrite K without touching the one in g.
  gapped_stats low = *g;
  if (!anchor_K(low_sample, low_threshold, space, &low)) return false;
  g->drift = std::max(0.0, std::log(low.K / g->K) / (g->threshold - low_threshold));
  return true;
}

double threshold_K(const gapped_stats& g, double m, double n, double evalue) {
  double K = g.K;
  for (int it = 0; it < 20; ++it) {
    double me = m, ne = n;
    corrected_lengths(K, g.lambda, g.len_slope, g.len_base, m, n, &me, &ne);
    // K depends on T, so its drift term is moved to the left side, which gives the divisor lambda
    // + drift; only the lengths still need iterating.
    const double T = (std::log(g.K * me * ne / evalue) + g.drift * g.threshold) / (g.lambda + g.drift);
    K = g.K * std::exp(-g.drift * (T - g.threshold));
  }
  return K;
}

double tail_exponent(double lambda, double drift, double start, double S) {
  return lambda * S + (S > start ? drift * (S - start) : 0.0);
}

double tail_score(double lambda, double drift, double start, double x) {
  // With lambda 0.1, drift 0.05 and start 40, score 60 has exponent 6 + 1 = 7, and back: 40 + (7 -
  // 4) / 0.15 = 60.
  return x <= lambda * start ? x / lambda : start + (x - lambda * start) / (lambda + drift);
}

void corrected_lengths(double K, double lambda, double len_slope, double len_base, double m,
                       double n, double* m_eff, double* n_eff) {
  *m_eff = m;
  *n_eff = n;
  if (len_slope <= 0.0 && len_base <= 0.0) return;
  double l = 0.0;
  for (int it = 0; it < 20; ++it) {
    const double me = std::max(1.0, m - l), ne = std::max(1.0, n - l);
    const double s = std::log(K * me * ne) / lambda;
    l = std::max(0.0, len_slope * std::max(0.0, s) + len_base);
  }
  *m_eff = std::max(1.0, m - l);
  *n_eff = std::max(1.0, n - l);
}
