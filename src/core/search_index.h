// The index of a run: the stores of the first (indexed) and second (scanned) input, built once
// by the load step and afterwards only read, by every search on it.
#pragma once

#include <cstdint>

#include "sequence/store.h"

struct search_index {
  sequence_store* first = nullptr;   // first (indexed) input
  sequence_store* second = nullptr;  // second (scanned) input; == first with one input
  // Reverse complement of first->data (nullptr with -r 0).
  std::uint8_t* first_reverse = nullptr;
  int* dots = nullptr;  // progress dots per chunk of the first input
  double tri_pair_freq[64][64] = {};  // expected trinucleotide pair frequencies
};
