// The genome-comparison steps of a run: the one-to-one subset (-1, and -d vcf, which writes
// the variants of that subset) and the comparison summary (-y), which is always computed from
// the one-to-one subset, whether or not the main output keeps it.
#pragma once

#include "align/ma.h"

// True when an option asks for the one-to-one subset.
bool wants_one_to_one_set();

// With -1 or -d vcf, replaces the result list by its one-to-one subset (in the sort order).
void apply_one_to_one(MA_list* result);

// With -y, writes the summary of the one-to-one subset of the list at head (the list itself
// when apply_one_to_one kept it) to the summary file, which it closes.
void write_comparison_summary(const MA* head);
