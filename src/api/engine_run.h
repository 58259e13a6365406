// Where the library meets the engine as it stands: the command line's run, made in process.
// A run keeps all it writes in its own records, so runs from several threads go side by side.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "drav/drav.h"

struct first_input;

namespace drav::detail {

// Runs `drav -q args...`. With out, the records go to out->output and the alignments of the
// final list to out->alignments (args must not hold -o); without, args name the -o file.
// With first, the first file of args is that input, read before: only the second is loaded.
// A failure throws drav::error.
void run_engine(const std::vector<std::string>& args, result* out, const first_input* first = nullptr);

// Reads the first input of an index once: the file at path as `drav opts path` loads it, with
// its reverse complement unless opts.reverse is 0.
std::shared_ptr<const first_input> load_first(const std::string& path, const options& opts);

// The options' command-line checks alone (a parse against /dev/null, nothing read).
void check_arguments(const std::vector<std::string>& args);

}  // namespace drav::detail
