// The index of a run: the stores of the first (indexed) and second (scanned) input, built once
// by the load step and afterwards only read, by every search on it. It owns what it holds: the
// last owner of a store, of the reverse complement or of the dots table frees it, at a normal
// end or an error end alike. The first store and its reverse complement may be shared with an
// index built once for many searches (drav::index), which is never written.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "seeds/key_index.h"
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
// The key tables of every chunk of a first input on the strands it was built for, made with
// one seed set, trim value and lower-case mask: a search that uses the same reads them instead
// of building its own per unit (the tables hold only the code starts and position lists the
// scan reads).
struct first_keys {
  std::vector<std::string> patterns;
  double trim = 0;
  int lowercase = 0;
  std::vector<std::unique_ptr<key_tables>> tables[2];  // [reverse][chunk]; null: not built

  const key_tables* of(int chunk, int reverse) const {
    const auto& t = tables[reverse != 0];
    return chunk >= 0 && static_cast<std::size_t>(chunk) < t.size() ? t[static_cast<std::size_t>(chunk)].get()
                                                                      : nullptr;
  }
};

struct first_input {
  store_ptr store;
  text_ptr reverse;  // null: built with -r 0
  std::shared_ptr<const first_keys> keys;  // null: none built (the searches build their own)
};

struct search_index {
  store_ptr first;   // first (indexed) input
  store_ptr second;  // second (scanned) input; == first with one input
  // Reverse complement of first->data (null with -r 0).
  text_ptr first_reverse;
  std::unique_ptr<int[], malloc_deleter> dots;  // progress dots per chunk of the first input
  std::shared_ptr<const first_keys> keys;  // of the first input made beforehand (an index's), when the run's seeds are its own
  double tri_pair_freq[64][64] = {};  // expected trinucleotide pair frequencies
};
