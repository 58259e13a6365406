// The run's own search on unrelated random texts: what it reports there is the law of chance
// alignments that gapped statistics fit (-g). The texts follow the run's dinucleotide
// frequencies (a first-order Markov chain) from a fixed seed; the search is the real one (seeds, hit rule, chaining, X-drop extension,
// regrouping, filters) with the run's parameters, on the forward strand, and reports every
// alignment from a given score on.
#pragma once

#include <cstdint>
#include <vector>

#include "scoring/gapped_stats.h"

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
// least cutoff to out. Runs before the run's own units, on the
// thread budget; the run's stores and thresholds are left as they were.
void search_chance_alignments(const text_law& law1, const text_law& law2, const chance_sim& sim,
                              int cutoff, std::vector<chance_alignment>* out);
