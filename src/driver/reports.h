// The parameter summary and the statistics report, written on the error stream after the output.
#pragma once

struct feature;

void print_parameter_summary();
// f_fwd and f_rev are the two strand records (the strand block sums them).
void print_statistics_report(const feature* f_fwd, const feature* f_rev);
