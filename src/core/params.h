// Run parameters: the process-wide settings of one run.
// Set to their defaults by set_default_params(), written while the command line is read and by
// the driver's derived values, read-only once the strand threads run.
#pragma once

#include <cstdio>

constexpr int kFileNameSlot = 16384;  // bytes per file-name slot, terminating zero included
constexpr int kMaxSeeds = 32;         // largest seed set

extern int gv_display;            // int, 1, -d: output format 0..5, or a named one (6 and up)
extern int gv_reverse;            // int, 2, -r: 0 forward, 1 reverse complement, 2 both
extern int gv_lowercase;          // int, 0, -l: 1 masks lower case letters for the seeds
extern int gv_mask_repeats;       // int, 0, -R: 1 masks repeats (as lower case) for the seeds
extern int gv_sort;               // int, 70, -s: sort mode
extern int gv_sort_order;         // int, 7, -s: tens digit of gv_sort
extern int gv_sort_key;           // int, 0, -s: units digit of gv_sort (alignment key)
extern int gv_sort_chunk_key;     // int, 7, -s: chunk key chosen by the tens digit
extern FILE* gv_output;           // stream, stdout, -o: where alignments are written
extern const char* gv_output_name;  // name of the -o file, or nullptr for standard output
extern int gv_tandem;             // int, 16, -T: minimal distance between regions (self comparison)
extern int gv_ungapped_limit;     // int, 1000000, -O: limit of the number of ungapped alignments
extern int gv_chunk;              // int, 0, -S: chunk of the first file (from 1), 0 = all
extern int gv_matrix;             // int, 3, -M: scoring preset 0..4
extern int gv_costs[4];           // int[4], 5,-4,-3,-4, -M/-C: match, transversion, transition, other
extern int gv_gap_open;           // int, -16, -M/-G: gap opening cost
extern int gv_gap_ext;            // int, -4, -M/-G: gap extension cost
extern int gv_xdrop;              // int, 25, -X: X-drop threshold
extern double gv_evalue;          // double, 10.0, -E: E-value threshold
extern double gv_lambda;          // double, -1.0, -L: Gumbel lambda (negative: computed)
extern double gv_K;               // double, -1.0, -L: Gumbel K (negative: computed)
extern int gv_gapped_stats;       // int, 0, -g: estimate Lambda and K for gapped alignments
extern int gv_no_cache;           // int, 0, -N: 1 neither reads nor writes the -g cache
extern double gv_len_slope;       // double, -1.0, -g/-L: alignment length per score unit
extern double gv_len_base;        // double, -1.0, -g/-L: alignment length at score 0
                                  //   (gv_len_slope negative: no length correction)
extern int gv_window_min;         // int, 64, -W: minimal grouping window
extern int gv_window_max;         // int, 65536, -W: maximal grouping window
extern double gv_window_coef;     // double, 16.0, -w: window size coefficient, 0 disables
extern int gv_hit_criterion;      // int, 2, -c: 1 or 2 seeds to consider a hit
extern double gv_entropy_min;     // double, 2.8, -e: minimal trinucleotide entropy
extern double gv_trim;            // double, 0.001, -t: trim threshold, 0 = no trim
extern int gv_mutation_rate;      // int, 25, -m: mutation rate in percent
extern int gv_alpha;              // int, 5, -a: statistical tolerance in percent
extern int gv_indel_rate;         // int, 8, -i: indel rate in percent
extern int gv_matrix_given;       // int, 0, -C/-M: 1 when the matrix was given with 16 values
extern int gv_matrix_max;         // int, 0 (5 after the start build): largest |entry| ever built
extern char gv_file_names[2][kFileNameSlot];  // file arguments: first (indexed), second (scanned)
extern int gv_file_count;         // int, 0: number of file names, 0..2
extern int gv_quiet;              // int, 0, -q: 1 leaves out the dots, summary and report
extern FILE* gv_dotplot;          // nullptr, --dotplot: where the SVG dot plot goes
extern const char* gv_dotplot_name;  // nullptr, --dotplot: its file name
extern int gv_threads;            // int, 4, -P: threads that work at once, 1..256
extern int gv_one_to_one;         // int, 0, -1: 1 keeps the one-to-one subset of the alignments
extern FILE* gv_summary;          // nullptr, -y: where the comparison summary goes
extern const char* gv_summary_name;  // nullptr, -y: its file name (.tsv: the machine form)

// Sharded runs (a workflow compares pieces of two inputs and merges the pieces' outputs).
extern long long gv_space1;       // -z: size of the whole first input for E-values, 0 = this run's
extern long long gv_space2;       // -z: the same for the second input
extern int gv_composition_given;  // -Z: 1 when the base counts of the whole inputs were given
extern long long gv_composition[8];  // -Z: A, C, G, T counts (both strands) of the first, second input
extern int gv_stats_only;         // -U: print the whole-input statistics and stop
extern int gv_shard;              // -Y: 1 writes the keyed shard form
extern int gv_shard_record1;      // -Y: index in the whole first input of this run's first record
extern int gv_shard_record2;      // -Y: the same for the second input
extern int gv_shard_records1;     // -Y: number of records of the whole first input
extern const char* gv_merge_list;  // -u: file listing the keyed shard outputs to merge, or nullptr

// Derived by the driver after the command line.
extern double gv_mutation;        // gv_mutation_rate / 100
extern double gv_indel;           // gv_indel_rate / 100
extern double gv_alpha_ratio;     // gv_alpha / 100
extern int gv_rho;                // hit distance along the sequences
extern int gv_delta;              // hit distance across diagonals
extern int gv_lag;                // gv_delta + gv_rho + 1
extern int* gv_delta_shift;       // 2*delta+2 entries: 0,-1,+1,-2,+2,...
extern double gv_time_real;       // wall-clock seconds of the run

// Resets every run parameter to its default (the seed set and matrix are reset by their owners).
void set_default_params();
