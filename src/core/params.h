// Run parameters while the scoring set-up and the loader move to receiving them as arguments:
// the process's one options record and derived values, and the old names as references into
// them.
#pragma once

#include "core/derived_values.h"
#include "core/options.h"

extern run_options g_options;
extern derived_values g_derived;

inline int& gv_reverse = g_options.reverse;
inline int (&gv_costs)[4] = g_options.costs;
inline double& gv_evalue = g_options.evalue;
inline double& gv_lambda = g_options.lambda;
inline double& gv_K = g_options.K;
inline int& gv_gapped_stats = g_options.gapped_stats;
inline double& gv_len_slope = g_options.len_slope;
inline double& gv_len_base = g_options.len_base;
inline int& gv_mutation_rate = g_options.mutation_rate;
inline int& gv_alpha = g_options.alpha;
inline int& gv_indel_rate = g_options.indel_rate;
inline int& gv_matrix_given = g_options.matrix_given;
inline int& gv_threads = g_options.threads;
inline long long& gv_space1 = g_options.space1;
inline long long& gv_space2 = g_options.space2;
inline int& gv_composition_given = g_options.composition_given;
inline long long (&gv_composition)[8] = g_options.composition;
inline int& gv_matrix_max = g_derived.matrix_max;
inline double& gv_mutation = g_derived.mutation;
inline double& gv_indel = g_derived.indel;
inline double& gv_alpha_ratio = g_derived.alpha_ratio;
inline int& gv_rho = g_derived.rho;
inline int& gv_delta = g_derived.delta;
inline int& gv_lag = g_derived.lag;
// The derived tables under their old names.
inline int* (&score_matrix)[kScoreCodes] = g_derived.matrix.rows;
inline std::array<std::uint8_t, kCodeCount>& code_masked = g_derived.code_masked;

// Resets every run parameter to its default (the seed set and matrix are reset by their owners).
void set_default_params();
