// A strand's work record built by hand for the assembly and scheduling tests, with the run
// parameters of a default run (rho 135, delta 6, lag 142), and texts made of one planted
// similar region between runs of N (N scores as a mismatch against everything, N included,
// so extensions stop exactly at the region's borders).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <random>
#include <vector>

#include "align/assemble.h"
#include "align/ma.h"
#include "core/feature.h"
#include "core/threads.h"
#include "core/derived_values.h"
#include "core/options.h"
#include "support/test_stores.h"
#include "scoring/matrix.h"
#include "seeds/search_context.h"
#include "seeds/seed_patterns.h"
#include "seeds/tuple.h"

constexpr std::uint8_t kCodeN = 6;

struct strand_fixture {
  thread_budget threads{4};  // the default of -P, for the assembly threads
  run_options options;       // a default run's, which a test may change before run()
  derived_values derived;
  feature* f;
  std::vector<std::int32_t> buffer;
  int tu_count[32] = {};

  strand_fixture() : f(new feature{}), buffer(kBuffer01Size) {
    derived.rho = 135;
    derived.delta = 6;
    derived.lag = derived.delta + derived.rho + 1;
    f->buffer01 = buffer.data();
    f->buffer01_size = kBuffer01Size;
    f->TUcount = tu_count;
    f->min_score_display = 50;
    f->threads = &threads;
  }
  ~strand_fixture() {
    for (MA* m = f->alignments.head; m;) {
      MA* n = m->next;
      free_alignment(m);
      m = n;
    }
    for (tuple_list* l = f->tuple_lists; l;) {
      tuple_list* n = l->next;
      release_tuples(nullptr, l->head);
      std::free(l);
      l = n;
    }
    delete f;
  }
  strand_fixture(const strand_fixture&) = delete;
  strand_fixture& operator=(const strand_fixture&) = delete;

  // The run parameters as the assembly and the scheduling receive them, taken at the first call
  // (once the second store is in place) and kept for the threads.
  const search_context& run() {
    if (!run_) run_.emplace(search_context{options, derived, derived.matrix.rows, g_store2, nullptr});
    return *run_;
  }
  std::optional<search_context> run_;

  int ma_count() const {
    int n = 0;
    for (const MA* m = f->alignments.head; m; m = m->next) ++n;
    return n;
  }
};

// A tuple given by its begin on the first text (without diag_offset), its diagonal and size.
struct tuple_spec {
  int begin1, diag, size;
};

// A list holding the tuples in the given order (diag includes the offset).
inline tuple_list* make_list(std::initializer_list<tuple_spec> specs, int diag_offset = 0) {
  tuple_list* l = CreateTupleList();
  tuple** tail = &l->head;
  for (const tuple_spec& s : specs) {
    const int end1 = s.begin1 + s.size;
    *tail = CreateTuple(end1 + s.diag, s.diag + diag_offset, s.size);
    tail = &(*tail)->next;
  }
  return l;
}

inline std::vector<std::uint8_t> random_codes(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& c : v) c = static_cast<std::uint8_t>(rng() % 4);
  return v;
}

// First text: N x pad1, region, N x 1000. Second text: N x (pad1 + shift), region, N x 1000.
struct planted_texts {
  std::vector<std::uint8_t> A, B;
  planted_texts(const std::vector<std::uint8_t>& region, int pad1 = 1000, int shift = 500) {
    A.assign(pad1, kCodeN);
    A.insert(A.end(), region.begin(), region.end());
    A.insert(A.end(), 1000, kCodeN);
    B.assign(pad1 + shift, kCodeN);
    B.insert(B.end(), region.begin(), region.end());
    B.insert(B.end(), 1000, kCodeN);
  }
  int n1() const { return static_cast<int>(A.size()); }
  int n2() const { return static_cast<int>(B.size()); }
};
