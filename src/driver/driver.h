// The run driver after the command line: preparation, the chunk loop with one thread per
// strand, the merges, the output and the reports.
#pragma once

// Runs the search and writes results and reports; returns the status of a normal end (0).
int run_driver();
