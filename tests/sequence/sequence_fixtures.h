// Helpers of the sequence tests: stderr capture, stores as comparable values, gzip fixtures.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sequence/alphabet.h"
#include "sequence/loader.h"
#include "sequence/store.h"
#include "support/test_support.h"

// A store as plain values: codes printed as letters.
struct store_view {
  std::string data;
  std::vector<std::string> names;
  std::vector<int> sizes, starts;
  std::vector<int> base, tri;
  bool operator==(const store_view&) const = default;
};

inline store_view view_of(const sequence_store* st) {
  store_view v;
  for (int i = 0; i < st->size; ++i) v.data += kAlphabet[st->data[i]];
  for (int i = 0; i < st->nbchunks; ++i) {
    v.names.push_back(st->chunkname[i]);
    v.sizes.push_back(st->chunksize[i]);
    v.starts.push_back(st->chunkstart[i]);
  }
  v.base.assign(st->base_count, st->base_count + 4);
  v.tri.assign(st->trinucleotide_count, st->trinucleotide_count + 64);
  return v;
}

// Index of trinucleotide "xyz" (letters A C G T).
inline int tri_index(const char* s) {
  auto b = [](char c) { return c == 'A' ? 0 : c == 'C' ? 1 : c == 'G' ? 2 : 3; };
  return 16 * b(s[0]) + 4 * b(s[1]) + b(s[2]);
}
