// The checks of the loaded stores: the chunk selection and the sizes against the seeds.
// Every check error ends the run with status 1; the warnings let it go on.
#pragma once

#include "sequence/store.h"

// The checks of the loaded stores: second is nullptr with one file; chunk is -S (0 = all) and
// span_min the smallest seed span. Gives the chunk range, or ends the run. A piece of a larger
// input (a shard) may be one chunk that is too small: it gets the warning of the whole input.
void check_stores(const sequence_store* first, const sequence_store* second, int chunk,
                  int span_min, int* first_chunk, int* last_chunk, bool pieces = false);
