/*
 * Turns the chunk selection into an inclusive, zero-based range over the first store, then
 * compares chunk sizes with the smallest seed span. The range is set before the size checks, and
 * each store goes through them in turn, the first one before the optional second. A size problem
 * that leaves nothing to work on is an error, while one that may spare other chunks is a warning.
 */
#include "sequence/inputs.h"

#include <cstdio>

#include "core/messages.h"

namespace {

// A chunk exactly as long as the span passes: with span 11, size 11 is fine and 10 is short.
bool any_shorter(const sequence_store* st, int span) {
  for (int i = 0; i < st->nbchunks; ++i)
    if (st->chunksize[i] < span) return true;
  return false;
}

}  // namespace

void check_stores(const sequence_store* first, const sequence_store* second, int chunk,
                  int span_min, int* first_chunk, int* last_chunk, bool pieces) {
  if (chunk > 0) {
    // The selection counts from 1, so 3 needs at least three chunks and gives the range 2 to 2.
    if (first->nbchunks < chunk)
      print_error("selected fasta chunk does not exist in the first file, please check your -S "
                  "parameter");
    *first_chunk = *last_chunk = chunk - 1;
  } else {
    *first_chunk = 0;
    *last_chunk = first->nbchunks - 1;
    if (first->nbchunks > 10) {
      print_warning("the -S 0 parameter enumerates all the first file chunks, indexing one at a "
                    "time : it can be slow !!");
      // With one file this compares the first store with itself, so the hint stays silent.
      if ((second ? second : first)->nbchunks < first->nbchunks)
        std::fputs("  reversing the order of the two files would help...\n", stderr);
    }
  }

  if (first->nbchunks == 0) {
    print_error("first file is empty or incorrect fasta/multifasta file");
  } else if (first->nbchunks == 1 && !pieces) {
    if (first->chunksize[0] < span_min)
      print_error("first file is too small to be indexed with the current seed(s). Please change "
                  "the seed(s) with the \\'-p \\\"<seed pattern>\\\"\\' parameter");
  } else if (chunk > 0) {
    // The index is in range because the selection check above has already refused larger numbers.
    if (first->chunksize[chunk - 1] < span_min)
      print_error("first file selected chunk is too small to be indexed with the current seed(s). "
                  "Please change the seed(s) with the \\'-p \\\"<seed pattern>\\\"\\' parameter");
  } else if (any_shorter(first, span_min)) {
    print_warning("first file contains small chunk(s) that is/(are) too small to be indexed with "
                  "the current seed(s) and will be ignored. Please change the seed(s) with the "
                  "\\'-p \\\"<seed pattern>\\\"\\' parameter");
  }

  if (!second) return;
  if (second->nbchunks == 0) {
    print_error("second file is empty or incorrect fasta/multifasta file");
  } else if (second->nbchunks == 1 && !pieces) {
    // A lone short chunk is fatal here, but with pieces set it falls through to the warning below.
    if (second->chunksize[0] < span_min)
      print_error("second file is too small to be processed with the current seed(s). Please "
                  "change the seed(s) with the \\'-p \\\"<seed pattern>\\\"\\' parameter");
  } else if (any_shorter(second, span_min)) {
    print_warning("second file contains small chunk(s) that is/(are) too small to be processed "
                  "with the current seed(s) and will be ignored. Please change the seed(s) with "
                  "the \\'-p \\\"<seed pattern>\\\"\\' parameter");
  }
}
