// The comparison summary of a one-to-one set: per pair of records and in total, the bases of
// each genome aligned (the many-to-many cover of ctx.notes when given, else the set's bases), the identity over the aligned columns (identical pairs / columns, the
// ANI), the SNPs, insertions and deletions (bases of the second genome only, of the first
// only) as VCF counts them, and the breakpoints: junctions of consecutive alignments along a
// first-genome record that do not continue colinearly. A junction continues when both
// alignments hold the same second record on the same strand and the second one goes on in
// order, its gap differing from the first genome's by at most kColinearSlack bases; otherwise
// it is a translocation (other second record), an inversion (other strand) or a relocation.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "align/ma.h"
#include "output/result_context.h"
#include "output/variants.h"

constexpr long kColinearSlack = 1000;
// A SNP is in a repeat when another alignment pairs its base, or its partner, with another
// base and is at least kRepeatLead percentage points more identical over the kRepeatWindow
// pairs around that base (holding at least half of them) than the kept alignment over as
// many around the SNP.
constexpr int kRepeatWindow = 101;
constexpr int kRepeatLead = 2;

// A variant of a diverged stretch that an alignment of the one-to-one set passes through:
// the stretch is left out of the set (its bases stay free for other alignments), and the
// variants of what no alignment of the set holds reach the VCF as FILTER "diverged".
struct diverged_variant {
  int chunk1, chunk2;
  char strand;
  variant v;
};

// What the one-to-one pass learns from the whole result besides the subset: the bases whose
// pairing is in doubt, the variants of diverged stretches, and the bases of each genome that
// some alignment pairs outside its divergent stretches (in a stretch of at least
// kMinPiecePairs pairs), counted once however many alignments pair them: the many-to-many
// cover, per pair of records and in total.
struct comparison_notes {
  doubtful_bases doubts;
  std::vector<diverged_variant> diverged;  // by finding order
  // SNPs of kept alignments whose base, or its partner, another alignment pairs otherwise and
  // more identically around it (see kRepeatWindow): record << 32 | position on the first
  // genome, sorted.
  std::vector<std::int64_t> repeat_snps;
  bool repeat_snp(int chunk1, long pos) const {
    return std::binary_search(repeat_snps.begin(), repeat_snps.end(), std::int64_t{chunk1} << 32 | pos);
  }
  std::map<std::pair<int, int>, std::pair<long, long>> pair_aligned;
  long first_aligned = 0, second_aligned = 0;
};

struct pair_summary {
  int chunk1 = -1, chunk2 = -1;  // -1 for the totals
  long first_length = 0, second_length = 0;
  long first_aligned = 0, second_aligned = 0;
  long alignments = 0;
  long columns = 0, identical = 0;
  long snps = 0, insertions = 0, insertion_bases = 0, deletions = 0, deletion_bases = 0;
  long ambiguous = 0;  // variants in doubtful bases, left out of the counts above
  long breakpoints = 0;
  double identity() const { return columns ? 100.0 * static_cast<double>(identical) / static_cast<double>(columns) : 0.0; }
};

enum class breakpoint_kind { kRelocation, kInversion, kTranslocation };

// A junction: the end of alignment `left` and the start of `right` along first record chunk1,
// 1-based positions of their last and first base there, and of the matching bases on the
// second genome (the last aligned base of left and the first of right, on its forward strand).
struct breakpoint {
  breakpoint_kind kind;
  int chunk1;
  long first_end, first_start;
  int chunk2_left, chunk2_right;
  long second_end, second_start;
};

struct comparison_summary {
  std::vector<pair_summary> pairs;  // by first record, then second record
  pair_summary total;
  std::vector<breakpoint> breakpoints;  // by first record and position
};

comparison_summary summarize(const result_context& ctx, const std::vector<const MA*>& set);

// Writes the summary to f: the TSV form when name ends in ".tsv", else the text report. A
// write error ends the run with status 1 and "Can't write summary file "<name>"".
void write_summary(const result_context& ctx, FILE* f, const char* name,
                   const comparison_summary& s);
