// The modes of a sharded comparison: -U prints the statistics of the whole inputs as the
// options that give them to every shard (-z and -Z); -Y runs one shard and writes the keyed
// form; -u merges keyed shard outputs into the output of one run on the whole inputs.
#pragma once

#include "core/options.h"
#include "core/run_sinks.h"
#include "core/search_index.h"
#include "output/display.h"
#include "seeds/seed_set.h"

// -U: streams the input files, prints "-z <m>,<n> -Z <8 counts>" and a newline to the output
// and returns the exit status; with -p auto, seeds becomes the family those sizes choose.
int run_stats_only(const run_options& o, seed_set& seeds, run_sinks& sinks);

// -Y: ends the run with a message when the options ask for what a shard cannot reproduce.
void check_shard_options(const run_options& o);

// After loading, in every run: the statistics of the whole inputs that -z and -Z give must be
// possible for what was loaded (-z at least its letters; -Z counts of both strands, not all
// zero: as a composition it may be scaled, as 1,1,1,1 for a uniform one); ends the run
// otherwise.
void check_whole_input_statistics(const run_options& o, const search_index& index);

// -Y, when the output is written: the shard's digest and record ranges (the loaded stores give
// its record counts); ends the run when the ranges pass the whole inputs' record counts.
shard_identity current_shard_identity(const run_options& o, const search_index& index);

// -u: reads the list of keyed shard outputs, writes the merged output; returns the exit status.
int run_merge(const run_options& o, run_sinks& sinks);
