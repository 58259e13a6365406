// The parameter summary and the statistics report, written on the error stream after the output.
#pragma once

struct feature;
struct gapped_origin;

void print_parameter_summary();
// f_fwd and f_rev are the two strand records (the strand block sums them); origin: where the
// -g statistics came from (null without -g).
void print_statistics_report(const feature* f_fwd, const feature* f_rev, const gapped_origin* origin);
