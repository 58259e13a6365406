// The index of a run: the stores of the first (indexed) and second (scanned) input, built once
// by the load step and afterwards only read, by every search on it. It owns what it holds: the
// last owner of a store, of the reverse complement or of the dots table frees it, at a normal
// end or an error end alike. The first store and its reverse complement may be shared with an
// index built once for many searches (drav::index), which is never written.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "sequence/store.h"

// Frees a store made by the loader (free_store).
struct store_deleter {
  void operator()(sequence_store* st) const;
};
// Frees an array made with malloc.
struct malloc_deleter {
  void operator()(void* p) const { std::free(p); }
};

using store_ptr = std::shared_ptr<sequence_store>;
using text_ptr = std::shared_ptr<const std::uint8_t>;

inline store_ptr own_store(sequence_store* st) { return store_ptr(st, store_deleter{}); }
inline text_ptr own_text(std::uint8_t* text) { return text_ptr(text, malloc_deleter{}); }

// The first input read once for the searches of an index (drav::index): its store as loaded,
// with its records and composition, and its reverse complement unless it was built for the
// forward strand alone. Only read once built, by any number of searches at a time.
struct first_input {
  store_ptr store;
  text_ptr reverse;  // null: built with -r 0
};

struct search_index {
  store_ptr first;   // first (indexed) input
  store_ptr second;  // second (scanned) input; == first with one input
  // Reverse complement of first->data (null with -r 0).
  text_ptr first_reverse;
  std::unique_ptr<int[], malloc_deleter> dots;  // progress dots per chunk of the first input
  double tri_pair_freq[64][64] = {};  // expected trinucleotide pair frequencies
};
