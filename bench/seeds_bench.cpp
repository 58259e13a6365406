// Key computation, index building and the hit scan in keys per second, on random texts with the
// default seeds: unrelated texts (lookups and lone hits) and a 75%-identity copy (tuples).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "core/feature.h"
#include "seeds/hit_scan.h"
#include "seeds/key_index.h"
#include "seeds/tuple.h"
#include "sequence/alphabet.h"

namespace {

const char* const kSeeds[] = {"###-#@-##@##", "###--#-#--#-###"};
constexpr auto kUnmasked = masked_codes(false);

std::vector<std::uint8_t> random_codes(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& c : v) c = static_cast<std::uint8_t>(rng() % 4);
  return v;
}

// A letter picked for replacement draws from all four codes and keeps its value one time in four,
// so only about three quarters of rate shows up as differences.
std::vector<std::uint8_t> mutated(const std::vector<std::uint8_t>& a, double rate, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<std::uint8_t> b = a;
  for (auto& c : b)
    if (u(rng) < rate) c = static_cast<std::uint8_t>(rng() % 4);
  return b;
}

// The object is constructed in calloc storage, so it belongs to free and not to delete.
feature* bare_feature() {
  return new (std::calloc(1, sizeof(feature))) feature{};
}

// Keeps the first list as the anchor of the chain and frees those behind it with their tuples.
// Each next pointer is saved before its node is freed.
void free_lists(feature* f) {
  for (tuple_list* l = f->tuple_lists->next; l;) {
    for (tuple* t = l->head; t;) {
      tuple* n = t->next;
      std::free(t);
      t = n;
    }
    tuple_list* n = l->next;
    std::free(l);
    l = n;
  }
  f->tuple_lists->next = nullptr;
  // The last pointer may refer to a list just freed, so it goes back to the anchor together with
  // the cleared next.
  f->tuple_lists_last.store(f->tuple_lists);
}

void no_step(int, int, feature*, void*) {}
// Drops the collected lists instead of passing them on, so the benchmark does no later work on
// them.
void flush(const std::uint8_t*, int, const std::uint8_t*, int, feature* f, void*) { free_lists(f); }

void BM_PackedKeys(benchmark::State& state) {
  auto text = random_codes(1 << 20, 1);
  seed_key_plan plan;
  make_key_plan(kSeeds[1], 15, &plan);
  for (auto _ : state) {
    key_history h(kUnmasked.data());
    long sum = 0;
    // Loads 14 letters ahead, so that the first push in the loop below completes a window of 15,
    // the length of kSeeds[1]. The text then gives 1048576 - 14 = 1048562 keys.
    for (int q = 0; q < 14; ++q) push_letter(&h, text[q]);
    for (std::size_t b = 0; b + 15 <= text.size(); ++b) {
      push_letter(&h, text[b + 14]);
      sum += packed_key(plan, h);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (text.size() - 14));
}
BENCHMARK(BM_PackedKeys);

void BM_DirectKeys(benchmark::State& state) {
  auto text = random_codes(1 << 20, 1);
  seed_key_plan plan;
  make_key_plan(kSeeds[1], 15, &plan);
  for (auto _ : state) {
    long sum = 0;
    // Computes each key from the text at b with no rolling history. Text, seed and plan match
    // BM_PackedKeys, so the two rates compare directly.
    for (std::size_t b = 0; b + 15 <= text.size(); ++b) sum += direct_key(plan, kUnmasked.data(), text.data(), static_cast<int>(b));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (text.size() - 14));
}
BENCHMARK(BM_DirectKeys);

// Rebuilds in one record, as for the chunks of a multi-chunk first file.
void BM_KeyIndex(benchmark::State& state) {
  auto text = random_codes(static_cast<int>(state.range(0)), 2);
  feature* f = bare_feature();
  for (auto _ : state) {
    // The returned list belongs to the caller and is freed in each round, while the keys and
    // counters in f are passed again to the next build.
    int* list = build_key_list(text.data(), static_cast<int>(text.size()), 0, kSeeds[1], kUnmasked.data(), 0.001, &f->keys, &f->counters);
    benchmark::DoNotOptimize(list);
    std::free(list);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KeyIndex)->Arg(100000)->Arg(1000000)->Arg(5000000)->Unit(benchmark::kMillisecond);

// Both patterns over B against A (index building included); keys = windows of B x patterns.
void scan_bench(benchmark::State& state, double identity) {
  const int n = static_cast<int>(state.range(0));
  auto A = random_codes(n, 3);
  // The factor 4 / 3 makes up for replacements that hit the same letter: identity 0.75 gives a
  // rate of 1/3, of which three quarters, or 25%, really differ. Identity 0 selects an independent
  // text.
  auto B = identity > 0 ? mutated(A, (1 - identity) * 4 / 3, 4) : random_codes(n, 4);
  std::vector<int> shifts;
  // Integer division truncates toward zero, which gives the order 0, -1, 1, -2, 2 and so on up to
  // -6, 6: i = 4 gives -2 and i = 5 gives 2.
  for (int i = 1; i <= 13; ++i) shifts.push_back((i % 2 ? i : -i) / 2);
  int cells[kCodeCount][kCodeCount];
  int* rows[kCodeCount];
  for (int a = 0; a < kCodeCount; ++a) {
    // The rows point into the local cells array, so both must live as long as the setup that uses
    // them.
    rows[a] = cells[a];
    for (int b = 0; b < kCodeCount; ++b) cells[a][b] = a == b ? 5 : -4;
  }
  scan_setup s{2, kSeeds, 12, 135, 6, shifts.data(), 25, 2, 16, 0.001, rows, kUnmasked.data(), {no_step, flush, nullptr, no_step}};
  feature* f = bare_feature();
  int size = n, start = 0;
  for (auto _ : state) scan_chunks_with(s, A.data(), n, B.data(), n, 1, &size, &start, f);
  state.SetItemsProcessed(state.iterations() * 2LL * n);
  // One feature serves all iterations, so its counters are divided by the iteration count. The
  // factor 2.0 stands for the two patterns and also makes the product floating point.
  state.counters["hits/key"] = benchmark::Counter(static_cast<double>(f->counters.single_hit) / (2.0 * n * state.iterations()));
  state.counters["chains"] = static_cast<double>(f->counters.chains_built) / state.iterations();
}

void BM_ScanUnrelated(benchmark::State& state) { scan_bench(state, 0); }
BENCHMARK(BM_ScanUnrelated)->Arg(1000000)->Arg(5000000)->Unit(benchmark::kMillisecond);

void BM_ScanSimilar(benchmark::State& state) { scan_bench(state, 0.75); }
BENCHMARK(BM_ScanSimilar)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
