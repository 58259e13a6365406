// The genome-comparison steps of a run: the one-to-one subset (-1, and -d vcf, which writes
// the variants of that subset) and the comparison summary (-y), which is always computed from
// the one-to-one subset, whether or not the main output keeps it.
#pragma once

#include "align/ma.h"
#include "core/options.h"
#include "core/run_sinks.h"
#include "output/result_context.h"
#include "output/summary.h"

// True when an option asks for the one-to-one subset.
bool wants_one_to_one_set(const run_options& o);

// With -1 or -d vcf, replaces the result list by its one-to-one subset (in the sort order),
// and sets *notes to what the pass learnt from the whole result.
void apply_one_to_one(const result_context& ctx, MA_list* result, comparison_notes* notes);

// With -y, writes the summary of the one-to-one subset of the list at head (the list itself
// when apply_one_to_one kept it, with ctx.notes) to the summary stream of sinks, which it closes and clears.
void write_comparison_summary(const result_context& ctx, run_sinks* sinks, const MA* head);
