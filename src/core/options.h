// The options of one run, as the command line gives them (defaults as below). Parsed once and
// then read by every subsystem; the names follow the options' own.
#pragma once

#include "seeds/seed_set.h"

constexpr int kFileNameSlot = 16384;  // bytes per file-name slot, terminating zero included

struct run_options {
  int display = 1;  // -d: output format 0..5, or a named one (6 and up)
  int reverse = 2;  // -r: 0 forward, 1 reverse complement, 2 both
  int lowercase = 0;  // -l: 1 masks lower case letters for the seeds
  int mask_repeats = 0;  // -R: 1 masks repeats (as lower case) for the seeds
  int sort = 70;  // -s: sort mode
  int sort_order = 7;  // -s: tens digit of sort
  int sort_key = 0;  // -s: units digit of sort (alignment key)
  int sort_chunk_key = 7;  // -s: chunk key chosen by the tens digit
  const char* output_name = nullptr;  // name of the -o file, or nullptr for standard output
  int tandem = 16;  // -T: minimal distance between regions (self comparison)
  int ungapped_limit = 1000000;  // -O: limit of the number of ungapped alignments
  int chunk = 0;  // -S: chunk of the first file (from 1), 0 = all
  int matrix = 3;  // -M: scoring preset 0..4
  int costs[4] = {5, -4, -3, -4};  // -M/-C: match, transversion, transition, other
  int gap_open = -16;  // -M/-G: gap opening cost
  int gap_ext = -4;  // -M/-G: gap extension cost
  int xdrop = 25;  // -X: X-drop threshold
  double evalue = 10.0;  // -E: E-value threshold
  double lambda = -1.0;  // -L: Gumbel lambda (negative: computed)
  double K = -1.0;  // -L: Gumbel K (negative: computed)
  int gapped_stats = 0;  // -g: estimate Lambda and K for gapped alignments
  int no_cache = 0;  // -N: 1 neither reads nor writes the -g cache
  double len_slope = -1.0;  // -g/-L: alignment length per score unit
  double len_base = -1.0;  // -g/-L: alignment length at score 0
  double tail_drift = 0.0;  // -g/-L: extra fall of ln E per score unit from tail_start on
  double tail_start = 0.0;  // -g/-L: score from which it applies
  int window_min = 64;  // -W: minimal grouping window
  int window_max = 65536;  // -W: maximal grouping window
  double window_coef = 16.0;  // -w: window size coefficient, 0 disables
  seed_set seeds = default_seed_set();  // -p: the patterns given (auto: the genome family until the sizes are known)
  int hit_criterion = 2;  // -c: 1 or 2 seeds to consider a hit
  double entropy_min = 2.8;  // -e: minimal trinucleotide entropy
  double trim = 0.001;  // -t: trim threshold, 0 = no trim
  int mutation_rate = 25;  // -m: mutation rate in percent
  int alpha = 5;  // -a: statistical tolerance in percent
  int indel_rate = 8;  // -i: indel rate in percent
  int matrix_given = 0;  // -C/-M: 1 when the matrix was given with 16 values
  int matrix_values[16]{};  // -C: the 16 values (ACGT row-major) when matrix_given
  int replaced_cost_max = 0;  // -M/-C: largest |score| of the sets a later -M or -C replaced
  char file_names[2][kFileNameSlot]{};  // file arguments: first (indexed), second (scanned)
  int file_count = 0;  // 0: number of file names, 0..2
  int first_read = 0;  // 1: the first input was read before the parse (an index's), its file is not opened
  int quiet = 0;  // -q: 1 leaves out the dots, summary and report
  const char* dotplot_name = nullptr;  // --dotplot: its file name
  int threads = 4;  // -P: threads that work at once, 1..256
  int one_to_one = 0;  // -1: 1 keeps the one-to-one subset of the alignments
  const char* summary_name = nullptr;  // -y: its file name (.tsv: the machine form)
  long long space1 = 0;  // -z: size of the whole first input for E-values, 0 = this run's
  long long space2 = 0;  // -z: the same for the second input
  int composition_given = 0;  // -Z: 1 when the base counts of the whole inputs were given
  long long composition[8]{};  // -Z: A, C, G, T counts (both strands) of the first, second input
  int stats_only = 0;  // -U: print the whole-input statistics and stop
  int shard = 0;  // -Y: 1 writes the keyed shard form
  int shard_record1 = 0;  // -Y: index in the whole first input of this run's first record
  int shard_record2 = 0;  // -Y: the same for the second input
  int shard_records1 = 0;  // -Y: number of records of the whole first input
  int shard_records2 = 0;  // -Y: the same for the second input
  const char* merge_list = nullptr;  // -u: file listing the keyed shard outputs to merge, or nullptr
  int argc = 0;  // the command line parsed into these values (the names above point into it)
  char** argv = nullptr;
  int (*argv_left_out)(int argc, char* const* argv, int i) = nullptr;  // arguments @PG leaves out
};
