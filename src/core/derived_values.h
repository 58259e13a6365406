// Values a run derives from its options and inputs before the search, then only reads (built by
// scoring/setup.h: derive_distances before loading, derive_scoring after). A default record
// holds what the default options give before any input is known.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "scoring/gapped_stats.h"
#include "scoring/matrix.h"
#include "scoring/score_table.h"
#include "seeds/seed_set.h"
#include "sequence/alphabet.h"

struct derived_values {
  int matrix_max = cost_magnitude(kPresets[kDefaultPreset], 4);  // largest |entry| built
  double mutation = 0.25;  // mutation_rate / 100
  double indel = 0.08;  // indel_rate / 100
  double alpha_ratio = 0.05;  // alpha / 100
  int rho = 0;  // hit distance along the sequences
  int delta = 0;  // hit distance across diagonals
  int lag = 0;  // delta + rho + 1
  std::vector<int> delta_shift;  // 2*delta+2 entries: 0,-1,+1,-2,+2,...
  double time_real = 0;  // wall-clock seconds of the run
  seed_set seeds = default_seed_set();  // -p: the seed patterns
  // 1 for a code that no seed may cover: the ambiguity codes, and lower case with -l or -R.
  std::array<std::uint8_t, kCodeCount> code_masked = masked_codes(false);
  score_table matrix;  // the substitution matrix, after the composition correction
  double freq1[4] = {};  // A, C, G, T frequencies of the first file
  double freq2[4] = {};  // A, C, G, T frequencies of the second file
  double pair_prob[16] = {};  // freq1[a] x freq2[b] at 4a + b
  double tri_pair_freq[64][64] = {};  // expected trinucleotide pair frequencies
  double ungapped_lambda = -1.0;  // Lambda and K of ungapped alignments (negative: not computed)
  double ungapped_K = -1.0;
  gapped_stats gapped{};  // the -g estimate (alignments 0: not estimated)
  // The statistics in use: those of -L, else the computed ungapped or gapped ones, with the
  // length correction (negative slope: none).
  double lambda = -1.0;
  double K = -1.0;
  double len_slope = -1.0;
  double len_base = -1.0;
  // With -g, far above the search's threshold: ln E falls by tail_drift more per score unit
  // from tail_start on (0: not at all).
  double tail_drift = 0.0;
  double tail_start = 0.0;
};
