// The run driver after the command line: preparation, the chunk loop with one thread per
// strand, the merges, the output and the reports.
#pragma once

#include <cstddef>
#include <functional>

#include "engine/run_records.h"

struct MA;
struct first_input;
struct result_context;

// Stack of a strand thread: the scan, the assembly of the last lists and the post-processing.
// None of them recurses (the trees are walked along a bounded path) and the largest frame, the
// scanner's, takes about 14 KB: runs of every format go through in 64 KB, so this leaves a wide
// margin, sanitizer builds included, without reserving address space a memory limit counts.
constexpr std::size_t kStrandStackBytes = std::size_t{2} << 20;

// Runs the search and writes results and reports; returns the status of a normal end (0).
// results, when set, receives the final list once it is written. The scoring set-up settles
// the run's Lambda, K and length correction in run.options, its derived values in run.derived.
// With first, the first input is that one, read before (and its reverse complement, when it
// has one and the run does not mask repeats): the run loads only the second input.
int run_driver(run_records& run,
               const std::function<void(const result_context& ctx, const MA* head)>& results = {},
               const first_input* first = nullptr);
