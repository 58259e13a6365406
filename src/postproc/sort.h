// Ordering of alignment lists. Each strand sorts its own list; the driver then merges the two
// strand lists of a chunk, merges every chunk list into the run's result list and applies the
// final ordering. Lists are singly linked through MA::next and held as head and tail; nothing
// is allocated and records are only re-linked. The sort is a stable most-significant-bit-first
// binary radix sort on the 31 low bits of the key (the sign bit does not count), larger first;
// the merges compare the same 31 bits, so merged lists stay in the order the sort gives.
//
// How the -s digits are read (set by the command line as plain digits):
//  sort_key          = units digit, the alignment key:
//                      0 score, 1 entropy x 1000, 2 mutual_info x 1000, 3 score x entropy,
//                      4 position on the forward strand of the first file (decreasing key =
//                        increasing end), 5 2147483647 - left2, 6 alignment identity,
//                      7 first-file identity, 8 second-file identity (per mille).
//  sort_chunk_key    = tens digit, the chunk key of the grouped sorts:
//                      0..3 none (0 for every alignment), 4 chunk1, 5..7 chunk2,
//                      8 chunk2 x nbchunks(first store) + chunk1, one key per pair.
// The final ordering of tens digit 6 groups by chunk1 without changing the chunk key.
// A grouped sort ranks each group by its best key.
#pragma once

#include <cstdint>

#include "align/ma.h"
#include "core/options.h"
#include "sequence/store.h"

struct feature;

constexpr int kSortTopBit = 1073741824;  // bit 30: the first bit every sort looks at

// What the sorts and merges read, taken once from the options and the first store.
struct sort_keys {
  int key;                // alignment key, 0..8 (units digit)
  int chunk_key;          // chunk key, 0..8 (tens digit)
  const int* chunksize1;  // chunk sizes of the first store (key 4), may be null otherwise
  int nbchunks1;          // chunks of the first store (chunk key 8)
  int mode = 70;          // the -s value
  int order = 7;          // its tens digit
};

// The -s digits of opt and the first store (may be null) as a sort_keys.
sort_keys make_sort_keys(const run_options& opt, const sequence_store* first);

// The key of an alignment (keys 6-8 read the stats filled by the reconstruction; an empty
// denominator gives 0).
std::int32_t alignment_key(const MA* a, const sort_keys& k);
std::int64_t alignment_chunk_key(const MA* a, const sort_keys& k);

// Sorts list in place by key, larger first, looking at bit and every lower one; with grouped
// = 1, runs of consecutive alignments with equal chunk key move as units, each classified by
// its best key (the largest in the run). Callers pass kSortTopBit.
void sort_MA_list_by(MA_list* list, int bit, int grouped, const sort_keys& k);

// Sorts f->alignments: whole with mode < 20, else each run of equal chunk2 alone in place.
void sort_strand_list(feature* f, const sort_keys& k);

// The merged list of the two strands of a chunk (either may be null or empty); the records'
// list fields are left as they are. Reverse alignments come first on equal keys.
MA_list MergeSort_forward_reverse(feature* forward, feature* reverse, const sort_keys& k);

// The chunk-list grouping the driver applies after the strand merge: with order >= 6,
// sort_MA_list_by(chunk, kSortTopBit, 1, k); otherwise nothing.
void sort_chunk_list(MA_list* chunk, const sort_keys& k);

// Merges a chunk's list into the result list (by key, by chunk2 then key, or as a block by
// chunk1, after the tens digit). Alignments already in result come first on ties.
void MergeSort_MALists(MA_list* result, MA_list chunk, const sort_keys& k);

// The driver's step once both strands of a first-file chunk are sorted: merges the two strand
// lists, groups the chunk list (sort_chunk_list) and merges it into result.
void add_chunk_alignments(MA_list* result, feature* forward, feature* reverse, const sort_keys& k);

// The final ordering after the last chunk: with tens digit 4, 5, 6 or 8 the result list is
// sorted by groups ranked by their best key (chunk1 for 4 and 6, chunk2 for 5, the
// (chunk1, chunk2) pair for 8).
void final_ordering(MA_list* result, const sort_keys& k);
