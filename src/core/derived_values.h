// Values a run derives from its options and inputs before the search, then only reads.
#pragma once

#include "seeds/seed_set.h"

struct derived_values {
  int matrix_max = 0;  // 0 (5 after the start build): largest |entry| ever built
  double mutation = 0.25;  // mutation_rate / 100
  double indel = 0.08;  // indel_rate / 100
  double alpha_ratio = 0.05;  // alpha / 100
  int rho = 0;  // hit distance along the sequences
  int delta = 0;  // hit distance across diagonals
  int lag = 0;  // delta + rho + 1
  int* delta_shift = nullptr;  // 2*delta+2 entries: 0,-1,+1,-2,+2,...
  double time_real = 0;  // wall-clock seconds of the run
  seed_set seeds = default_seed_set();  // -p: the seed patterns
};
