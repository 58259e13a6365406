// The score and low-complexity filter of a strand's alignment list. An alignment stays when
// its score exceeds the strand's min_score and the trinucleotide entropy of its aligned
// stretches (first text, second text, matching columns) reaches the -e minimum. Every
// alignment that passes the score test gets its statistics (MA_stats), entropy and
// mutual_info. Runs on the strand thread over its own feature record and list.
#pragma once

#include <cstdint>

#include "align/ma.h"
#include "core/derived_values.h"
#include "core/feature.h"
#include "core/options.h"
#include "output/reconstruct.h"

// What the filter reads, taken once from the run's values.
struct filter_params {
  double entropy_min;                 // -e
  const double (*tri_pair_freq)[64];  // expected trinucleotide pair frequencies, 64 x 64
  walk_costs costs;                   // of the statistics pass
};

filter_params make_filter_params(const run_options& opt, const derived_values& der,
                                 const int* const* matrix, const double (*tri_pair_freq)[64]);

// Filters f->alignments in place, freeing the alignments that go (tuples, then record).
// text1 is the strand's chunk text; the second text of an alignment is
// text2_base + chunkstart2[chunk2]. Returns 0.
int filter_alignments_with(feature* f, const filter_params& par, const std::uint8_t* text1,
                           const std::uint8_t* text2_base, const int* chunkstart2);

// 1 when a must go, 0 when it stays; fills a's stats, entropy and mutual_info when its
// score passes. text2 is the text of a's chunk of the second file.
int filter_alignment_with(feature* f, const filter_params& par, MA* a, const std::uint8_t* text1,
                          const std::uint8_t* text2);

// Entropy in bits of the distribution given by 64 counters; 0 for an empty table.
double table_entropy(const int counts[64]);

// Sum of g log2 g over the non-zero cells of the 64 x 64 pair counts, g being the observed
// frequency on the diagonal and the expected frequency freq[i][j] elsewhere; 0 when empty.
double pair_information(const int* const* counts, const double freq[64][64]);
