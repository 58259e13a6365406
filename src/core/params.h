// Run parameters while the subsystems move to receiving them as arguments: the process's one
// options record, derived values and sinks, and the old names as references into them.
#pragma once

#include <cstdio>

#include "core/derived_values.h"
#include "core/options.h"
#include "core/run_sinks.h"

extern run_options g_options;
extern derived_values g_derived;
extern run_sinks g_sinks;

inline int& gv_display = g_options.display;
inline int& gv_reverse = g_options.reverse;
inline int& gv_lowercase = g_options.lowercase;
inline int& gv_mask_repeats = g_options.mask_repeats;
inline int& gv_sort = g_options.sort;
inline int& gv_sort_order = g_options.sort_order;
inline int& gv_sort_key = g_options.sort_key;
inline int& gv_sort_chunk_key = g_options.sort_chunk_key;
inline const char*& gv_output_name = g_options.output_name;
inline int& gv_tandem = g_options.tandem;
inline int& gv_ungapped_limit = g_options.ungapped_limit;
inline int& gv_chunk = g_options.chunk;
inline int& gv_matrix = g_options.matrix;
inline int (&gv_costs)[4] = g_options.costs;
inline int& gv_gap_open = g_options.gap_open;
inline int& gv_gap_ext = g_options.gap_ext;
inline int& gv_xdrop = g_options.xdrop;
inline double& gv_evalue = g_options.evalue;
inline double& gv_lambda = g_options.lambda;
inline double& gv_K = g_options.K;
inline int& gv_gapped_stats = g_options.gapped_stats;
inline int& gv_no_cache = g_options.no_cache;
inline double& gv_len_slope = g_options.len_slope;
inline double& gv_len_base = g_options.len_base;
inline int& gv_window_min = g_options.window_min;
inline int& gv_window_max = g_options.window_max;
inline double& gv_window_coef = g_options.window_coef;
inline int& gv_hit_criterion = g_options.hit_criterion;
inline double& gv_entropy_min = g_options.entropy_min;
inline double& gv_trim = g_options.trim;
inline int& gv_mutation_rate = g_options.mutation_rate;
inline int& gv_alpha = g_options.alpha;
inline int& gv_indel_rate = g_options.indel_rate;
inline int& gv_matrix_given = g_options.matrix_given;
inline char (&gv_file_names)[2][kFileNameSlot] = g_options.file_names;
inline int& gv_file_count = g_options.file_count;
inline int& gv_quiet = g_options.quiet;
inline const char*& gv_dotplot_name = g_options.dotplot_name;
inline int& gv_threads = g_options.threads;
inline int& gv_one_to_one = g_options.one_to_one;
inline const char*& gv_summary_name = g_options.summary_name;
inline long long& gv_space1 = g_options.space1;
inline long long& gv_space2 = g_options.space2;
inline int& gv_composition_given = g_options.composition_given;
inline long long (&gv_composition)[8] = g_options.composition;
inline int& gv_stats_only = g_options.stats_only;
inline int& gv_shard = g_options.shard;
inline int& gv_shard_record1 = g_options.shard_record1;
inline int& gv_shard_record2 = g_options.shard_record2;
inline int& gv_shard_records1 = g_options.shard_records1;
inline int& gv_shard_records2 = g_options.shard_records2;
inline const char*& gv_merge_list = g_options.merge_list;
inline int& gv_matrix_max = g_derived.matrix_max;
inline double& gv_mutation = g_derived.mutation;
inline double& gv_indel = g_derived.indel;
inline double& gv_alpha_ratio = g_derived.alpha_ratio;
inline int& gv_rho = g_derived.rho;
inline int& gv_delta = g_derived.delta;
inline int& gv_lag = g_derived.lag;
inline int*& gv_delta_shift = g_derived.delta_shift;
inline double& gv_time_real = g_derived.time_real;
inline FILE*& gv_output = g_sinks.output;
inline FILE*& gv_dotplot = g_sinks.dotplot;
inline FILE*& gv_summary = g_sinks.summary;

// Resets every run parameter to its default (the seed set and matrix are reset by their owners).
void set_default_params();

// Transitional, while the scoring set-up and the loader read the run's options and seed set here
// and leave what they derive here: the run's records in, and what they settled back out
// (Lambda, K and the length correction; rates, distances, the matrix's largest entry).
void publish_for_scoring(const run_options& o, const seed_set& seeds);
void take_scoring_results(run_options* o, derived_values* d);
