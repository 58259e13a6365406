// Reconstruction of the columns of an MA and its statistics pass.
// An MA keeps only its corners and its tuples; the columns between them are rebuilt here:
// tuples as they are, and every region between two tuples or between a corner and the
// nearest tuple re-aligned by a banded affine-gap programme whose traceback (with its fixed
// tie orders) decides the columns. walk_alignment hands the columns, left to right, to a
// column_sink; the statistics pass (MA_stats), the alignment text and the PSL block lists
// are three sinks over the same walk.
// Texts are letter-code arrays of the chunks (the first one as aligned: the reverse
// complement for a reverse MA); positions are 0-based and relative to them. The two texts
// may be one array (self comparison): a re-aligned region never pairs a position with itself.
// Re-entrant: all working memory is per call; the two strand threads run it at once.
#pragma once

#include <cstdint>

#include "align/ma.h"
#include "core/derived_values.h"
#include "core/feature.h"
#include "core/options.h"

// Indexes of MA::stats.
enum stat_index : int {
  kMutCodon1 = 0,  // 3 counters: mismatches by first-text position mod 3
  kTs = 3,         // transitions
  kTv = 4,         // transversions
  kGapCols = 5,    // gap columns
  kGapCols1 = 6,   // gap columns holding a first-text base
  kGapCols2 = 7,   // gap columns holding a second-text base
  kGapOpens1 = 8,  // gaps opened with a first-text base
  kGapOpens2 = 9,  // gaps opened with a second-text base
  kMutCodon2 = 10, // 3 counters: mismatches by second-text position mod 3
};

// Normal form of a code for comparisons: case folded, U taken as T.
inline int normal_base(std::uint8_t code) {
  int n = code & 15;
  return n == 7 ? 3 : n;
}

// The pass a walk serves; it selects the names in the consistency warnings and in the
// allocation failure messages ("alignment_SG_stats_Border() 1", ...).
enum class walk_pass { kStats, kDisplay, kPsl };

// Receiver of the columns of one walk. Each gap run has exactly one column with opens set
// (its first column in gap and right regions, its last column in the left region).
struct column_sink {
  virtual ~column_sink() = default;
  // Aligned pair of first-text position p and second-text position q.
  virtual void pair(int p, int q) = 0;
  // A tuple: the pairs (p + i, q + i), i = 0 .. length - 1 (default: one pair() each).
  virtual void tuple_pairs(int p, int q, int length);
  // Gap column holding the first-text base at p.
  virtual void gap1(int p, bool opens) = 0;
  // Gap column holding the second-text base at q.
  virtual void gap2(int q, bool opens) = 0;
};

// What the re-alignment of the regions scores with: the run's matrix ([x][y], code x of the
// first text), its gap costs (-G) and the band half width delta.
struct walk_costs {
  const int* const* matrix;
  int gap_open;
  int gap_ext;
  int delta;
};

inline walk_costs make_walk_costs(const run_options& opt, const derived_values& der,
                                  const int* const* matrix) {
  return walk_costs{matrix, opt.gap_open, opt.gap_ext, der.delta};
}

// Walks the MA: the left region (if it has bases on both texts), each tuple followed by the
// gap region to the next one, the right region (if it has bases on both texts). offset is
// added to every first-text position; with border 0 only the tuples are walked.
void walk_alignment(const walk_costs& costs, const std::uint8_t* text1, const std::uint8_t* text2, int offset1,
                    const MA* ma, int border, walk_pass pass, column_sink& sink);

// Adds the columns of ma to ma->stats and to f's tri_count1, tri_count2, tri_count_match and
// tri_pair_count; zeroes nothing (the caller does). Returns 0.
int MA_stats(const walk_costs& costs, const std::uint8_t* text1, const std::uint8_t* text2, int offset1, MA* ma,
             feature* f, int border);
