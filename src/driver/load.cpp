#include "driver/load.h"

#include <sys/stat.h>

#include "core/messages.h"
#include "core/params.h"
#include "core/run_state.h"
#include "driver/cmdline.h"
#include "scoring/setup.h"
#include "seeds/seed_patterns.h"
#include "sequence/file_text.h"
#include "sequence/inputs.h"
#include "sequence/loader.h"
#include "sequence/repeat_mask.h"
#include "sequence/reverse.h"

namespace {

// True when both names lead to one stream that can be read only once (the same FIFO, or
// /dev/stdin twice): a second open would wait for a writer that has gone.
bool one_stream_twice(const char* a, const char* b) {
  struct stat sa {}, sb {};
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino && !S_ISREG(sa.st_mode);
}

}  // namespace

long first_text_length(const sequence_store* s) {
  return gv_chunk > 0 && gv_chunk <= s->nbchunks ? s->chunksize[gv_chunk - 1] : s->size;
}

void load_inputs(int* first_chunk, int* last_chunk) {
  if (gv_file_count == 0) option_error("No file found", " ... ", "give at least one file ...");
  if (gv_file_count == 2 && one_stream_twice(gv_file_names[0], gv_file_names[1])) {
    // Read once; two stores of the same text make the run of a file given twice.
    file_text text;
    read_file_text(gv_file_names[0], &text, true);
    const int segments = load_segments(text.size, gv_threads);
    g_store1 = CreateDataFromText(gv_file_names[0], text.bytes, text.size, kStoreLettersMax, segments);
    g_store2 = CreateDataFromText(gv_file_names[1], text.bytes, text.size, kStoreLettersMax, segments);
    release_file_text(&text);
  } else {
    g_store1 = CreateData(gv_file_names[0], gv_threads);
    g_store2 = gv_file_count == 2 ? CreateData(gv_file_names[1], gv_threads) : g_store1;
  }
  // A shard chooses by the sizes of the whole inputs, as one run on them does.
  if (gp_motif_auto)
    install_seed_family(choose_seed_family(
        static_cast<double>(search_space1(g_options, static_cast<int>(first_text_length(g_store1)))),
        static_cast<double>(search_space2(g_options, g_store2->size))));
  // Each first-file record long enough for the seeds is indexed and scanned on its own, tens
  // of microseconds at least apiece; the second file's records cost nothing each. Millions of
  // them (reads) as the first file would run for hours: refused before any work, with the way
  // out.
  if (gv_chunk == 0) {
    int indexed = 0;
    for (int c = 0; c < g_store1->nbchunks; ++c)
      indexed += g_store1->chunksize[c] >= gp_motif_span_min;
    if (indexed >= kFirstFileRecordsMax)
      print_error("the first file holds %d records to index: each is indexed and scanned on its "
                  "own, which takes hours for millions of records; give this file second (it is "
                  "then scanned in one pass; the two files swap places in the output), or select "
                  "records with -S",
                  indexed);
  }
  if (gv_mask_repeats) {
    // Lower case then marks the repeats; a self comparison has one store to mask.
    std::uint8_t* texts[2] = {g_store1->data, g_store2->data};
    const int sizes[2] = {g_store1->size, g_store2->size};
    mask_repeats(texts, sizes, g_store2 == g_store1 ? 1 : 2);
  }
  check_stores(g_store1, gv_file_count == 2 ? g_store2 : nullptr, gv_chunk, gp_motif_span_min,
               first_chunk, last_chunk, gv_shard != 0);
  g_dots = ComputeDotsTable(g_store1->nbchunks, g_store1->chunksize, gv_reverse);
}
