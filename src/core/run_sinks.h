// The streams a run writes its results to.
#pragma once

#include <cstdio>

struct run_sinks {
  FILE* output = stdout;  // -o: where alignments are written
  FILE* dotplot = nullptr;  // --dotplot: where the SVG dot plot goes
  FILE* summary = nullptr;  // -y: where the comparison summary goes
};
