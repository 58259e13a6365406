// Small helpers for the index and scan tests: letter texts, a bare strand record, a toy matrix,
// an explicit scan setup and hooks that capture the tuple lists instead of assembling them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "core/feature.h"
#include "seeds/hit_scan.h"
#include "seeds/tuple.h"
#include "sequence/alphabet.h"

namespace seeds_test {

// The masked codes of a run without -l or -R, and of one with.
inline constexpr auto kUnmasked = masked_codes(false);
inline constexpr auto kLowerMasked = masked_codes(true);

inline std::vector<std::uint8_t> encode(const std::string& letters) {
  std::vector<std::uint8_t> v;
  for (char c : letters) v.push_back(static_cast<std::uint8_t>(std::strchr(kAlphabet, c) - kAlphabet));
  return v;
}

inline std::string random_dna(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, 'A');
  for (char& c : s) c = "ACGT"[rng() % 4];
  return s;
}

// A letter that differs from c by a transversion (so no '#' or '@' position accepts it).
inline char transversion(char c) {
  switch (c) {
    case 'A': return 'C';
    case 'C': return 'A';
    case 'G': return 'T';
    default: return 'G';
  }
}

inline std::string transversions(const std::string& s) {
  std::string t = s;
  for (char& c : t) c = transversion(c);
  return t;
}

// A strand record with only what the index and the scan use.
inline feature* new_feature() {
  void* raw = std::calloc(1, sizeof(feature));
  return new (raw) feature{};
}

inline void free_feature(feature* f) {
  std::free(f->tuple_lists);
  f->~feature();
  std::free(f);
}

struct captured_tuple {
  int end_pos, diag, size;
  bool operator==(const captured_tuple&) const = default;
};

struct captured_list {
  int chunk2;
  std::vector<captured_tuple> tuples;
  bool operator==(const captured_list&) const = default;
};

// What the hooks saw: the pipeline positions and, at each final step, every list of the chain.
struct capture {
  std::vector<int> pipeline_p;
  std::vector<int> pipeline_total;
  std::vector<captured_list> lists;
  int final_steps = 0;
};

inline void capture_pipeline(int p, int total, feature*, void* ctx) {
  auto* c = static_cast<capture*>(ctx);
  c->pipeline_p.push_back(p);
  c->pipeline_total.push_back(total);
}

// Takes every list out of the chain, as the final flush would, and frees it.
inline void capture_final(const std::uint8_t*, int, const std::uint8_t*, int, feature* f, void* ctx) {
  auto* c = static_cast<capture*>(ctx);
  ++c->final_steps;
  tuple_list* l = f->tuple_lists->next;
  while (l) {
    captured_list cl{f->chunk2, {}};
    for (tuple* t = l->head; t;) {
      cl.tuples.push_back({t->end_pos, t->diag, t->size});
      tuple* n = t->next;
      std::free(t);
      t = n;
    }
    c->lists.push_back(cl);
    tuple_list* n = l->next;
    std::free(l);
    l = n;
  }
  f->tuple_lists->next = nullptr;
  f->tuple_lists_last.store(f->tuple_lists);
}

// Preset 3 costs over the four bases: match 5, transition -3, transversion and the rest -4.
struct toy_matrix {
  int cells[kCodeCount][kCodeCount];
  int* rows[kCodeCount];
  toy_matrix() {
    for (int a = 0; a < kCodeCount; ++a) {
      rows[a] = cells[a];
      for (int b = 0; b < kCodeCount; ++b) {
        int x = a & 15, y = b & 15;
        int s = -4;
        if (x < 4 && y < 4) s = x == y ? 5 : ((x ^ y) == 2 ? -3 : -4);
        cells[a][b] = s;
      }
    }
  }
};

inline const char* const kDefaultSeeds[] = {"###-#@-##@##", "###--#-#--#-###"};

// A setup with the default seeds, rho 135 and delta 6 (the defaults), criterion 2, -T 16.
struct test_setup {
  toy_matrix matrix;
  std::vector<int> shifts;
  std::vector<const char*> patterns;
  capture cap;
  scan_setup s{};

  explicit test_setup(std::vector<const char*> seeds = {kDefaultSeeds[0], kDefaultSeeds[1]}, int rho = 135,
                      int delta = 6)
      : patterns(std::move(seeds)) {
    s.seed_count = static_cast<int>(patterns.size());
    s.patterns = patterns.data();
    s.span_min = static_cast<int>(std::strlen(patterns[0]));
    set_distances(rho, delta);
    s.xdrop = 25;
    s.hit_criterion = 2;
    s.tandem = 16;
    s.trim = 0.001;
    s.matrix = matrix.rows;
    s.masked_codes = kUnmasked.data();
    s.hooks = scan_hooks{capture_pipeline, capture_final, &cap, nullptr};
  }
  void set_distances(int rho, int delta) {
    s.rho = rho;
    s.delta = delta;
    shifts.clear();
    for (int i = 1; i <= 2 * delta + 1; ++i) shifts.push_back((i % 2 ? i : -i) / 2);
    s.delta_shift = shifts.data();
  }
};

}  // namespace seeds_test
