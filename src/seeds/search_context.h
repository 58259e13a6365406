// What the scan, the hand-over of its tuple lists and the assembly read of their run besides
// the texts and the work record: set up by the caller, only read while a search runs.
#pragma once

#include <atomic>

#include "seeds/second_keys.h"

struct run_options;
struct derived_values;
struct sequence_store;
struct first_keys;

// State that the searches of a run share and write: the second text's key indexes and the
// flag of the hit-growth warning (given once per run).
struct search_shared {
  second_index_cache second_keys;
  std::atomic<bool> growth_warned{false};
};

struct search_context {
  const run_options& options;
  const derived_values& derived;  // rho, delta, lag and the seed set among them
  int* const* matrix;             // matrix[letter of A][letter of B], after the composition correction
  const sequence_store* second;   // store of the second text (null: the texts are given bare)
  search_shared* shared;          // null: no index of the second text and no hit-growth warning
  const first_keys* keys = nullptr;  // key tables of the first text made beforehand; null: per scan
};
