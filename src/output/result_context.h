// What the result writers and the post-processing of a finished search read: the run's
// options and derived values, its two stores, the reverse complement of the first one and the
// score matrix. Everything is borrowed and only read; the caller keeps it alive while the
// writers run.
#pragma once

#include <cstdint>

#include "core/derived_values.h"
#include "core/options.h"
#include "sequence/store.h"

struct comparison_notes;

struct result_context {
  const run_options& opt;
  const derived_values& der;
  const sequence_store& first;        // indexed file
  const sequence_store& second;       // scanned file (the first one in a self comparison)
  const std::uint8_t* first_reverse;  // reverse complement of first.data (null: forward only)
  const int* const* matrix;           // score of code x (first file) against code y: [x][y]
  const double (*tri_pair_freq)[64];  // expected trinucleotide pair frequencies, 64 x 64
  // Where the result list is a one-to-one set: what the pass that chose it learnt from the
  // whole result (null when not known).
  const comparison_notes* notes = nullptr;

  // The letters of a's first-file chunk on the strand it was aligned, and of its second one.
  const std::uint8_t* text1(int chunk1, bool reverse) const {
    return (reverse ? first_reverse : first.data) + first.chunkstart[chunk1];
  }
  const std::uint8_t* text2(int chunk2) const { return second.data + second.chunkstart[chunk2]; }
};
