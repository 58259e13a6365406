/*
 * Writes the result list as text in the display modes below kDisplayPaf and hands the later modes
 * to the named-format writers. In the lower modes make_record first derives the values of an
 * alignment, and write_record passes them to the writer of the mode. display_list prints the
 * header, then goes through the list in one loop or, for modes that rebuild alignments, lets
 * several threads render blocks that are written in list order. display_keyed writes the records
 * of a shard instead, each behind a line with its key and lengths, and ends with a checksum.
 */
#include "output/display.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>

#include "core/checksum.h"
#include "core/messages.h"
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
  // The alignment, the names and the texts are borrowed from the list and the context, so a record
  // must not outlive them.
  const MA* a;
  const char* name1;
  const char* name2;
  long S1, S2, L1, L2;
  long mism, gap_cols, alen;
  double pid;
  // First-side size that entered the E-value: the record's own size when the chunk option is set,
  // the search space otherwise. write_psl prints it too.
  long m;
  double E, B;
  char fr, sign;
  // First-sequence interval on the forward strand, 0-based with the end exclusive, whichever
  // strand was aligned.
  long fwd_begin, fwd_end;
  const std::uint8_t* text1;  // chunk chunk1 on the processed strand
  const std::uint8_t* text2;  // chunk chunk2
};

record make_record(const result_context& ctx, const MA* a) {
  record r;
  r.a = a;
  r.name1 = ctx.first.chunkname[a->chunk1];
  r.name2 = ctx.second.chunkname[a->chunk2];
  r.S1 = ctx.first.chunksize[a->chunk1];
  r.S2 = ctx.second.chunksize[a->chunk2];
  r.L1 = a->right1 - a->left1;
  r.L2 = a->right2 - a->left2;
  r.mism = a->stats[kTs] + a->stats[kTv];
  r.gap_cols = a->stats[kGapCols];
  // The two lengths count each pair twice and each gap column once, so adding the gap columns
  // gives twice the alignment length. With L1 = 100, L2 = 98, 2 gap columns and 5 mismatches this
  // is 200, alen is 100 and pid is 100 - 200 * 7 / 200 = 93.
  std::int32_t columns = static_cast<std::int32_t>(r.L1 + r.L2 + r.gap_cols);
  r.alen = columns / 2;
  r.pid = 100.0 + 100.0 * static_cast<double>(-2 * (r.mism + r.gap_cols)) / columns;
  r.m = ctx.opt.chunk != 0 ? r.S1 : static_cast<long>(search_space1(ctx.opt, ctx.first.size));
  r.E = run_evalue(ctx.der, static_cast<double>(r.m),
                   static_cast<double>(search_space2(ctx.opt, ctx.second.size)), a->score);
  r.B = run_bitscore(ctx.der, a->score);
  r.fr = a->reverse ? 'r' : 'f';
  r.sign = a->reverse ? '-' : '+';
  // On a reverse alignment left1 and right1 count on the reverse complement, so they swap roles
  // when mirrored: with S1 = 1000, left1 = 100 and right1 = 200 the forward interval is 800 to
  // 900.
  r.fwd_begin = a->reverse ? r.S1 - a->right1 : a->left1;
  r.fwd_end = a->reverse ? r.S1 - a->left1 : a->right1;
  r.text1 = ctx.text1(a->chunk1, a->reverse != 0);
  r.text2 = ctx.text2(a->chunk2);
  return r;
}

// Positions are 1-based with both ends included. A reverse alignment shows the first sequence
// counting down: S1 = 1000, left1 = 100 and right1 = 200 print as 900-801.
void write_positions(output_sink& out, const record& r) {
  const MA* a = r.a;
  if (a->reverse)
    out.printf("*(%ld-%ld)(%ld-%ld)", r.S1 - a->left1, r.S1 - a->right1 + 1, long{a->left2} + 1,
               long{a->right2});
  else
    out.printf("*(%ld-%ld)(%ld-%ld)", long{a->left1} + 1, long{a->right1}, long{a->left2} + 1,
               long{a->right2});
  out.printf(" Ev: %g s: %ld/%ld %c\n", r.E, r.L1, r.L2, r.fr);
}

void write_full(output_sink& out, const result_context& ctx, const record& r) {
  const MA* a = r.a;
  write_positions(out, r);
  out.printf("* \"%s\" (%ld bp) / \"%s\" (%ld bp)\n", r.name1, r.S1, r.name2, r.S2);
  out.printf("* score = %ld : bitscore = %.2f\n", long{a->score},
             static_cast<double>(static_cast<float>(r.B)));
  const std::int32_t* mc = a->stats + kMutCodon1;
  // The value is narrowed to float before it is printed, as the bit score above is; printing the
  // double directly could change the last digit.
  float p = static_cast<float>(triplet_multinomial(mc[0], mc[1], mc[2]));
  out.printf("* mutations per triplet %ld, %ld, %ld (%.2e) | ts : %ld tv : %ld | entropy : %g\n\n",
             long{mc[0]}, long{mc[1]}, long{mc[2]}, static_cast<double>(p), long{a->stats[kTs]},
             long{a->stats[kTv]}, static_cast<double>(a->entropy));
  MA_display_sized(out, make_walk_costs(ctx.opt, ctx.der, ctx.matrix), r.text1, r.text2, a,
                   static_cast<int>(r.S1));
}

void write_blast(output_sink& out, const record& r) {
  const MA* a = r.a;
  out.printf("%s\t%s\t", r.name1, r.name2);
  out.printf("%3.2f\t", r.pid);
  out.printf("%ld\t", r.alen);
  out.printf("%ld\t%ld\t", r.mism, long{a->stats[kGapOpens1]} + a->stats[kGapOpens2]);
  // Here the first sequence keeps ascending coordinates and the second is printed from high to low
  // to show the reverse strand, unlike write_positions, which turns the first one round.
  if (a->reverse)
    out.printf("%ld\t%ld\t%ld\t%ld\t", r.S1 - a->right1 + 1, r.S1 - a->left1, long{a->right2},
               long{a->left2} + 1);
  else
    out.printf("%ld\t%ld\t%ld\t%ld\t", long{a->left1} + 1, long{a->right1}, long{a->left2} + 1,
               long{a->right2});
  out.printf("%.2g\t%.3g\n", r.E, r.B);
}

// Both intervals ascend on either strand, so only the f/r column tells a reverse alignment apart.
void write_light(output_sink& out, const record& r) {
  const MA* a = r.a;
  if (a->reverse)
    out.printf("%ld\t%ld\t%ld\t%ld", r.S1 - a->right1 + 1, r.S1 - a->left1, long{a->left2} + 1,
               long{a->right2});
  else
    out.printf("%ld\t%ld\t%ld\t%ld", long{a->left1} + 1, long{a->right1}, long{a->left2} + 1,
               long{a->right2});
  out.printf("\t%ld\t%ld\t%c\t%2g\t%3g\n", r.L1, r.L2, r.fr, r.B, r.E);
}

void write_track(output_sink& out, const record& r) {
  out.printf("track name=\"%s\" description=\"%s\"\n", r.name1, "empty");
}

void write_bed(output_sink& out, const record& r) {
  const MA* a = r.a;
  out.printf("%s\t", r.name1);
  out.printf("%ld\t%ld\t%c\t%ld\t%ld\t", r.fwd_begin, r.fwd_end, r.sign, long{a->left2},
             long{a->right2});
  out.printf("%.3g\t%.2g\t", r.B, r.E);
  out.printf("%3.2f\n", r.pid);
}

void write_psl(output_sink& out, const result_context& ctx, const record& r) {
  const MA* a = r.a;
  // Taking the gap columns away from the two lengths leaves twice the number of pairs, where
  // make_record adds them to get all columns. With lengths 100 and 98, 2 gap columns and 5
  // mismatches, 196 / 2 - 5 gives 93 matches.
  std::int32_t columns = static_cast<std::int32_t>(r.L1 + r.L2 - r.gap_cols);
  out.printf("%ld\t", columns / 2 - r.mism);
  out.printf("%ld\t", r.mism);
  // Both counts look only at the first sequence, gapped bases included. left1 is an index on the
  // aligned strand, so text1 must be the text of that same strand.
  out.printf("%ld\t%ld\t", count_lowercase(r.text1, a->left1, r.L1),
             count_n(r.text1, a->left1, r.L1));
  out.printf("%ld\t%ld\t", long{a->stats[kGapOpens1]}, long{a->stats[kGapCols1]});
  out.printf("%ld\t%ld\t", long{a->stats[kGapOpens2]}, long{a->stats[kGapCols2]});
  out.printf("%c\t", r.sign);
  out.printf("%s\t%ld\t%ld\t%ld\t", r.name1, r.m, r.fwd_begin, r.fwd_end);
  out.printf("%s\t%ld\t%ld\t%ld\t", r.name2, r.S2, long{a->left2}, long{a->right2});
  MA_PSL_all(out, make_walk_costs(ctx.opt, ctx.der, ctx.matrix), r.text1, r.text2, a);
  out.putc('\n');
}

}  // namespace

void display_header(output_sink& out, const run_options& opt) {
  switch (opt.display) {
    case 2:
      out.puts(
          "# Fields: Query id, Subject id, % identity, alignment length, mismatches, gap "
          "openings, q. start, q. end, s. start, s. end, e-value, bit score\n");
      break;
    case 3:
      out.puts(
          "# q. start,\tq. end,\ts. start,\ts. end,\tq. length,\ts.length,\tf/r\tbit "
          "score\te-value\n");
      break;
    case 4:
      out.puts(
          "# s. id,\ts. start,\ts. end,\tstrand,\tq. start,\tq. end,\tbit "
          "score\te-value\t%identity\n");
      break;
    default:
      break;
  }
}

namespace {

// The record of ctx.opt.display; the lead is the track line that BED and PSL write when the
// first-file record changes.
void write_record(output_sink& out, const result_context& ctx, const record& r, bool lead) {
  // The lead flag matters only to modes 4 and 5. The keyed output passes false because it stores
  // the track line apart from the body.
  switch (ctx.opt.display) {
    case 0: write_positions(out, r); break;
    case 1: write_full(out, ctx, r); break;
    case 2: write_blast(out, r); break;
    case 3: write_light(out, r); break;
    case 4: if (lead) write_track(out, r); write_bed(out, r); break;
    case 5: if (lead) write_track(out, r); write_psl(out, ctx, r); break;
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
  // 22 is 6 moved up by the 16 that count_lowercase tests for, so both forms of the code are
  // counted.
  for (long p = start; p < start + length; p++) count += text[p] == 6 || text[p] == 22;
  return count;
}

// Computes t! / (a! b! c! 3^t) with t = a + b + c, the chance of exactly this split when three
// classes are equally likely. For 2, 1, 0 the product is 1/3 * 2/3 * 3/3 = 2/9, and dividing by 2!
// gives 1/9. With all counts zero the result is 1.
double triplet_multinomial(long a, long b, long c) {
  long t = a + b + c;
  double p = 1.0;
  long i = 1;
  // Each factor of t! is divided by 3 as it enters, which keeps the product far smaller than t!
  // itself. Factors go in pairs, so an odd t leaves its last one to the line after the loop.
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
void write_record(output_sink& out, const result_context& ctx, const MA* a, int* last_chunk) {
  write_record(out, ctx, make_record(ctx, a), a->chunk1 != *last_chunk);
  *last_chunk = a->chunk1;
}

// The formats that reconstruct every alignment again render blocks of records on several
// threads, each into a sink of its own; the blocks are written in list order.
constexpr int kBlock = 64;          // records of a block
// Blocks are handed out one at a time, so several per thread even out records of unequal cost,
// while the window bounds how much rendered text is held before it is written.
constexpr int kBlocksPerThread = 8;  // blocks of a window per thread
constexpr int kMaxHelpers = 255;     // threads besides the main one

// Shared by all threads for one window. Block b of the window is rendered into sinks[b], so no two
// threads write to the same sink and the sinks need no lock.
struct render_window {
  const result_context& ctx;
  const MA* const* records;
  long count;
  long first_block;
  int blocks;
  output_sink* sinks;
  std::atomic<int> next;
  std::atomic<bool> failed;     // a thread failed: the others take no more blocks
  std::exception_ptr errors[kMaxHelpers + 1];  // by thread, the main one last
};

void render_blocks(render_window* w) {
  // fetch_add gives each block number to one thread only. The failed flag is read between blocks,
  // so a block already begun is carried on to its end or its own exception.
  for (int b; !w->failed.load(std::memory_order_relaxed) && (b = w->next.fetch_add(1)) < w->blocks;) {
    const long begin = (w->first_block + b) * kBlock;
    const long end = std::min(begin + kBlock, w->count);
    // A track line opens each run of one first-file chunk: the record before tells.
    int last_chunk = begin > 0 ? w->records[begin - 1]->chunk1 : -1;
    for (long i = begin; i < end; ++i) write_record(w->sinks[b], w->ctx, w->records[i], &last_chunk);
  }
}

struct render_helper {
  render_window* w;
  int index;
  pthread_t thread;
};

// Renders blocks, keeping what it throws for the thread that joins it.
void render_kept(render_window* w, int index) {
  // An exception that left the entry function of a thread would end the process, so it is stored
  // here and rethrown by the main thread. The slot belongs to this thread alone, and the join
  // makes it visible to the reader.
  try {
    render_blocks(w);
  } catch (...) {
    w->errors[index] = std::current_exception();
    w->failed.store(true, std::memory_order_relaxed);
  }
}

void* render_entry(void* arg) {
  auto* h = static_cast<render_helper*>(arg);
  render_kept(h->w, h->index);
  return nullptr;
}

// Needs count to be no more than the length of the list, since the copy loop stops on count and
// does not test for the end.
void display_parallel(output_sink& out, const result_context& ctx, const MA* head, long count,
                      int helpers) {
  // The array gives the threads access by index: a block finds its first record, and the one
  // before it, without walking the list.
  auto* records = static_cast<const MA**>(xmalloc(sizeof(MA*) * static_cast<std::size_t>(count), "records", "display_list"));
  long i = 0;
  for (const MA* a = head; i < count; a = a->next) records[i++] = a;
  // With 3 helpers a window has 4 * 8 = 32 blocks, which is up to 2048 records.
  const int window = (helpers + 1) * kBlocksPerThread;
  std::unique_ptr<output_sink[]> sinks(new output_sink[static_cast<std::size_t>(window)]);
  const long blocks = (count + kBlock - 1) / kBlock;
  render_helper threads[kMaxHelpers];
  for (long first = 0; first < blocks; first += window) {
    render_window w{ctx, records, count, first, static_cast<int>(std::min<long>(window, blocks - first)), sinks.get(), {0},
                    {false}, {}};
    int started = 0;
    for (; started < helpers; ++started) {
      threads[started] = render_helper{&w, started, {}};
      try {
        start_thread(&threads[started].thread, render_entry, &threads[started], std::size_t{8} << 20);
      } catch (...) {
        // The main thread's slot is free for this, because the main thread renders nothing once
        // failed is set. Threads already started take no further blocks and are still joined
        // below.
        w.errors[helpers] = std::current_exception();
        w.failed.store(true);
        break;
      }
    }
    if (!w.failed.load()) render_kept(&w, helpers);
    // Every started thread must be joined before an error is rethrown or the window ends: the
    // threads use w and the helper array, which live on this stack.
    for (int h = 0; h < started; ++h) pthread_join(threads[h].thread, nullptr);
    for (const std::exception_ptr& e : w.errors)
      if (e) std::rethrow_exception(e);
    // Writing starts only after the whole window has rendered without error, and slot order is
    // list order whichever thread finished first. Clearing the sinks readies them for the next
    // window.
    for (int b = 0; b < w.blocks; ++b) {
      out.write(sinks[b].bytes().data(), sinks[b].bytes().size());
      sinks[b].clear();
    }
  }
  std::free(records);
}

}  // namespace

void display_list(output_sink& out, const result_context& ctx, const MA* head, thread_budget* threads) {
  if (ctx.opt.display >= kDisplayPaf) {
    write_named_format(out, ctx, head);
    return;
  }
  display_header(out, ctx.opt);
  long count = 0;
  // The limit is tested for equality, so 0 writes no records and a negative limit never matches
  // and takes the whole list.
  for (const MA* a = head; a && count != ctx.opt.ungapped_limit; a = a->next) ++count;
  const bool rebuilds = ctx.opt.display == 1 || ctx.opt.display == 5;
  // Below 128 records, or when no helper can be had, the plain loop at the end does the work, with
  // the same track lines.
  if (rebuilds && count >= 2 * kBlock) {
    // The main thread renders too, so one less than the budget's size is asked for, capped at
    // kMaxHelpers to fit the fixed arrays. The number granted is what gets used and given back.
    const int helpers = threads ? threads->try_take(std::min(threads->size(), kMaxHelpers + 1) - 1) : 0;
    if (helpers > 0) {
      display_parallel(out, ctx, head, count, helpers);
      threads->give(helpers);
      return;
    }
  }
  int last_chunk = -1;
  long k = 0;
  for (const MA* a = head; k < count; a = a->next, ++k) write_record(out, ctx, a, &last_chunk);
}

// Layout: a header line, a line of counts, then for each alignment a key line, its lead, its body
// and optionally its blocks, and a closing line. Unlike display_list it does not cut the list at
// the -O limit but only records that limit in the header.
void display_keyed(output_sink& out, const result_context& ctx, const MA* head, const int* counts_forward,
                   const int* counts_reverse, const shard_identity& id, bool blocks) {
  std::uint64_t sum = kFnvStart;
  long written = 0;
  // All text before the closing line must go through here: bytes written straight to out would be
  // missing from the checksum.
  auto emit = [&sum, &out](const std::string& s) {
    sum = fnv1a64(s.data(), s.size(), sum);
    out.write(s.data(), s.size());
  };
  char line[512];
  std::snprintf(line, sizeof line,
                "%s %d d=%d s=%d O=%d records=%lld,%lld first=%lld,%lld second=%lld,%lld "
                "digest=%016llx",
                kKeyedMagic, kKeyedVersion, ctx.opt.display, ctx.opt.sort, ctx.opt.ungapped_limit, id.records1,
                id.records2, id.first1, id.count1, id.first2, id.count2,
                static_cast<unsigned long long>(id.digest));
  std::string text = line;
  // The whole inputs' letters (-z): a merge's plot checks the files it is given against them.
  if (blocks) text += " blocks=" + std::to_string(ctx.opt.space1) + "," + std::to_string(ctx.opt.space2);
  text += "\ncounts";
  // All forward buckets come first, then all reverse ones, kScoreBuckets of each on one line.
  for (const int* c : {counts_forward, counts_reverse})
    for (int k = 0; k < kScoreBuckets; ++k) text += " " + std::to_string(c[k]);
  text += '\n';
  emit(text);
  const sort_keys keys = make_sort_keys(ctx.opt, &ctx.first);
  output_sink lead_sink, body_sink;
  const std::string& lead = lead_sink.bytes();
  const std::string& body = body_sink.bytes();
  for (const MA* a = head; a; a = a->next, ++written) {
    record r = make_record(ctx, a);
    lead_sink.clear();
    body_sink.clear();
    // Whether a track line is needed depends on the record that comes before in the final order,
    // which one shard cannot know, so it is rendered for every record and kept apart from the
    // body.
    if (ctx.opt.display == 4 || ctx.opt.display == 5) write_track(lead_sink, r);
    if (ctx.opt.display >= kDisplayPaf)
      write_named_record(body_sink, ctx, a);
    else
      write_record(body_sink, ctx, r, false);
    // Record numbers are shifted from the shard to the whole inputs: chunk1 = 3 with first1 = 100
    // is written as 103. The two byte lengths let a reader split lead from body without parsing
    // them, even when they contain newlines.
    std::snprintf(line, sizeof line, "%lld %lld %c %ld %zu %zu\n", id.first1 + a->chunk1,
                  id.first2 + a->chunk2, r.fr,
                  static_cast<long>(alignment_key(a, keys) & 0x7FFFFFFF), lead.size(),
                  body.size());
    emit(line);
    emit(lead);
    emit(body);
    // The block line follows the body and is not part of the lengths in the key line; it gives its
    // own number of blocks first.
    if (blocks) {
      const dotplot_alignment d = record_blocks(ctx, a);
      text = "blocks " + std::to_string(d.blocks.size());
      for (const dotplot_block& b : d.blocks)
        text += " " + std::to_string(b.x) + "," + std::to_string(b.y) + "," + std::to_string(b.length);
      text += '\n';
      emit(text);
    }
  }
  // Written directly to out, since the line carries the checksum and cannot be part of it. The
  // record count and the sum let a reader notice a truncated or altered file.
  out.printf("#end %ld %016llx\n", written, static_cast<unsigned long long>(sum));
}
