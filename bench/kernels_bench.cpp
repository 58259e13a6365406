// Banded kernels in cells per second (layers x band width) on similar random pairs: the
// extensions over the default reach (lag 142) and bridges of a few hundred letters, with the
// run's kernel set (DRAV_DISABLE_CPU_FEATURES=avx2 or sse4.1 measures a lower one).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "align/kernel_set.h"
#include "align/kernels.h"
#include "core/cpu_features.h"
#include "core/feature.h"
#include "core/options.h"
#include "scoring/matrix.h"

namespace {

// Both texts come out exactly n letters long, so one offset and reach that fit in a also fit in b.
struct pair_texts {
  std::vector<std::uint8_t> a, b;
  // b copies a with about 10% substitutions and 2% one-letter indels.
  pair_texts(int n, unsigned seed) {
    // The standard fixes the output of std::mt19937 for a given seed, so a seed yields the same
    // pair on each run and timings can be compared between builds.
    std::mt19937 rng(seed);
    a.resize(n);
    for (auto& c : a) c = static_cast<std::uint8_t>(rng() % 4);
    // Insertions can fill b before a is used up, which ends this loop early. Deletions can leave b
    // short, and the loop after it then pads with random letters.
    for (int i = 0; i < n && static_cast<int>(b.size()) < n; ++i) {
      const unsigned r = rng() % 100;
      if (r < 1) continue;                                        // deletion
      if (r < 2) b.push_back(static_cast<std::uint8_t>(rng() % 4));  // insertion
      // r from 1 to 11 changes the letter, so the one that follows an insertion (r = 1) is a
      // changed one too. Adding 1 to 3 modulo 4 cannot give the same letter back: 2 becomes 3, 0
      // or 1.
      b.push_back(r < 12 ? static_cast<std::uint8_t>((a[i] + 1 + rng() % 3) % 4) : a[i]);
    }
    while (static_cast<int>(b.size()) < n) b.push_back(static_cast<std::uint8_t>(rng() % 4));
  }
};

// The default options' matrix and gap costs.
kernel_costs setup_costs(int delta) {
  // Both objects are function statics: the matrix is filled on the first call only, and its rows
  // outlive each kernel_costs built from them.
  static const run_options o;
  static const score_table matrix = [] {
    score_table t;
    int max = 0;
    options_matrix(o, &t, &max);
    return t;
  }();
  return kernel_costs{matrix.rows, o.gap_open, o.gap_ext, delta};
}

// One buffer serves the band benchmarks in turn, so its allocation is not repeated for each of
// them. They are registered without threads, and two running at once would share the same cells.
std::vector<std::int32_t>& work() {
  static std::vector<std::int32_t> w(kBuffer01Size);
  return w;
}

// The kernel set under test: DRAV_DISABLE_CPU_FEATURES picks a lower one.
const kernel_set& kernels() { return active_kernels(); }

void BM_band_extend_right(benchmark::State& state) {
  const int delta = static_cast<int>(state.range(0));
  const int reach = static_cast<int>(state.range(1));
  const kernel_costs c = setup_costs(delta);
  const pair_texts t(1 << 16, 11);
  const band_work w{work().data(), kBuffer01Size};
  int p = 0;
  for (auto _ : state) {
    // The kernel receives these by address, so they are set anew before each call and nothing is
    // carried over from the previous start position.
    int best = 0, e1 = p, e2 = p;
    kernels().band_extend_right(c, w, t.a.data(), p, reach, t.b.data(), p, reach, 1 << 20, &best,
                             &e1, &e2);
    benchmark::DoNotOptimize(best);
    // The step moves each call to other letters, and the modulus keeps the extension inside the
    // text: with reach 142, p is at most 65393 and p + reach at most 65535.
    p = (p + 997) % ((1 << 16) - reach);
  }
  // The count is nominal, the full band over the full reach, whatever the kernel visits. Args {6,
  // 142} counts 142 * 15 = 2130 cells per call.
  state.SetItemsProcessed(state.iterations() * reach * (2 * delta + 3));
  state.SetLabel("cells");
}
BENCHMARK(BM_band_extend_right)->Args({6, 142})->Args({16, 142})->Args({6, 1000});

void BM_band_extend_left(benchmark::State& state) {
  const int delta = static_cast<int>(state.range(0));
  const int reach = static_cast<int>(state.range(1));
  const kernel_costs c = setup_costs(delta);
  const pair_texts t(1 << 16, 12);
  const band_work w{work().data(), kBuffer01Size};
  // A left extension needs reach letters before its start, so p begins at reach instead of 0.
  int p = reach;
  for (auto _ : state) {
    int best = 0, b1 = p, b2 = p;
    kernels().band_extend_left(c, w, t.a.data(), p, reach, t.b.data(), p, reach, 1 << 20, &best,
                            &b1, &b2);
    benchmark::DoNotOptimize(best);
    // Adding reach after the modulus keeps p at or above it: with reach 142, p stays between 142
    // and 65393.
    p = reach + (p + 997) % ((1 << 16) - 2 * reach);
  }
  state.SetItemsProcessed(state.iterations() * reach * (2 * delta + 3));
  state.SetLabel("cells");
}
BENCHMARK(BM_band_extend_left)->Args({6, 142});

void BM_band_bridge(benchmark::State& state) {
  const int delta = static_cast<int>(state.range(0));
  const int L1 = static_cast<int>(state.range(1));
  const int L2 = static_cast<int>(state.range(2));
  const kernel_costs c = setup_costs(delta);
  const pair_texts t(1 << 16, 13);
  const band_work w{work().data(), kBuffer01Size};
  int p = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        kernels().band_bridge(c, w, t.a.data(), p, L1, t.b.data(), p, L2, 1 << 20));
    // The longer side sets the limit, since p is the start in both texts. For lengths 300 and 310,
    // p is at most 64915.
    p = (p + 997) % ((1 << 16) - 2 * (L1 > L2 ? L1 : L2));
  }
  // The band widens by the length difference, and the shorter length counts as the layers. Args
  // {6, 60, 62} give a width of 2 + 15 = 17 and 60 * 17 = 1020 cells.
  const int width = (L1 > L2 ? L1 - L2 : L2 - L1) + 2 * delta + 3;
  state.SetItemsProcessed(state.iterations() * (L1 < L2 ? L1 : L2) * width);
  state.SetLabel("cells");
}
BENCHMARK(BM_band_bridge)->Args({6, 60, 62})->Args({6, 100, 100})->Args({6, 300, 310})->Args({16, 300, 300});

// The greedy kernel for comparison, in pairs visited on the first pass.
void BM_hop_extend_right(benchmark::State& state) {
  const kernel_costs c = setup_costs(6);
  const pair_texts t(1 << 16, 14);
  int p = 0;
  for (auto _ : state) {
    int best = 0, e1 = p, e2 = p;
    kernels().hop_extend_right(c, t.a.data(), p, 142, t.b.data(), p, 142, 25, &best, &e1, &e2);
    benchmark::DoNotOptimize(best);
    p = (p + 997) % ((1 << 16) - 142);
  }
  // A fixed 136 pairs are counted per call, so the rate compares runs of this kernel but is not in
  // the cells of the band benchmarks.
  state.SetItemsProcessed(state.iterations() * (142 - 6));
  state.SetLabel("pairs");
}
BENCHMARK(BM_hop_extend_right);

}  // namespace

BENCHMARK_MAIN();
