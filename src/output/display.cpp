#include "output/display.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <string>

#include "core/checksum.h"
#include "core/messages.h"
#include "core/params.h"
#include "core/run_state.h"
#include "core/threads.h"
#include "output/alignment_text.h"
#include "output/dotplot.h"
#include "output/formats.h"
#include "output/psl.h"
#include "output/reconstruct.h"
#include "output/writer.h"
#include "postproc/sort.h"
#include "scoring/setup.h"
#include "scoring/statistics.h"

namespace {

// The values every record format draws from.
struct record {
  const MA* a;
  const char* name1;
  const char* name2;
  long S1, S2, L1, L2;
  long mism, gap_cols, alen;
  double pid;
  long m;
  double E, B;
  char fr, sign;
  long fwd_begin, fwd_end;
  const std::uint8_t* text1;  // chunk chunk1 on the processed strand
  const std::uint8_t* text2;  // chunk chunk2
};

record make_record(const MA* a) {
  record r;
  r.a = a;
  r.name1 = g_store1->chunkname[a->chunk1];
  r.name2 = g_store2->chunkname[a->chunk2];
  r.S1 = g_store1->chunksize[a->chunk1];
  r.S2 = g_store2->chunksize[a->chunk2];
  r.L1 = a->right1 - a->left1;
  r.L2 = a->right2 - a->left2;
  r.mism = a->stats[kTs] + a->stats[kTv];
  r.gap_cols = a->stats[kGapCols];
  std::int32_t columns = static_cast<std::int32_t>(r.L1 + r.L2 + r.gap_cols);
  r.alen = columns / 2;
  r.pid = 100.0 + 100.0 * static_cast<double>(-2 * (r.mism + r.gap_cols)) / columns;
  r.m = gv_chunk != 0 ? r.S1 : static_cast<long>(search_space1(g_store1->size));
  r.E = run_evalue(static_cast<double>(r.m), static_cast<double>(search_space2(g_store2->size)),
                   a->score);
  r.B = bitscore(gv_K, gv_lambda, a->score);
  r.fr = a->reverse ? 'r' : 'f';
  r.sign = a->reverse ? '-' : '+';
  r.fwd_begin = a->reverse ? r.S1 - a->right1 : a->left1;
  r.fwd_end = a->reverse ? r.S1 - a->left1 : a->right1;
  const std::uint8_t* data1 = a->reverse ? g_data_rev : g_store1->data;
  r.text1 = data1 + g_store1->chunkstart[a->chunk1];
  r.text2 = g_store2->data + g_store2->chunkstart[a->chunk2];
  return r;
}

void write_positions(const record& r) {
  const MA* a = r.a;
  if (a->reverse)
    out_printf("*(%ld-%ld)(%ld-%ld)", r.S1 - a->left1, r.S1 - a->right1 + 1, long{a->left2} + 1,
               long{a->right2});
  else
    out_printf("*(%ld-%ld)(%ld-%ld)", long{a->left1} + 1, long{a->right1}, long{a->left2} + 1,
               long{a->right2});
  out_printf(" Ev: %g s: %ld/%ld %c\n", r.E, r.L1, r.L2, r.fr);
}

void write_full(const record& r) {
  const MA* a = r.a;
  write_positions(r);
  out_printf("* \"%s\" (%ld bp) / \"%s\" (%ld bp)\n", r.name1, r.S1, r.name2, r.S2);
  out_printf("* score = %ld : bitscore = %.2f\n", long{a->score},
             static_cast<double>(static_cast<float>(r.B)));
  const std::int32_t* mc = a->stats + kMutCodon1;
  float p = static_cast<float>(triplet_multinomial(mc[0], mc[1], mc[2]));
  out_printf("* mutations per triplet %ld, %ld, %ld (%.2e) | ts : %ld tv : %ld | entropy : %g\n\n",
             long{mc[0]}, long{mc[1]}, long{mc[2]}, static_cast<double>(p), long{a->stats[kTs]},
             long{a->stats[kTv]}, static_cast<double>(a->entropy));
  MA_display(r.text1, r.text2, a);
}

void write_blast(const record& r) {
  const MA* a = r.a;
  out_printf("%s\t%s\t", r.name1, r.name2);
  out_printf("%3.2f\t", r.pid);
  out_printf("%ld\t", r.alen);
  out_printf("%ld\t%ld\t", r.mism, long{a->stats[kGapOpens1]} + a->stats[kGapOpens2]);
  if (a->reverse)
    out_printf("%ld\t%ld\t%ld\t%ld\t", r.S1 - a->right1 + 1, r.S1 - a->left1, long{a->right2},
               long{a->left2} + 1);
  else
    out_printf("%ld\t%ld\t%ld\t%ld\t", long{a->left1} + 1, long{a->right1}, long{a->left2} + 1,
               long{a->right2});
  out_printf("%.2g\t%.3g\n", r.E, r.B);
}

void write_light(const record& r) {
  const MA* a = r.a;
  if (a->reverse)
    out_printf("%ld\t%ld\t%ld\t%ld", r.S1 - a->right1 + 1, r.S1 - a->left1, long{a->left2} + 1,
               long{a->right2});
  else
    out_printf("%ld\t%ld\t%ld\t%ld", long{a->left1} + 1, long{a->right1}, long{a->left2} + 1,
               long{a->right2});
  out_printf("\t%ld\t%ld\t%c\t%2g\t%3g\n", r.L1, r.L2, r.fr, r.B, r.E);
}

void write_track(const record& r) {
  out_printf("track name=\"%s\" description=\"%s\"\n", r.name1, "empty");
}

void write_bed(const record& r) {
  const MA* a = r.a;
  out_printf("%s\t", r.name1);
  out_printf("%ld\t%ld\t%c\t%ld\t%ld\t", r.fwd_begin, r.fwd_end, r.sign, long{a->left2},
             long{a->right2});
  out_printf("%.3g\t%.2g\t", r.B, r.E);
  out_printf("%3.2f\n", r.pid);
}

void write_psl(const record& r) {
  const MA* a = r.a;
  std::int32_t columns = static_cast<std::int32_t>(r.L1 + r.L2 - r.gap_cols);
  out_printf("%ld\t", columns / 2 - r.mism);
  out_printf("%ld\t", r.mism);
  out_printf("%ld\t%ld\t", count_lowercase(r.text1, a->left1, r.L1),
             count_n(r.text1, a->left1, r.L1));
  out_printf("%ld\t%ld\t", long{a->stats[kGapOpens1]}, long{a->stats[kGapCols1]});
  out_printf("%ld\t%ld\t", long{a->stats[kGapOpens2]}, long{a->stats[kGapCols2]});
  out_printf("%c\t", r.sign);
  out_printf("%s\t%ld\t%ld\t%ld\t", r.name1, r.m, r.fwd_begin, r.fwd_end);
  out_printf("%s\t%ld\t%ld\t%ld\t", r.name2, r.S2, long{a->left2}, long{a->right2});
  MA_PSL_all(r.text1, r.text2, a);
  out_putc('\n');
}

}  // namespace

void display_header() {
  switch (gv_display) {
    case 2:
      out_puts(
          "# Fields: Query id, Subject id, % identity, alignment length, mismatches, gap "
          "openings, q. start, q. end, s. start, s. end, e-value, bit score\n");
      break;
    case 3:
      out_puts(
          "# q. start,\tq. end,\ts. start,\ts. end,\tq. length,\ts.length,\tf/r\tbit "
          "score\te-value\n");
      break;
    case 4:
      out_puts(
          "# s. id,\ts. start,\ts. end,\tstrand,\tq. start,\tq. end,\tbit "
          "score\te-value\t%identity\n");
      break;
    default:
      break;
  }
}

namespace {

// The record of gv_display; the lead is the track line that BED and PSL write when the
// first-file record changes.
void write_record(const record& r, bool lead) {
  switch (gv_display) {
    case 0: write_positions(r); break;
    case 1: write_full(r); break;
    case 2: write_blast(r); break;
    case 3: write_light(r); break;
    case 4: if (lead) write_track(r); write_bed(r); break;
    case 5: if (lead) write_track(r); write_psl(r); break;
    default: break;
  }
}

}  // namespace

long count_lowercase(const std::uint8_t* text, long start, long length) {
  long count = 0;
  for (long p = start; p < start + length; p++) count += text[p] >= 16;
  return count;
}

long count_n(const std::uint8_t* text, long start, long length) {
  long count = 0;
  for (long p = start; p < start + length; p++) count += text[p] == 6 || text[p] == 22;
  return count;
}

double triplet_multinomial(long a, long b, long c) {
  long t = a + b + c;
  double p = 1.0;
  long i = 1;
  for (; i + 1 <= t; i += 2) p = (p * (i / 3.0)) * ((i + 1) / 3.0);
  if (i == t) p = p * (t / 3.0);
  for (long j = 1; j <= a; j++) p /= j;
  for (long j = 1; j <= b; j++) p /= j;
  for (long j = 1; j <= c; j++) p /= j;
  if (std::isfinite(p)) return p;
  // t!/3^t overflowed (about 210 mutations and up): the same value through log-factorials.
  double log_p = std::lgamma(t + 1.0) - std::lgamma(a + 1.0) - std::lgamma(b + 1.0) -
                 std::lgamma(c + 1.0) - t * std::log(3.0);
  return std::exp(log_p);
}

namespace {

// The record of a, with its track line where the first-file record changes.
void write_record(const MA* a, int* last_chunk) {
  write_record(make_record(a), a->chunk1 != *last_chunk);
  *last_chunk = a->chunk1;
}

// The formats that reconstruct every alignment again render blocks of records on several
// threads, each into a sink of its own; the blocks are written in list order.
constexpr int kBlock = 64;          // records of a block
constexpr int kBlocksPerThread = 8;  // blocks of a window per thread
constexpr int kMaxHelpers = 255;     // threads besides the main one

struct render_window {
  const MA* const* records;
  long count;
  long first_block;
  int blocks;
  out_sink* sinks;
  std::atomic<int> next;
  std::atomic<bool> failed;     // a thread failed: the others take no more blocks
  std::exception_ptr errors[kMaxHelpers + 1];  // by thread, the main one last
};

void render_blocks(render_window* w) {
  for (int b; !w->failed.load(std::memory_order_relaxed) && (b = w->next.fetch_add(1)) < w->blocks;) {
    const long begin = (w->first_block + b) * kBlock;
    const long end = std::min(begin + kBlock, w->count);
    // A track line opens each run of one first-file chunk: the record before tells.
    int last_chunk = begin > 0 ? w->records[begin - 1]->chunk1 : -1;
    out_set_sink(&w->sinks[b]);
    for (long i = begin; i < end; ++i) write_record(w->records[i], &last_chunk);
    out_set_sink(nullptr);
  }
}

struct render_helper {
  render_window* w;
  int index;
  pthread_t thread;
};

// Renders blocks, keeping what it throws for the thread that joins it.
void render_kept(render_window* w, int index) {
  try {
    render_blocks(w);
  } catch (...) {
    w->errors[index] = std::current_exception();
    out_set_sink(nullptr);
    w->failed.store(true, std::memory_order_relaxed);
  }
}

void* render_entry(void* arg) {
  auto* h = static_cast<render_helper*>(arg);
  render_kept(h->w, h->index);
  return nullptr;
}

void display_parallel(const MA* head, long count, int helpers) {
  auto* records = static_cast<const MA**>(xmalloc(sizeof(MA*) * static_cast<std::size_t>(count), "records", "display_list"));
  long i = 0;
  for (const MA* a = head; i < count; a = a->next) records[i++] = a;
  const int window = (helpers + 1) * kBlocksPerThread;
  auto* sinks = static_cast<out_sink*>(xcalloc(static_cast<std::size_t>(window), sizeof(out_sink), "sinks", "display_list"));
  const long blocks = (count + kBlock - 1) / kBlock;
  render_helper threads[kMaxHelpers];
  for (long first = 0; first < blocks; first += window) {
    render_window w{records, count, first, static_cast<int>(std::min<long>(window, blocks - first)), sinks, {0},
                    {false}, {}};
    int started = 0;
    for (; started < helpers; ++started) {
      threads[started] = render_helper{&w, started, {}};
      try {
        start_thread(&threads[started].thread, render_entry, &threads[started], std::size_t{8} << 20);
      } catch (...) {
        w.errors[helpers] = std::current_exception();
        w.failed.store(true);
        break;
      }
    }
    if (!w.failed.load()) render_kept(&w, helpers);
    for (int h = 0; h < started; ++h) pthread_join(threads[h].thread, nullptr);
    for (const std::exception_ptr& e : w.errors)
      if (e) std::rethrow_exception(e);
    for (int b = 0; b < w.blocks; ++b) {
      out_write(sinks[b].data, sinks[b].used);
      sinks[b].used = 0;
    }
  }
  for (int b = 0; b < window; ++b) std::free(sinks[b].data);
  std::free(sinks);
  std::free(records);
}

}  // namespace

void display_list(const MA* head) {
  if (gv_display >= kDisplayPaf) {
    write_named_format(head);
    return;
  }
  display_header();
  long count = 0;
  for (const MA* a = head; a && count != gv_ungapped_limit; a = a->next) ++count;
  const bool rebuilds = gv_display == 1 || gv_display == 5;
  if (rebuilds && count >= 2 * kBlock) {
    const int helpers = try_take_threads(std::min(thread_budget(), kMaxHelpers + 1) - 1);
    if (helpers > 0) {
      display_parallel(head, count, helpers);
      give_threads(helpers);
      return;
    }
  }
  int last_chunk = -1;
  long k = 0;
  for (const MA* a = head; k < count; a = a->next, ++k) write_record(a, &last_chunk);
}

void display_keyed(const MA* head, const int* counts_forward, const int* counts_reverse,
                   const shard_identity& id, bool blocks) {
  std::uint64_t sum = kFnvStart;
  long written = 0;
  auto emit = [&sum](const std::string& s) {
    sum = fnv1a64(s.data(), s.size(), sum);
    out_write(s.data(), s.size());
  };
  char line[512];
  std::snprintf(line, sizeof line,
                "%s %d d=%d s=%d O=%d records=%lld,%lld first=%lld,%lld second=%lld,%lld "
                "digest=%016llx",
                kKeyedMagic, kKeyedVersion, gv_display, gv_sort, gv_ungapped_limit, id.records1,
                id.records2, id.first1, id.count1, id.first2, id.count2,
                static_cast<unsigned long long>(id.digest));
  std::string text = line;
  // The whole inputs' letters (-z): a merge's plot checks the files it is given against them.
  if (blocks) text += " blocks=" + std::to_string(gv_space1) + "," + std::to_string(gv_space2);
  text += "\ncounts";
  for (const int* c : {counts_forward, counts_reverse})
    for (int k = 0; k < kScoreBuckets; ++k) text += " " + std::to_string(c[k]);
  text += '\n';
  emit(text);
  const sort_keys keys = current_sort_keys();
  std::string lead, body;
  for (const MA* a = head; a; a = a->next, ++written) {
    record r = make_record(a);
    lead.clear();
    body.clear();
    out_capture(&lead);
    if (gv_display == 4 || gv_display == 5) write_track(r);
    out_capture(&body);
    if (gv_display >= kDisplayPaf)
      write_named_record(a);
    else
      write_record(r, false);
    out_capture(nullptr);
    std::snprintf(line, sizeof line, "%lld %lld %c %ld %zu %zu\n", id.first1 + a->chunk1,
                  id.first2 + a->chunk2, r.fr,
                  static_cast<long>(alignment_key(a, keys) & 0x7FFFFFFF), lead.size(),
                  body.size());
    emit(line);
    emit(lead);
    emit(body);
    if (blocks) {
      const dotplot_alignment d = record_blocks(a);
      text = "blocks " + std::to_string(d.blocks.size());
      for (const dotplot_block& b : d.blocks)
        text += " " + std::to_string(b.x) + "," + std::to_string(b.y) + "," + std::to_string(b.length);
      text += '\n';
      emit(text);
    }
  }
  out_printf("#end %ld %016llx\n", written, static_cast<unsigned long long>(sum));
}
