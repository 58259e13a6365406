#include "driver/load.h"

#include "core/params.h"
#include "core/run_state.h"
#include "driver/cmdline.h"
#include "scoring/setup.h"
#include "seeds/seed_patterns.h"
#include "sequence/inputs.h"
#include "sequence/loader.h"
#include "sequence/reverse.h"

long first_text_length(const sequence_store* s) {
  return gv_chunk > 0 && gv_chunk <= s->nbchunks ? s->chunksize[gv_chunk - 1] : s->size;
}

void load_inputs(int* first_chunk, int* last_chunk) {
  if (gv_file_count == 0) option_error("No file found", " ... ", "give at least one file ...");
  if (gv_lowercase) apply_lowercase_mask();
  g_store1 = CreateData(gv_file_names[0]);
  g_store2 = gv_file_count == 2 ? CreateData(gv_file_names[1]) : g_store1;
  // A shard chooses by the sizes of the whole inputs, as one run on them does.
  if (gp_motif_auto)
    install_seed_family(choose_seed_family(
        static_cast<double>(search_space1(static_cast<int>(first_text_length(g_store1)))),
        static_cast<double>(search_space2(g_store2->size))));
  check_stores(g_store1, gv_file_count == 2 ? g_store2 : nullptr, gv_chunk, gp_motif_span_min,
               first_chunk, last_chunk, gv_shard != 0);
  g_dots = ComputeDotsTable(g_store1->nbchunks, g_store1->chunksize);
}
