// The parameter summary and the statistics report, written on the error stream after the output.
#pragma once

#include "core/derived_values.h"
#include "core/options.h"
#include "core/search_index.h"
#include "seeds/seed_set.h"

struct feature;
struct gapped_origin;

// o: the options with the Lambda, K and length correction in use; seeds: the run's seed set.
void print_parameter_summary(const run_options& o, const derived_values& d, const search_index& index);
// f_fwd and f_rev are the two strand records (the strand block sums them); origin: where the
// -g statistics came from (null without -g); d: rho, delta and the real time spent.
void print_statistics_report(const run_options& o, const derived_values& d, const feature* f_fwd,
                             const feature* f_rev, const gapped_origin* origin);
