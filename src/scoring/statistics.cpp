#include "scoring/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/messages.h"

namespace {

constexpr double kLn2 = 0.6931471805599453;
constexpr int kKSteps = 19;
constexpr long long kKSlotLimit = 4194305;

const char kLambdaError[] =
    "Lambda value cannot be computed : a common reason is a strong AT/GC sequence bias, so please "
    "fix it with the \\'-L\\' option, or change the scoring system with the \\'-C\\' parameter";

// sum over the pairs of p(ab) exp(x s(ab))
double moment(const double pair_prob[16], const int scores[16], double x) {
  double f = 0.0;
  for (int ab = 0; ab < 16; ++ab) f += pair_prob[ab] * std::exp(x * scores[ab]);
  return f;
}

}  // namespace

void base_frequencies(std::int64_t counts[8], double base_freq[8]) {
  for (int file = 0; file < 2; ++file) {
    std::int64_t* c = counts + 4 * file;
    std::int64_t total = c[0] + c[1] + c[2] + c[3];
    if (total == 0) {
      c[0] = c[1] = c[2] = c[3] = 1;
      total = 4;
    }
    for (int b = 0; b < 4; ++b) base_freq[4 * file + b] = static_cast<double>(c[b]) / total;
  }
}

void pair_probabilities(const double base_freq[8], double pair_prob[16]) {
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) pair_prob[4 * a + b] = base_freq[a] * base_freq[4 + b];
}

void base_scores(int const* const* matrix, int scores[16]) {
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b) scores[4 * a + b] = matrix[a][b];
}

double computeLambda(const double pair_prob[16], const int scores[16]) {
  double expected = 0.0;
  bool can_gain = false;  // without a reachable positive score there is no positive root
  for (int ab = 0; ab < 16; ++ab) {
    expected += pair_prob[ab] * scores[ab];
    if (pair_prob[ab] > 0.0 && scores[ab] > 0) can_gain = true;
  }
  if (expected >= 0.0 || !can_gain) print_error("%s", kLambdaError);

  double lo, hi;
  if (moment(pair_prob, scores, 1.0) >= 1.0) {
    lo = 0.0;
    hi = 1.0;
  } else {
    lo = 1.0;
    hi = 2.0;
    while (moment(pair_prob, scores, hi) < 1.0) {
      lo = hi;
      hi = 2.0 * hi;
    }
  }
  double mid;
  do {
    mid = (lo + hi) * 0.5;
    if (moment(pair_prob, scores, mid) > 1.0)
      hi = mid;
    else
      lo = mid;
  } while (hi - lo > 1e-9);
  return mid;
}

double computeK(const double pair_prob[16], const int scores[16], double lambda) {
  int low = 0, high = 0;
  for (int ab = 0; ab < 16; ++ab) {
    low = std::min(low, scores[ab]);
    high = std::max(high, scores[ab]);
  }
  const long long size = 20LL * (static_cast<long long>(high) - low) + 21;
  if (size >= kKSlotLimit)
    print_error("compute K is not possible, because the scores given (-C parameter) are too large");

  double* pr = static_cast<double*>(xcalloc(size, sizeof(double), "pr", "computeK"));
  double* pr_new = static_cast<double*>(xcalloc(size, sizeof(double), "pr_new", "computeK"));
  const int c = 20 * -low;  // index of the sum 0
  // The largest weight exp((k - c) Lambda), k below c, is the one at index 0.
  if (c > 0 && std::exp(-c * lambda) > 1e17) print_error("compute K,  exponent is too large");

  // Only the slots a sum can reach after i steps, [c + i low, c + i high], are ever non-zero:
  // the loops visit just those, which leaves every total unchanged.
  double* cur = pr;
  double* nxt = pr_new;
  int cur_lo = c, cur_hi = c;
  int nxt_lo = c, nxt_hi = c - 1;  // nothing written yet
  cur[c] = 1.0;
  double sigma = 0.0;
  for (int i = 1; i <= kKSteps; ++i) {
    for (int k = nxt_lo; k <= nxt_hi; ++k) nxt[k] = 0.0;
    for (int j = cur_lo; j <= cur_hi; ++j) {
      const double pj = cur[j];
      if (pj == 0.0) continue;
      for (int ab = 0; ab < 16; ++ab) nxt[j + scores[ab]] += pj * pair_prob[ab];
    }
    nxt_lo = cur_lo + low;
    nxt_hi = cur_hi + high;
    double neg = 0.0, pos = 0.0;
    for (int k = nxt_lo; k <= nxt_hi; ++k) {
      const double pk = nxt[k];
      if (pk == 0.0) continue;
      if (k < c)
        neg += std::exp((k - c) * lambda) * pk;
      else
        pos += pk;
    }
    sigma += (neg + pos) / i;
    std::swap(cur, nxt);
    std::swap(cur_lo, nxt_lo);
    std::swap(cur_hi, nxt_hi);
  }
  std::free(pr);
  std::free(pr_new);

  double H = 0.0;
  for (int ab = 0; ab < 16; ++ab)
    H += pair_prob[ab] * scores[ab] * std::exp(lambda * scores[ab]);
  return std::exp(-2.0 * sigma) / (H * lambda) * lambda / (1.0 - std::exp(-lambda));
}

double evalue(double K, double lambda, double m, double n, int S) {
  return n * (m * K) * std::exp(-(S * lambda));
}

double bitscore(double K, double lambda, int S) { return (S * lambda - std::log(K)) / kLn2; }

int score_threshold(double K, double lambda, double m, double n, double E) {
  const double inv = 1.0 / lambda;
  const double t = (std::log(n * (m * K)) - std::log(E)) * inv;
  // Extreme -L/-E values put the threshold beyond any reachable score; clamp it well inside the
  // 32-bit range (so that no later arithmetic on it can overflow) instead of an undefined cast.
  constexpr double kLimit = 1073741823.0;
  const double f = std::floor(t);
  if (!(f > -kLimit)) return -static_cast<int>(kLimit);
  if (f > kLimit) return static_cast<int>(kLimit);
  return static_cast<int>(f);
}
