#include "sequence/inputs.h"

#include <cstdio>

#include "driver/cmdline.h"
#include "driver/messages.h"
#include "driver/params.h"
#include "driver/run_state.h"
#include "seeds/seed_patterns.h"
#include "sequence/loader.h"
#include "sequence/reverse.h"

namespace {

bool any_shorter(const sequence_store* st, int span) {
  for (int i = 0; i < st->nbchunks; ++i)
    if (st->chunksize[i] < span) return true;
  return false;
}

}  // namespace

void check_stores(const sequence_store* first, const sequence_store* second, int chunk,
                  int span_min, int* first_chunk, int* last_chunk) {
  if (chunk > 0) {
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
      if ((second ? second : first)->nbchunks < first->nbchunks)
        std::fputs("  reversing the order of the two files would help...\n", stderr);
    }
  }

  if (first->nbchunks == 0) {
    print_error("first file is empty or incorrect fasta/multifasta file");
  } else if (first->nbchunks == 1) {
    if (first->chunksize[0] < span_min)
      print_error("first file is too small to be indexed with the current seed(s). Please change "
                  "the seed(s) with the \\'-p \\\"<seed pattern>\\\"\\' parameter");
  } else if (chunk > 0) {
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
  } else if (second->nbchunks == 1) {
    if (second->chunksize[0] < span_min)
      print_error("second file is too small to be processed with the current seed(s). Please "
                  "change the seed(s) with the \\'-p \\\"<seed pattern>\\\"\\' parameter");
  } else if (any_shorter(second, span_min)) {
    print_warning("second file contains small chunk(s) that is/(are) too small to be processed "
                  "with the current seed(s) and will be ignored. Please change the seed(s) with "
                  "the \\'-p \\\"<seed pattern>\\\"\\' parameter");
  }
}

void load_inputs(int* first_chunk, int* last_chunk) {
  if (gv_file_count == 0) option_error("No file found", " ... ", "give at least one file ...");
  if (gv_lowercase) apply_lowercase_mask();
  g_store1 = CreateData(gv_file_names[0]);
  g_store2 = gv_file_count == 2 ? CreateData(gv_file_names[1]) : g_store1;
  check_stores(g_store1, gv_file_count == 2 ? g_store2 : nullptr, gv_chunk, gp_motif_span_min,
               first_chunk, last_chunk);
  g_dots = ComputeDotsTable(g_store1->nbchunks, g_store1->chunksize);
}
