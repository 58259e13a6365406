/*
 * Computes the distance and diagonal limits for pairing seed hits. waiting_time_distrib_2 sums the
 * probabilities of the first full run until they reach 1 - alpha. random_walk_delta widens a
 * window around the centre of the distribution built by randomwalk_probability_of_pos3, and
 * delta_shifts turns such a width into a probe order. The functions share no state, and the work
 * buffers are freed before return.
 */
#include "scoring/hit_distance.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "core/messages.h"

namespace {

// out = first `limit` coefficients of a * b (supports sa and sb); returns the support of out.
int convolve(const double* a, int sa, const double* b, int sb, double* out, int limit) {
  // Dropping coefficients from limit on leaves the lower ones exact. out is cleared first, so it
  // must not be a or b.
  const int so = std::min(sa + sb - 1, limit);
  std::fill(out, out + so, 0.0);
  for (int i = 0; i < sa && i < so; ++i) {
    const double ai = a[i];
    if (ai == 0.0) continue;
    const int jmax = std::min(sb, so - i);
    for (int j = 0; j < jmax; ++j) out[i + j] += ai * b[j];
  }
  return so;
}

}  // namespace

int waiting_time_distrib_2(double p, int k, double alpha) {
  double c = 1.0;
  double base = p;
  // Raises p to the power k by squaring: k = 5 multiplies p by p^4.
  for (int e = k; e > 0; e >>= 1) {
    if (e & 1) c *= base;
    base *= base;
  }

  double* last_k_prob = static_cast<double*>(
      xmalloc(static_cast<std::size_t>(k + 1) * sizeof(double), "last_k_prob", "waiting_time_distrib_2"));
  const double target = 1.0 - alpha;
  double sum = 0.0, before = 0.0;
  int i = 0;
  while (sum < target) {
    if (i >= kRhoMax) {
      std::free(last_k_prob);
      print_error("the hit distance rho would exceed %d letters : please lower the mutation rate "
                  "with the -m option, or use seeds with fewer '#' with the -p option",
                  kRhoMax);
    }
    const int slot = i % (k + 1);
    if (i < k) {
      last_k_prob[slot] = 0.0;
    } else if (i == k) {
      last_k_prob[slot] = c;
      sum += c;
    } else {
      // The slot about to be overwritten holds the term of position i - k - 1. A first run ending
      // at i needs no run completed by then, a mismatch, then k matches. With p = 0.5 and k = 2,
      // position 5 gives (1 - 0.25) x 0.5 x 0.25 = 0.09375.
      before += last_k_prob[slot];
      const double term = (1.0 - before) * (1.0 - p) * c;
      last_k_prob[slot] = term;
      sum += term;
    }
    ++i;
  }
  std::free(last_k_prob);
  return i;
}

double* randomwalk_probability_of_pos3(double x, int n) {
  const int len = 2 * std::max(n, 0) + 1;
  const std::size_t bytes = static_cast<std::size_t>(len) * sizeof(double);
  double* u = static_cast<double*>(xmalloc(bytes, "u", "randomwalk_probability_of_pos3"));
  double* f = static_cast<double*>(xmalloc(bytes, "f", "randomwalk_probability_of_pos3"));
  double* t = static_cast<double*>(xmalloc(bytes, "t", "randomwalk_probability_of_pos3"));

  const double step[3] = {x / 2, 1.0 - x, x / 2};
  int su = std::min(3, len);
  std::copy(step, step + su, u);
  f[0] = 1.0;
  int sf = 1;
  int e = n;
  // Binary powering: for n = 5, f takes u, u is squared twice, and the step after the loop
  // multiplies by u^4. With n = 0, f stays the single entry 1.
  while (e > 1) {
    if (e & 1) {
      sf = convolve(f, sf, u, su, t, len);
      std::swap(f, t);
    }
    su = convolve(u, su, u, su, t, len);
    std::swap(u, t);
    e >>= 1;
  }
  if (e == 1) {
    sf = convolve(f, sf, u, su, t, len);
    std::swap(f, t);
  }
  std::fill(f + sf, f + len, 0.0);
  std::free(u);
  std::free(t);
  return f;
}

int random_walk_delta(double x, int rho, double alpha) {
  double* f = randomwalk_probability_of_pos3(x, rho);
  const double target = 1.0 - alpha;
  double covered = f[std::max(rho, 0)];
  int delta = 0;
  if (covered < target && rho > 0) {
    int m = 1;
    for (;; ++m) {
      covered += f[rho - m] + f[rho + m];
      // Stopping at rho keeps the indexes inside the 2 rho + 1 entries even if rounding holds the
      // sum below target. For x = 0.2, rho = 2, alpha = 0.05 the sum goes 0.66, 0.98, so delta is
      // 1.
      if (covered >= target || m == rho) break;
    }
    delta = m;
  }
  std::free(f);
  return delta;
}

std::vector<int> delta_shifts(int delta) {
  std::vector<int> shifts(static_cast<std::size_t>(2 * delta + 2));
  for (int i = 1; i <= 2 * delta + 1; ++i) {
    const int s = (i & 1) ? 1 : -1;
    // Division truncates toward zero, so i = 1, 2, 3, 4, 5 give 0, -1, 1, -2, 2.
    shifts[i - 1] = (i * s) / 2;
  }
  shifts[2 * delta + 1] = 0;
  return shifts;
}
