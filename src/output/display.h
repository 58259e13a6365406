// The result records: display_list writes the header of the display mode (-d) and one record
// per alignment of the final list, at most -O of them, through the result writer.
//   0  positions            1  positions, names, scores, statistics and the alignment text
//   2  blast-like, 12 cols  3  light tabular, 9 cols   4  BED   5  PSL, 21 cols
// and the standard formats that -d takes by name (formats.h).
// Reads the options, the stores and the statistics that the filter stored in each MA, all
// through ctx, and writes into out (-d 1 and -d 5 render blocks of records on helper threads,
// each into a memory sink, copied into out in list order).
#pragma once

#include <cstdint>

#include "align/ma.h"
#include "output/result_context.h"
#include "output/writer.h"

class thread_budget;

// Writes the header of ctx.opt.display, then the records of the list at head (may be null);
// the render helpers take their tokens from threads (null: none).
void display_list(output_sink& out, const result_context& ctx, const MA* head, thread_budget* threads);

// What a shard is: the digest of the options and statistics that shape its output, the
// records of the whole inputs, and the range of them that this shard compared.
struct shard_identity {
  std::uint64_t digest;
  long long records1, records2;  // of the whole inputs
  long long first1, count1;      // this shard's records of the first input: index, count
  long long first2, count2;      // and of the second
};

// The keyed shard form of -Y (see kKeyedMagic): every record of the list, with no header and
// no -O cut, which the merge applies. counts_*: the candidate-score histograms of the strands
// (kScoreBuckets each), from which the merge tells whether one run would reach the -O limit.
// blocks (-D): each record is followed by the gap-free blocks that a merge's dot plot draws.
void display_keyed(output_sink& out, const result_context& ctx, const MA* head, const int* counts_forward,
                   const int* counts_reverse, const shard_identity& id, bool blocks);
constexpr int kScoreBuckets = 32;  // the TUcount slots of a feature

// The header lines of opt.display (none for 0, 1 and 5).
void display_header(output_sink& out, const run_options& opt);

// First word of a keyed shard output. Its first line is
//   #drav-keyed 2 d=<display> s=<sort> O=<limit> records=<whole first>,<whole second>
//     first=<index>,<count> second=<index>,<count> digest=<16 hex digits>[ blocks=<letters>,<letters>]
// (one line), its second "counts" and the 2 x kScoreBuckets histogram counts (forward strand
// first), then, per alignment in the shard's order, a key line
//   <record1> <record2> <f|r> <sort key, 31 bits> <lead bytes> <record bytes>
// with the record indexes in the whole inputs (from 0), followed by the lead (the track line
// of -d 4 and 5, written by a merge only where the first-file record changes) and the record,
// then, when the header says blocks (given with the whole inputs' letters, -z), the line
//   blocks <n> <x>,<y>,<length> ... (n of them)
// of the alignment's gap-free blocks (x on the forward strand of the first record, y on the
// second, from 0); last the end line
//   #end <alignments> <checksum: FNV-1a of every byte before this line, 16 hex digits>
constexpr const char* kKeyedMagic = "#drav-keyed";
constexpr int kKeyedVersion = 2;

// Codes 16 and up (lower case) in text[start, start + length); 0 when length <= 0.
long count_lowercase(const std::uint8_t* text, long start, long length);
// Codes 6 and 22 (N, n) in text[start, start + length); 0 when length <= 0.
long count_n(const std::uint8_t* text, long start, long length);

// t! / (a! b! c! 3^t) with t = a + b + c: the chance of the split (a, b, c) of t mutations
// over the three codon positions. Always finite: large counts go through lgamma.
double triplet_multinomial(long a, long b, long c);
