// One alignment of the final list as the standard formats see it (display names paf, sam,
// bam, maf, blast6, blast7, bed, psl). The first file is the target (reference, subject), the
// second the query. The columns come from walk_alignment (reconstruct.h), trimmed to their
// first and last aligned pair, and are kept in the target's forward orientation: on a
// reverse alignment the query runs along its reverse complement, as SAM, PAF, MAF and PSL
// write it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "align/ma.h"
#include "core/options.h"
#include "output/result_context.h"
#include "sequence/store.h"

// Column runs: '=' identical pair, 'X' other pair, 'I' query base only, 'D' target base only.
struct column_run {
  char op;
  int length;
};

struct aligned_hit {
  const MA* ma;
  std::string_view target_id, query_id;
  long target_size, query_size;
  bool reverse;
  long t_begin, t_end;  // target forward strand, 0-based, end exclusive
  long q_begin, q_end;  // query forward strand, 0-based, end exclusive
  std::vector<column_run> runs;  // target-forward order
  // A pair is identical when its bases are the same (case and U/T aside) and not N. Among
  // the pairs: identical ones outside lower case, identical ones in lower case on either
  // sequence, pairs holding an N, the rest.
  long matches = 0, rep_matches = 0, n_count = 0, mismatches = 0;
  long inserted = 0, deleted = 0;  // 'I' and 'D' columns
  long gap_opens = 0;              // runs of 'I' or 'D'
  double evalue, bits;
  // Where the columns start on the strand processed (the first text reverse-complemented on a
  // reverse alignment) and the two texts, for the rows.
  long p_begin, q_first;
  const std::uint8_t* text1;
  const std::uint8_t* text2;

  long identical() const { return matches + rep_matches; }
  long pairs() const { return matches + rep_matches + n_count + mismatches; }
  long columns() const { return pairs() + inserted + deleted; }
  long edit_distance() const { return columns() - identical(); }
  // Query start on the strand aligned (the reverse complement's coordinates on '-').
  long q_strand_begin() const { return reverse ? query_size - q_end : q_begin; }
  char strand() const { return reverse ? '-' : '+'; }
};

// The FASTA identifier of chunk c: its name up to the first blank (the whole name when that
// is empty or the store has no identifier lengths).
std::string_view chunk_id(const sequence_store* st, int c);

// Reconstructs a's columns and fills every field.
aligned_hit make_hit(const result_context& ctx, const MA* a);

// The two rows of the alignment in target-forward order as letters, '-' in gaps; the query
// row is complemented on a reverse alignment. Case as in the input.
void hit_rows(const aligned_hit& h, std::string* target_row, std::string* query_row);

// The query's aligned bases, in target-forward order (reverse complement on '-').
std::string hit_query_bases(const aligned_hit& h);

// A gap-free run of pairs: query start on the strand aligned, target forward start, size.
struct gapfree_block {
  long q, t, size;
};
// The blocks of h in target-forward order (so both starts increase).
std::vector<gapfree_block> hit_blocks(const aligned_hit& h);

// The alignments display_list writes: the list from head, at most -O of them.
std::vector<const MA*> listed_alignments(const MA* head, const run_options& opt);
