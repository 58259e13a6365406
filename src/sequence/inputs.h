// The driver's loading steps: the named files into the run's stores, the -l mask, the chunk
// selection and size checks against the seeds, and the progress dots table.
// Every check error ends the run with status 1; the warnings let it go on.
#pragma once

#include "sequence/store.h"

// After the command line (and the derived rates): fills g_store1, g_store2 (the same store with
// one file) and g_dots, and gives the first and last chunk index of the first file to process.
void load_inputs(int* first_chunk, int* last_chunk);

// The checks of the loaded stores: second is nullptr with one file; chunk is -S (0 = all) and
// span_min the smallest seed span. Gives the chunk range, or ends the run.
void check_stores(const sequence_store* first, const sequence_store* second, int chunk,
                  int span_min, int* first_chunk, int* last_chunk);
