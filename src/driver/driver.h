// The run driver after the command line: preparation, the chunk loop with one thread per
// strand, the merges, the output and the reports.
#pragma once

#include <cstddef>
#include <functional>

#include "core/options.h"

struct MA;
struct result_context;

// Stack of a strand thread: the scan, the assembly of the last lists and the post-processing;
// the deepest chains (tree walks of the regrouping, the kernels) fit well within this.
constexpr std::size_t kStrandStackBytes = std::size_t{64} << 20;

// Runs the search and writes results and reports; returns the status of a normal end (0).
// results, when set, receives the final list once it is written.
int run_driver(const run_options& o,
               const std::function<void(const result_context& ctx, const MA* head)>& results = {});
