// Where the library meets the engine as it stands: the command line's run, made in process.
// A run keeps all it writes in its own records, so runs from several threads go side by side.
#pragma once

#include <string>
#include <vector>

#include "drav/drav.h"

namespace drav::detail {

// Runs `drav -q args...`. With out, the records go to out->output and the alignments of the
// final list to out->alignments (args must not hold -o); without, args name the -o file.
// A failure throws drav::error.
void run_engine(const std::vector<std::string>& args, result* out);

// The options' command-line checks alone (a parse against /dev/null, nothing read).
void check_arguments(const std::vector<std::string>& args);

}  // namespace drav::detail
