// What one run owns from its command line to its reports, passed to every step that reads it.
#pragma once

#include "core/derived_values.h"
#include "core/messages.h"
#include "core/options.h"
#include "core/output_files.h"
#include "core/run_sinks.h"
#include "seeds/search_context.h"

struct run_records {
  // As parsed; the scoring set-up then settles Lambda, K and the length correction in use.
  run_options options;
  derived_values derived;
  run_sinks sinks;
  output_files files;  // the temporary files of the named sinks
  search_shared shared;
  progress_line* progress = nullptr;  // the stderr line of the progress dots
};
