// The run's derivation of its scoring values, in two steps that fill a derived_values record:
// derive_distances (after the command line, before loading, so that settings that no search
// can use are refused before the inputs are read): the rates as fractions, rho from the first
// seed's bitweight, delta, the lag, the probe shifts and the codes no seed may cover.
// derive_scoring (after loading both stores): the trinucleotide pair table, the base
// frequencies and pair probabilities, the matrix of the options with its composition
// correction (and its warning; never after a 16-value -C), and Lambda and K unless -L gave
// them. With -g the driver then fits those of gapped alignments and gives them to
// use_gapped_stats. The rest reads the derived record: E-values and score thresholds.
// With -Z the composition is the given one of the whole inputs instead of the stores'.
#pragma once

#include <cstdint>

#include "core/derived_values.h"
#include "core/options.h"
#include "scoring/gapped_stats.h"
#include "sequence/store.h"

void derive_distances(const run_options& o, int seed_bitweight, derived_values* d);
// True when -g asks for gapped statistics that -L did not give. second is first with one file.
bool derive_scoring(const run_options& o, const sequence_store& first, const sequence_store& second,
                    derived_values* d);
// Lambda, K and the length correction in use from a -g estimate.
void use_gapped_stats(const gapped_stats& g, derived_values* d);

// The lengths of the search space: m and n, less the expected alignment length when a length
// correction is set (-g, or four -L values).
void search_lengths(const derived_values& d, double m, double n, double* m_eff, double* n_eff);
// E-value of score S between lengths m and n, in the search space search_lengths gives.
double run_evalue(const derived_values& d, double m, double n, int S);
// The bit score of S that goes with those E-values.
double run_bitscore(const derived_values& d, int S);

// The search-space sizes of the first and second input: the -z sizes of the whole inputs when
// given, else run_size (what this run loaded).
std::int64_t search_space1(const run_options& o, int run_size);
std::int64_t search_space2(const run_options& o, int run_size);

// m, n: lengths of the compared texts; thresholds for max(-E, 10) and for -E.
void chunk_thresholds(const run_options& o, const derived_values& d, std::int64_t m, std::int64_t n,
                      int* min_score_display, int* min_score);
