// The run's own search on unrelated random texts: what it reports there is the law of chance
// alignments that gapped statistics fit (-g). The texts follow the run's dinucleotide
// frequencies (a first-order Markov chain) from a fixed seed; the search is the real one (seeds, hit rule, chaining, X-drop extension,
// regrouping, filters) with the run's parameters, on the forward strand, and reports every
// alignment from a given score on.
#pragma once

#include <cstdint>
#include <vector>

#include "core/derived_values.h"
#include "core/options.h"
#include "core/threads.h"
#include "scoring/gapped_stats.h"

struct search_shared;

// The run whose search is made on the random texts: its options and derived values, its
// trinucleotide pair table (64 x 64) and what its searches share.
struct chance_run {
  const run_options& options;
  const derived_values& derived;
  const double (*tri_pair_freq)[64];
  search_shared& shared;
};

// How much to search: one indexed text of first_length letters against `records` texts of
// second_length letters, from seed.
struct chance_sim {
  int first_length = 2000000;
  int second_length = 1000000;
  int records = 2;
  std::uint64_t seed = 0x5eed1234abcdULL;
};

// The law of a random text: the chance of letter y after letter x at 4x + y (A, C, G, T); rows
// that are all equal make texts of independent letters. The letter before a text is an A.
struct text_law {
  double next[16];
};

// Searches random texts of laws law1 (indexed) and law2 and appends the alignments of score at
// least cutoff to out. Runs before the run's own units, on the run's thread budget, with no -O
// limit; no index of the random texts outlives the search.
void search_chance_alignments(const chance_run& run, const text_law& law1, const text_law& law2, const chance_sim& sim,
                              int cutoff, thread_budget& threads, std::vector<chance_alignment>* out);
