// Full-matrix versions of the banded programmes, for checking the kernels: no band, no floor,
// no self rule. Cell (u, v) consumes u letters of a and v letters of b from the start; MT ends
// with the pair (a[u-1], b[v-1]), IN in a gap (one gap state reached from either neighbour).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "align/kernels.h"

struct reference_dp {
  int n1, n2;
  std::vector<std::int64_t> mt, in;  // (n1 + 1) x (n2 + 1)

  std::int64_t MT(int u, int v) const { return mt[u * (n2 + 1) + v]; }
  std::int64_t IN(int u, int v) const { return in[u * (n2 + 1) + v]; }

  // Scores a[i] against b[j] as M[a[i]][b[j]].
  reference_dp(const int* const* M, const std::vector<std::uint8_t>& a,
               const std::vector<std::uint8_t>& b, int open, int ext)
      : n1(static_cast<int>(a.size())), n2(static_cast<int>(b.size())) {
    const std::int64_t neg = kMinusInfinity;
    mt.assign((n1 + 1) * (n2 + 1), neg);
    in.assign((n1 + 1) * (n2 + 1), neg);
    for (int u = 0; u <= n1; ++u)
      for (int v = 0; v <= n2; ++v) {
        std::int64_t& m = mt[u * (n2 + 1) + v];
        std::int64_t& g = in[u * (n2 + 1) + v];
        if (u == 0 && v == 0) {
          m = 0;
          continue;
        }
        if (u > 0 && v > 0) m = M[a[u - 1]][b[v - 1]] + std::max(MT(u - 1, v - 1), IN(u - 1, v - 1));
        if (u > 0) g = std::max({g, open + MT(u - 1, v), ext + IN(u - 1, v)});
        if (v > 0) g = std::max({g, open + MT(u, v - 1), ext + IN(u, v - 1)});
      }
  }

  // Best MT over the cells with u, v >= 1, or 0 when none is positive.
  std::int64_t best_extension() const {
    std::int64_t best = 0;
    for (int u = 1; u <= n1; ++u)
      for (int v = 1; v <= n2; ++v) best = std::max(best, MT(u, v));
    return best;
  }

  std::int64_t global() const { return std::max(MT(n1, n2), IN(n1, n2)); }
};
