// One alignment of a run's result as a value, with the fields the named formats are built
// from: both record identifiers, coordinates as those formats count them (0-based, end
// exclusive, on the forward strand of each file), strand, score, E-value, bit score, identity,
// CIGAR, the pair and gap counts and the gap-free blocks. It owns what it holds, so a caller
// may keep it after the run's stores are gone. The BLAST tabular, BED12, PSL and PAF writers
// are built on it; MAF, SAM, BAM and VCF also need the aligned bases and read the hit itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "align/ma.h"
#include "output/hit.h"
#include "output/result_context.h"

struct alignment_record {
  int target_record = 0;     // index of the first-file record (from 0)
  int query_record = 0;      // index of the second-file record
  std::string target_name;   // first-file record identifier (its name up to the first blank)
  std::string query_name;    // second-file record identifier
  long target_size = 0;      // record lengths
  long query_size = 0;
  long target_begin = 0;     // first file, forward strand
  long target_end = 0;
  long query_begin = 0;      // second file, forward strand
  long query_end = 0;
  char strand = '+';         // '-': the query's reverse complement is aligned
  long score = 0;            // drav's score
  double evalue = 0;
  double bit_score = 0;
  double identity = 0;       // percent identical pairs over all columns, 0 without columns
  std::string cigar;         // '=', 'X', 'I', 'D' runs in target-forward order, no clips
  long matches = 0;          // identical pairs outside lower case
  long rep_matches = 0;      // identical pairs in lower case on either sequence
  long n_count = 0;          // pairs holding an N
  long mismatches = 0;       // the other pairs
  long inserted = 0;         // 'I' columns (query bases only)
  long deleted = 0;          // 'D' columns (target bases only)
  long gap_opens = 0;        // runs of 'I' or 'D'
  std::vector<gapfree_block> blocks;  // target-forward order; query starts on the strand aligned

  long identical() const { return matches + rep_matches; }
  long columns() const { return matches + rep_matches + n_count + mismatches + inserted + deleted; }
  long edit_distance() const { return columns() - identical(); }
  bool reverse() const { return strand == '-'; }
  // Query start on the strand aligned (the reverse complement's coordinates on '-').
  long query_strand_begin() const { return reverse() ? query_size - query_end : query_begin; }
};

alignment_record make_alignment_record(const aligned_hit& h);

// Hands each alignment of the list at head that the run writes (at most -O of them) to visit,
// in list order.
using alignment_visitor = std::function<void(const alignment_record&)>;
void visit_alignments(const result_context& ctx, const MA* head, const alignment_visitor& visit);

// The same alignments as a list.
std::vector<alignment_record> alignment_records(const result_context& ctx, const MA* head);
