/*
 * Runs a whole comparison: it loads the inputs, sets up the scoring, searches the first input
 * chunk by chunk and writes the merged result. For each chunk, run_driver fills one feature per
 * strand, starts a thread for each strand asked for and joins them before it adds their alignments
 * to the result list. A strand thread scans, then regroups, filters and sorts its own list, so the
 * strands share only the stores, which they read, and the progress messages. The two features
 * serve all chunks in turn, which is why prepare_strand must come before each start.
 */
#include "driver/driver.h"

#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "align/ma.h"
#include "core/feature.h"
#include "core/messages.h"
#include "core/params.h"
#include "core/progress.h"
#include "core/run_state.h"
#include "driver/load.h"
#include "driver/memory_check.h"
#include "driver/reports.h"
#include "output/display.h"
#include "output/dotplot.h"
#include "output/writer.h"
#include "postproc/filter.h"
#include "postproc/regroup.h"
#include "postproc/sort.h"
#include "scoring/setup.h"
#include "seeds/hit_scan.h"
#include "seeds/seed_patterns.h"
#include "sequence/inputs.h"
#include "sequence/reverse.h"

namespace {

// The six progress messages of the strand threads, each written once by the last strand to arrive.
struct progress_message {
  pthread_mutex_t lock;
  int count;
};
progress_message g_messages[6] = {{PTHREAD_MUTEX_INITIALIZER, 0}, {PTHREAD_MUTEX_INITIALIZER, 0},
                                  {PTHREAD_MUTEX_INITIALIZER, 0}, {PTHREAD_MUTEX_INITIALIZER, 0},
                                  {PTHREAD_MUTEX_INITIALIZER, 0}, {PTHREAD_MUTEX_INITIALIZER, 0}};

// Each strand calls this at the same points, and the count tells which one is last. With
// gv_reverse 2 the first call raises it to 1 and stays silent, the second reaches 2 and writes;
// with 0 or 1 the only strand writes at once.
void progress_message_once(int which, const char* text) {
  if (gv_quiet) return;
  progress_message& m = g_messages[which];
  pthread_mutex_lock(&m.lock);
  if (++m.count >= gv_reverse) {
    std::fputs(text, stderr);
    std::fflush(nullptr);
  }
  pthread_mutex_unlock(&m.lock);
}

long cpu_clock() { return static_cast<long>(std::clock()); }

void* strand_thread(void* arg) {
  auto* f = static_cast<feature*>(arg);
  const sequence_store* s1 = g_store1;
  const sequence_store* s2 = g_store2;
  // Two files, or one file of several chunks, scan the chunk against all of the second store. A
  // single chunk compared with itself has its own scans, one for each strand.
  if (gv_file_count == 2 || s1->nbchunks >= 2) {
    scan_chunks(f->chunk_text, f->chunk_length, s2->data, s2->size, s2->nbchunks, s2->chunkname, s2->chunksize,
                s2->chunkstart, f);
  } else if (f->reverse) {
    scan_reverse(f->chunk_text, s1->data + s1->chunkstart[f->chunk1], f->chunk_length, f);
  } else {
    scan_self(f->chunk_text, f->chunk_length, f);
  }
  // The messages stand outside the tests for an empty list: a strand without alignments must still
  // be counted, or with both strands the count would stop at 1 and the text never appear.
  if (gv_chunk != 0) progress_message_once(0, "\n\n grouping   ....  ");
  if (f->alignments.head) regroup_alignments(f);
  if (gv_chunk != 0) {
    progress_message_once(1, "finished\n");
    progress_message_once(2, " filtering   ...  ");
  }
  if (f->alignments.head) filter_alignments(f, f->chunk_text, s2->data, s2->chunkstart);
  if (gv_chunk != 0) {
    progress_message_once(3, "finished\n");
    progress_message_once(4, " sorting   .....  ");
  }
  if (f->alignments.head) sort_strand_list(f);
  if (gv_chunk != 0) progress_message_once(5, "finished\n");
  long now = cpu_clock();
  f->time_postproc += now - f->clock_mark;
  f->clock_mark = now;
  return nullptr;
}

// A failed start must not return, since run_driver joins f->thread without a check.
void start_strand(feature* f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kStrandStackBytes);
  int rc = pthread_create(&f->thread, &attr, strand_thread, f);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    if (gv_line_open.exchange(0)) std::fputc('\n', stderr);
    std::fputs("* Error : \"cant create thread\"\n", stderr);
    std::fputs("please use mono-threaded drav\n", stderr);
    drav_exit(1);
  }
}

// Clears what one chunk leaves in the feature. The time totals are not touched, so they add up
// over the chunks until the report. It runs for both strands even if only one is searched, which
// leaves the other with an empty list.
void prepare_strand(feature* f, int chunk, int reverse, int min_display, int min_score) {
  const sequence_store* s1 = g_store1;
  f->alignments.head = f->alignments.tail = nullptr;
  f->scan_pos = 0;
  f->chunk2 = 0;
  f->diag_offset = 0;
  f->progress_dots = 0;
  f->min_score_display = min_display;
  f->scan_threshold = min_display;
  f->min_score = min_score;
  const std::uint8_t* base = reverse ? g_data_rev : s1->data;  // no reverse text with -r 0
  f->chunk_text = base ? base + s1->chunkstart[chunk] : nullptr;
  f->chunk_length = s1->chunksize[chunk];
  f->reverse = reverse;
  f->chunk1 = chunk;
  f->clock_mark = cpu_clock();
}

}  // namespace

int run_driver() {
  int first_chunk = 0, last_chunk = 0;
  // Rates, rho, delta, lag: before anything is loaded, unless -p auto still has to pick the
  // seeds (and so rho) from the input sizes.
  if (!gp_motif_auto) derive_rates_and_distances();
  load_inputs(&first_chunk, &last_chunk);  // also applies the -l mask first
  if (gp_motif_auto) derive_rates_and_distances();
  check_run_memory(first_chunk, last_chunk);  // before anything is built on the stores
  // Comes after the load and the rates, and before chunk_thresholds turns search sizes into score
  // limits.
  prepare_scoring();
  if (gv_reverse != 0) {
    const sequence_store* s1 = g_store1;
    g_data_rev = CreateDataReverseComplement(s1->data, s1->size, s1->nbchunks, s1->chunksize, s1->chunkstart);
  }
  // The clock starts here, so the real time reported leaves out loading and scoring set-up; it
  // counts whole seconds.
  std::time_t start = std::time(nullptr);

  feature* fw = InitFeature();
  feature* rv = InitFeature();
  MA_list result{nullptr, nullptr};

  for (int c = first_chunk; c <= last_chunk; ++c) {
    // With -S the chunk alone is the first side of the search space; otherwise it is the whole
    // first input, so all chunks get the same thresholds.
    const std::int64_t m = gv_chunk != 0 ? g_store1->chunksize[c] : search_space1(g_store1->size);
    const std::int64_t n = search_space2(g_store2->size);
    int min_display = 0, min_score = 0;
    chunk_thresholds(m, n, &min_display, &min_score);
    prepare_strand(fw, c, 0, min_display, min_score);
    prepare_strand(rv, c, 1, min_display, min_score);
    if (g_store1->chunksize[c] < gp_motif_span_min) {
      // No window fits: the chunk cannot give a hit (the checks warned that it is ignored).
      // Skipping it spares two threads and two scans per tiny record; its dots are still drawn.
      if (gv_reverse != 1) show_progress(1, 1, fw);
      // Position 1 of length 1 makes all dots due at once: for a width of 40, the loop stops when
      // 40 * 1 < 1 * 40 fails.
      if (gv_reverse != 0) show_progress(1, 1, rv);
      continue;
    }
    // gv_reverse 0 starts the forward strand alone, 1 the reverse alone, 2 both; the joins repeat
    // the same tests so that only started threads are joined.
    if (gv_reverse != 1) start_strand(fw);
    if (gv_reverse != 0) start_strand(rv);
    if (gv_reverse != 1) pthread_join(fw->thread, nullptr);
    if (gv_reverse != 0) pthread_join(rv->thread, nullptr);

    // Safe to read both lists only after the joins, and needed before the next prepare_strand
    // clears their heads.
    add_chunk_alignments(&result, fw, rv);
  }
  // The list is complete only after the last chunk, and the output and the plot below both read it
  // in this final order.
  final_ordering(&result);
  if (gv_shard)
    display_keyed(result.head, fw->TUcount, rv->TUcount);
  else
    display_list(result.head);
  out_finish();
  if (gv_dotplot != nullptr) write_dotplot(result.head);
  gv_time_real = static_cast<double>(std::time(nullptr) - start);
  if (!gv_quiet) {
    print_parameter_summary();
    print_statistics_report(fw, rv);
  }
  return 0;
}
