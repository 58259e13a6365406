#include "scoring/gapped_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

constexpr std::int32_t kMinusInf = -1056964608;

// The fitted tail starts where an ungapped alignment would be worth this many nats: low enough
// to keep thousands of islands, high enough that the short ones, whose peaks follow no
// exponential law yet, stay out.
constexpr double kCutoffNats = 8.0;
constexpr long kMinIslands = 200;

struct island {
  std::int32_t peak;
  std::int32_t peak_i, peak_j;
  std::int32_t start_i, start_j;
};

std::uint64_t splitmix(std::uint64_t* s) {
  std::uint64_t z = (*s += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

void random_text(const double freq[4], int length, std::uint64_t* state, std::vector<int>* out) {
  double total = freq[0] + freq[1] + freq[2] + freq[3];
  double cum[3];
  double acc = 0.0;
  for (int b = 0; b < 3; ++b) cum[b] = (acc += freq[b] / total);
  out->resize(length);
  for (int i = 0; i < length; ++i) {
    const double u = static_cast<double>(splitmix(state) >> 11) * 0x1.0p-53;
    (*out)[i] = u < cum[0] ? 0 : u < cum[1] ? 1 : u < cum[2] ? 2 : 3;
  }
}

// One Smith-Waterman matrix of a against b with every cell traced to its anchor; appends the
// islands whose peak reaches cutoff. As in an X-drop extension, a path that falls more than
// xdrop below the best score of its island so far ends there.
void fill_islands(const std::vector<int>& a, const std::vector<int>& b, const int scores[16],
                  int open, int ext, int xdrop, int cutoff, std::vector<island>* kept) {
  const int n = static_cast<int>(b.size());
  std::vector<std::int32_t> up_h(n + 1, 0), up_id(n + 1, -1), e(n + 1, kMinusInf),
      e_id(n + 1, -1);
  std::vector<island> all;
  for (int i = 1; i <= static_cast<int>(a.size()); ++i) {
    const int* row = scores + 4 * a[i - 1];
    std::int32_t diag_h = 0, diag_id = -1;  // H and anchor of (i - 1, j - 1)
    std::int32_t left_h = 0, left_id = -1;  // of (i, j - 1)
    std::int32_t f = kMinusInf, f_id = -1;
    for (int j = 1; j <= n; ++j) {
      const std::int32_t h_up = up_h[j], id_up = up_id[j];
      // A gap along a (vertical) and along b (horizontal), opened from H or extended.
      std::int32_t eo = h_up + open, ee = e[j] + ext;
      if (eo >= ee) {
        e[j] = eo;
        e_id[j] = id_up;
      } else {
        e[j] = ee;
      }
      if (e_id[j] >= 0 && e[j] < all[e_id[j]].peak - xdrop) e[j] = kMinusInf;
      std::int32_t fo = left_h + open, fe = f + ext;
      if (fo >= fe) {
        f = fo;
        f_id = left_id;
      } else {
        f = fe;
      }
      if (f_id >= 0 && f < all[f_id].peak - xdrop) f = kMinusInf;
      const std::int32_t m = diag_h + row[b[j - 1]];
      std::int32_t h = 0, id = -1;
      if (m > 0 && m >= e[j] && m >= f) {
        h = m;
        if (diag_h > 0) {
          id = diag_id;
        } else {
          id = static_cast<std::int32_t>(all.size());
          all.push_back({m, i, j, i, j});
        }
      } else if (e[j] > 0 && e[j] >= f) {
        h = e[j];
        id = e_id[j];
      } else if (f > 0) {
        h = f;
        id = f_id;
      }
      if (id >= 0 && h < all[id].peak - xdrop) {
        h = 0;
        id = -1;
      }
      if (id >= 0 && h > all[id].peak) {
        all[id].peak = h;
        all[id].peak_i = i;
        all[id].peak_j = j;
      }
      diag_h = h_up;
      diag_id = id_up;
      up_h[j] = h;
      up_id[j] = id;
      left_h = h;
      left_id = id;
    }
  }
  for (const island& x : all)
    if (x.peak >= cutoff) kept->push_back(x);
}

}  // namespace

bool estimate_gapped_stats(const int scores[16], const double freq1[4], const double freq2[4],
                           int gap_open, int gap_ext, int xdrop, double ungapped_lambda,
                           const gapped_sim& sim, gapped_stats* out) {
  // Scores lie on the lattice of the gcd of every score and gap cost.
  int g = 0;
  for (int k = 0; k < 16; ++k) g = std::gcd(g, std::abs(scores[k]));
  g = std::gcd(g, std::abs(gap_open));
  g = std::gcd(g, std::abs(gap_ext));
  if (g == 0 || ungapped_lambda <= 0.0) return false;
  // A gap that costs nothing lets gapped scores grow linearly: no exponential tail.
  if (gap_ext >= 0) return false;

  // Peaks are binned by the best pair score: near a peak, scores move mostly by whole matches,
  // so a finer bin sees the parity of the match count and not the exponential tail.
  int width = g;
  for (int k = 0; k < 16; ++k) width = std::max(width, scores[k]);
  int cutoff = static_cast<int>(std::ceil(kCutoffNats / ungapped_lambda));
  cutoff = (cutoff + g - 1) / g * g;

  std::uint64_t state = sim.seed;
  std::vector<int> a, b;
  std::vector<island> kept;
  for (int k = 0; k < sim.count; ++k) {
    random_text(freq1, sim.length, &state, &a);
    random_text(freq2, sim.length, &state, &b);
    fill_islands(a, b, scores, gap_open, gap_ext, xdrop, cutoff, &kept);
  }
  const long count = static_cast<long>(kept.size());
  if (count < kMinIslands) return false;

  double len_sum = 0.0;
  double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
  for (const island& x : kept) {
    const double len = 0.5 * ((x.peak_i - x.start_i + 1) + (x.peak_j - x.start_j + 1));
    len_sum += len;
    sx += x.peak;
    sy += len;
    sxx += static_cast<double>(x.peak) * x.peak;
    sxy += static_cast<double>(x.peak) * len;
  }
  // Above the cutoff the binned excess is geometric: its mean gives the ratio exp(-Lambda width).
  long bins = 0;
  for (const island& x : kept) bins += (x.peak - cutoff) / width;
  const double mean_steps = static_cast<double>(bins) / count;
  if (mean_steps <= 0.0) return false;
  const double lambda = std::log1p(1.0 / mean_steps) / width;
  const double q = std::exp(-lambda * width);
  const double se_mean = std::sqrt(q / ((1.0 - q) * (1.0 - q)) / count);
  const double se_lambda = se_mean / (width * mean_steps * (mean_steps + 1.0));

  const double mean_len = len_sum / count;
  const double side = std::max(1.0, sim.length - mean_len);
  const double area = static_cast<double>(sim.count) * side * side;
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
  out->len_slope = std::max(0.0, slope);
  out->len_base = slope > 0.0 ? base : mean_len;
  out->se_lambda = se_lambda;
  out->se_K = se_K;
  out->cutoff = cutoff;
  out->islands = count;
  return true;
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
