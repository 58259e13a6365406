#include "engine/driver.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <new>

#include "align/assemble.h"
#include "align/kernel_set.h"
#include "align/ma.h"
#include "core/feature.h"
#include "core/messages.h"
#include "core/progress.h"
#include "core/search_index.h"
#include "core/threads.h"
#include "engine/gapped_calibration.h"
#include "engine/load.h"
#include "engine/memory_check.h"
#include "engine/reports.h"
#include "engine/workflow.h"
#include "output/display.h"
#include "output/dotplot.h"
#include "engine/comparison.h"
#include "output/formats.h"
#include "output/writer.h"
#include "postproc/duplicates.h"
#include "postproc/filter.h"
#include "postproc/regroup.h"
#include "postproc/sort.h"
#include "scoring/matrix.h"
#include "scoring/setup.h"
#include "seeds/hit_scan.h"
#include "seeds/search_context.h"
#include "seeds/seed_patterns.h"
#include "seeds/tuple.h"
#include "sequence/inputs.h"
#include "sequence/reverse.h"

namespace {

constexpr int kMaxThreads = 256;  // the top of -P

// The six progress messages of the unit threads (with -S), each written once by the last
// strand to arrive.
class progress_messages {
 public:
  progress_messages(bool quiet, int strands) : quiet_(quiet), strands_(strands) {}
  progress_messages(const progress_messages&) = delete;
  progress_messages& operator=(const progress_messages&) = delete;
  ~progress_messages() { pthread_mutex_destroy(&lock_); }

  void once(int which, const char* text) {
    if (quiet_) return;
    pthread_mutex_lock(&lock_);
    if (++counts_[which] >= strands_) {
      std::fputs(text, stderr);
      std::fflush(nullptr);
    }
    pthread_mutex_unlock(&lock_);
  }

 private:
  const bool quiet_;
  const int strands_;  // the -r value: 0 and 1 one strand (0: at once), 2 both
  pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;
  int counts_[6] = {};
};


// What the units' post-processing and the merges read, taken once per run after the load
// (the regrouping's last window edge is the second store's size, the sorts read the first
// store's chunks).
struct unit_params {
  regroup_params regroup;
  filter_params filter;
  sort_keys sort;
};

// What every unit of a run reads.
struct unit_context {
  const run_options& options;
  const derived_values& derived;
  const search_index& index;
  search_shared& shared;
  const unit_params& par;
  thread_budget& threads;
  progress_messages& messages;
  const progress_bar& bar;
};

// One chunk of the first file on one strand. Units run on threads of their own as tokens
// allow; the driver takes their results in unit order, so the merges run in chunk order.
enum class unit_state { pending, running, done, accepted };

struct unit {
  int chunk;
  int reverse;
  unit_state state;
  int exact;                // ran with the strand's totals of the earlier units (not speculative)
  feature* f;               // record while running
  pthread_t thread;
  std::atomic<int> finished;
  MA_list alignments;
  int counts[32];           // TUcount at the end (from the strand's totals when exact, else from 0)
  int raises;
  std::uint32_t raised_bits;
  int threshold;            // the chunk's ungapped threshold, where the unit starts
  search_counters counters;  // the counts of its record at the end (times: in the strand's sum)
  const unit_context* run;
  std::exception_ptr error;  // what the unit's thread threw, taken by the driver after the join
};

// The unit's work on its own thread, from the scan to the strand's sort.
void run_unit(feature* f, const unit_context& run) {
  const run_options& o = run.options;
  const unit_params& par = run.par;
  progress_messages& messages = run.messages;
  const sequence_store* s1 = run.index.first.get();
  const sequence_store* s2 = run.index.second.get();
  const search_context search{o, run.derived, run.derived.matrix.rows, s2, &run.shared, run.index.keys.get()};
  if (o.file_count == 2 || s1->nbchunks >= 2) {
    scan_chunks(search, f->chunk_text, f->chunk_length, s2->data, s2->size, s2->nbchunks, s2->chunkname, s2->chunksize,
                s2->chunkstart, f);
  } else if (f->reverse) {
    scan_reverse(search, f->chunk_text, s1->data + s1->chunkstart[f->chunk1], f->chunk_length, f);
  } else {
    scan_self(search, f->chunk_text, f->chunk_length, f);
  }
  if (o.chunk != 0) messages.once(0, "\n\n grouping   ....  ");
  if (f->alignments.head) regroup_alignments_with(f, par.regroup);
  if (o.chunk != 0) {
    messages.once(1, "finished\n");
    messages.once(2, " filtering   ...  ");
  }
  if (f->alignments.head) filter_alignments_with(f, par.filter, f->chunk_text, s2->data, s2->chunkstart);
  drop_duplicate_alignments(&f->alignments);
  if (o.chunk != 0) {
    messages.once(3, "finished\n");
    messages.once(4, " sorting   .....  ");
  }
  if (f->alignments.head) sort_strand_list(f, par.sort);
  if (o.chunk != 0) messages.once(5, "finished\n");
  long now = thread_cpu_ticks();
  f->counters.time_postproc += now - f->clock_mark;
  f->clock_mark = now;
}

void* unit_thread(void* arg) {
  auto* u = static_cast<unit*>(arg);
  thread_budget& threads = u->run->threads;
  threads.unit_started();
  try {
    run_unit(u->f, *u->run);
  } catch (...) {
    u->error = std::current_exception();
  }
  threads.unit_ended();
  u->finished.store(1, std::memory_order_release);
  threads.give(1);  // the unit's token; also wakes the driver
  return nullptr;
}

// Sets f up for unit u: thresholds of the chunk, counters and times at zero, and the -O counts
// from the strand's totals (exact) or from zero.
void prepare_unit(feature* f, const unit& u, const int* totals, int min_display, int min_score) {
  const search_index& index = u.run->index;
  const sequence_store* s1 = index.first.get();
  f->alignments.head = f->alignments.tail = nullptr;
  f->scan_pos = 0;
  f->chunk2 = 0;
  f->diag_offset = 0;
  f->progress_dots = 0;
  f->min_score_display = min_display;
  f->scan_threshold = min_display;
  f->min_score = min_score;
  const std::uint8_t* base = u.reverse ? index.first_reverse.get() : s1->data;  // no reverse text with -r 0
  f->chunk_text = base ? base + s1->chunkstart[u.chunk] : nullptr;
  f->chunk_length = s1->chunksize[u.chunk];
  f->reverse = u.reverse;
  f->chunk1 = u.chunk;
  f->counters.reset();
  for (int b = 0; b < 32; ++b) f->TUcount[b] = u.exact ? totals[b] : 0;
  f->raises = 0;
  f->raised_bits = 0;
  f->threads = &u.run->threads;
  f->progress = &u.run->bar;
  f->clock_mark = thread_cpu_ticks();
}

// A speculative unit gives what the sequential run gives when that run makes no -O raise in
// it either: no bit length it counted that could raise its threshold reaches the limit on top
// of the earlier units' totals.
bool speculation_holds(const unit& u, const int* totals) {
  if (u.raises != 0) return false;
  const int limit = u.run->options.ungapped_limit;
  for (int b = first_raising_bits(u.threshold); b < 32; ++b)
    if (u.counts[b] > 0 && static_cast<long>(totals[b]) + u.counts[b] > limit) return false;
  return true;
}

class unit_scheduler {
 public:
  unit_scheduler(const unit_context& run, int first_chunk, int last_chunk)
      : run_(run), first_(first_chunk), last_(last_chunk), per_(run.options.reverse == 2 ? 2 : 1) {
    const int count = (last_chunk - first_chunk + 1) * per_;
    units_ = static_cast<unit*>(xcalloc(static_cast<std::size_t>(count), sizeof(unit), "units", "run_driver"));
    for (; count_ < count; ++count_) {
      unit* u = new (&units_[count_]) unit{};
      u->chunk = first_chunk + count_ / per_;
      u->reverse = per_ == 2 ? count_ % 2 : run.options.reverse;
      u->run = &run;
    }
    try {
      sums_[0] = InitFeature();
      sums_[1] = InitFeature();
    } catch (...) {
      release();
      throw;
    }
  }
  unit_scheduler(const unit_scheduler&) = delete;
  unit_scheduler& operator=(const unit_scheduler&) = delete;
  // Every unit thread is joined by then (run() joins them at an error end too).
  ~unit_scheduler() { release(); }

  // Runs every unit and merges the chunks' lists into result in chunk order. An error, of a
  // unit's thread or of this one, stops the running units at their next pipeline step and
  // leaves once they are joined: no unit starts after it.
  void run(MA_list* result) {
    try {
      run_units(result);
    } catch (...) {
      stop_.store(true, std::memory_order_relaxed);  // the running units end at their next step
      for (int k = 0; k < running_count_; ++k) pthread_join(units_[running_[k]].thread, nullptr);
      running_count_ = 0;
      throw;
    }
  }

  const feature* sum(int reverse) const { return sums_[reverse]; }
  // The strand's -O counts over its accepted units (what one record kept over the chunks).
  const int* counts(int reverse) const { return totals_[reverse]; }
  // The tops its accepted units raised the threshold to (feature::raised_bits).
  std::uint32_t raised(int reverse) const { return raised_[reverse]; }
  // Leaves in the -O counts the bit lengths that can raise a threshold of t only.
  void keep_raising_counts(int t) {
    for (auto& totals : totals_)
      for (int b = 0; b < first_raising_bits(t); ++b) totals[b] = 0;
  }

 private:
  void run_units(MA_list* result) {
    int merged = first_;
    while (merged <= last_) {
      const unsigned seen = run_.threads.generation();
      bool moved = false;
      for (int k = 0; k < running_count_;) {
        unit& u = units_[running_[k]];
        if (!u.finished.load(std::memory_order_acquire)) {
          ++k;
          continue;
        }
        running_[k] = running_[--running_count_];
        harvest(u);
        moved = true;
      }
      moved = accept() || moved;
      while (merged <= last_ && (merged - first_ + 1) * per_ <= accepted_) merge_chunk(merged++, result);
      if (merged > last_) break;
      if (!launch() && !moved) run_.threads.wait_for_change(seen);
    }
  }

  // Takes the finished units' results in unit order; true when any was taken or sent back.
  bool accept() {
    bool moved = false;
    while (accepted_ < count_ && units_[accepted_].state == unit_state::done) {
      unit& u = units_[accepted_];
      int* totals = totals_[u.reverse];
      if (!u.exact && !speculation_holds(u, totals)) {
        // Run it again from the strand's totals, and the strand's later units after it.
        free_MA_list(&u.alignments);
        u.state = unit_state::pending;
        serial_[u.reverse] = 1;
        return true;
      }
      for (int b = 0; b < 32; ++b) totals[b] = u.exact ? u.counts[b] : totals[b] + u.counts[b];
      feature* sum = sums_[u.reverse];
      sum->counters.add_counts(u.counters);
      raised_[u.reverse] |= u.raised_bits;
      u.state = unit_state::accepted;
      ++accepted_;
      moved = true;
    }
    return moved;
  }

  void merge_chunk(int chunk, MA_list* result) {
    sums_[0]->alignments = sums_[1]->alignments = MA_list{nullptr, nullptr};
    const int base = (chunk - first_) * per_;
    for (int i = base; i < base + per_; ++i) {
      sums_[units_[i].reverse]->alignments = units_[i].alignments;
      units_[i].alignments = MA_list{nullptr, nullptr};  // result holds them now
    }
    add_chunk_alignments(result, sums_[0], sums_[1], run_.par.sort);
    sums_[0]->alignments = sums_[1]->alignments = MA_list{nullptr, nullptr};
  }

  // Starts units in order while tokens are free: first a unit sent back, then new ones. A unit
  // whose strand's earlier units are all accepted runs exact; another runs ahead, unless its
  // strand needed a second run. True when any unit was started.
  bool launch() {
    if (accepted_ < next_ && units_[accepted_].state == unit_state::pending) {
      if (!start(accepted_)) return false;
      return true;
    }
    const int before = next_;
    while (next_ < count_ && start(next_)) ++next_;
    return next_ != before;
  }

  bool start(int i) {
    unit& u = units_[i];
    u.exact = i - per_ < accepted_;  // the strand's unit before it is accepted
    if (!u.exact && serial_[u.reverse]) return false;
    int min_display = 0, min_score = 0;
    const sequence_store* s1 = run_.index.first.get();
    const std::int64_t m = run_.options.chunk != 0 ? s1->chunksize[u.chunk] : search_space1(run_.options, s1->size);
    chunk_thresholds(run_.options, run_.derived, m, search_space2(run_.options, run_.index.second->size), &min_display,
                     &min_score);
    u.threshold = min_display;
    if (s1->chunksize[u.chunk] < run_.derived.seeds.span_min) {
      // No window fits: the chunk cannot give a hit (the checks warned that it is ignored).
      // Skipping it spares a thread and a scan per tiny record; its dots are still drawn.
      u.f = take_record();
      prepare_unit(u.f, u, totals_[u.reverse], min_display, min_score);
      show_progress(1, 1, u.f);
      harvest(u);
      return true;
    }
    if (running_count_ >= max_running_ || run_.threads.try_take(1) == 0) return false;
    u.f = take_record();
    prepare_unit(u.f, u, totals_[u.reverse], min_display, min_score);
    u.finished.store(0, std::memory_order_relaxed);
    u.state = unit_state::running;
    u.error = nullptr;
    u.f->stop = &stop_;
    try {
      start_thread(&u.thread, unit_thread, &u, kStrandStackBytes);
    } catch (...) {
      run_.threads.give(1);
      throw;
    }
    running_[running_count_++] = i;
    return true;
  }

  // Takes a unit's results off its record and gives the record back.
  void harvest(unit& u) {
    feature* f = u.f;
    if (u.state == unit_state::running) pthread_join(u.thread, nullptr);
    if (u.error) std::rethrow_exception(u.error);
    u.alignments = f->alignments;
    f->alignments = MA_list{nullptr, nullptr};
    for (int b = 0; b < 32; ++b) u.counts[b] = f->TUcount[b];
    u.raises = f->raises;
    u.raised_bits = f->raised_bits;
    u.counters = f->counters;
    feature* sum = sums_[u.reverse];
    sum->counters.add_times(f->counters);  // a run made again counts too: it took the time
    u.f = nullptr;
    u.state = unit_state::done;
    spare_[spare_count_++] = f;
  }

  feature* take_record() {
    if (spare_count_ > 0) return spare_[--spare_count_];
    return InitFeature();
  }

  // What the units still hold (at an error end: lists not merged, records of units that
  // failed or were stopped), the spare records and the sums.
  void release() {
    for (int i = 0; i < count_; ++i) {
      unit& u = units_[i];
      free_MA_list(&u.alignments);
      FreeFeature(u.f);
      u.~unit();
    }
    std::free(units_);
    units_ = nullptr;
    count_ = 0;
    for (int i = 0; i < spare_count_; ++i) FreeFeature(spare_[i]);
    spare_count_ = 0;
    for (feature*& sum : sums_) {
      FreeFeature(sum);
      sum = nullptr;
    }
  }

  const unit_context& run_;
  int first_, last_;
  int per_;  // units per chunk: 2 with both strands
  std::atomic<bool> stop_{false};  // set when the run failed: the running units stop
  unit* units_ = nullptr;
  int count_ = 0;
  int accepted_ = 0;  // units before it are accepted
  int next_ = 0;      // first unit never started
  feature* sums_[2] = {};
  int totals_[2][32] = {};
  int serial_[2] = {};
  std::uint32_t raised_[2] = {};  // -O raises of the accepted units, per strand
  // A record is in use only while its unit runs: at most one per token.
  feature* spare_[kMaxThreads + 1] = {};  // one more for a skipped tiny chunk
  int spare_count_ = 0;
  int running_[kMaxThreads] = {};
  int running_count_ = 0;
  // Units at once: half the budget (rounded up), so that each keeps a thread for its
  // assembly or its record groups; a unit's scan alone is about half its work.
  int max_running_ = (run_.threads.size() + 1) / 2;
};

// The run's final list, freed when the run ends whichever way.
struct owned_list {
  MA_list list{nullptr, nullptr};
  owned_list() = default;
  owned_list(const owned_list&) = delete;
  owned_list& operator=(const owned_list&) = delete;
  ~owned_list() { free_MA_list(&list); }
};

// The ungapped threshold of every record of a shard run: the search space is the whole inputs'
// (-z), as -Y requires.
int shard_threshold(const run_options& o, const derived_values& d, const search_index& index) {
  int threshold = 0, min_score = 0;
  chunk_thresholds(o, d, search_space1(o, index.first->size), search_space2(o, index.second->size),
                   &threshold, &min_score);
  return threshold;
}

}  // namespace

int run_driver(run_records& records, const std::function<void(const result_context& ctx, const MA* head)>& results,
               const first_input* first) {
  // The parsed options; the scoring set-up settles Lambda, K and the length correction in them.
  run_options& settled = records.options;
  const run_options& o = settled;
  derived_values& d = records.derived;
  int first_chunk = 0, last_chunk = 0;
  // Rates, rho, delta, lag: before anything is loaded, unless -p auto still has to pick the
  // seeds (and so rho) from the input sizes.
  if (!d.seeds.automatic) derive_distances(o, d.seeds.bitweight[0], &d);
  search_index index = load_index(o, &d.seeds, &first_chunk, &last_chunk, first);
  if (d.seeds.automatic) derive_distances(o, d.seeds.bitweight[0], &d);
  check_format_inputs(o, *index.first);
  check_whole_input_statistics(o, index);
  check_run_memory(o, d, index, first_chunk, last_chunk);  // before anything is built on the stores
  const bool calibrate = derive_scoring(o, *index.first, *index.second, &d);
  std::copy(&d.tri_pair_freq[0][0], &d.tri_pair_freq[0][0] + 64 * 64, &index.tri_pair_freq[0][0]);
  active_kernels();  // chosen before any thread starts: a bad DRAV_DISABLE_CPU_FEATURES ends here
  if (o.reverse != 0 && first != nullptr && first->reverse && index.first == first->store) {
    index.first_reverse = first->reverse;
  } else if (o.reverse != 0) {
    const sequence_store* s1 = index.first.get();
    index.first_reverse =
        own_text(CreateDataReverseComplement(s1->data, s1->size, s1->nbchunks, s1->chunksize, s1->chunkstart));
  }
  if (first != nullptr && first->keys && index.first == first->store && keys_fit(*first->keys, o, d.seeds))
    index.keys = first->keys;
  thread_budget threads(o.threads);
  std::time_t start = std::time(nullptr);
  gapped_origin origin;
  // The search on random texts runs first; it sets Lambda, K and the length correction.
  if (calibrate) {
    const gapped_calibration fit = calibrate_gapped_stats(o, d, index, records.shared, threads);
    use_gapped_stats(fit.stats, &d);
    d.tail_drift = fit.tail_drift;
    d.tail_start = fit.tail_start;
    origin = fit.origin;
  }

  owned_list final_list;
  MA_list& result = final_list.list;
  const unit_params par{make_regroup_params(o, d, index.second.get()),
                        make_filter_params(o, d, d.matrix.rows, index.tri_pair_freq),
                        make_sort_keys(o, index.first.get())};
  progress_messages messages(o.quiet != 0, o.reverse);
  const progress_bar bar = make_progress_bar(o.quiet != 0, o.chunk, o.reverse, index.dots.get(), records.progress);
  const unit_context run{o, d, index, records.shared, par, threads, messages, bar};
  unit_scheduler units(run, first_chunk, last_chunk);
  units.run(&result);
  // Once per strand, after the search: in the threads they would come once per unit, in any order.
  for (int reverse = 0; reverse < 2; ++reverse) write_raise_warnings(units.raised(reverse), records.progress);
  records.shared.second_keys.clear();  // every scan is over
  // A shard's counts of the bit lengths at or below the threshold cannot raise it: the merge,
  // summing them, would warn of a raise that one run never makes.
  if (o.shard) units.keep_raising_counts(shard_threshold(o, d, index));
  final_ordering(&result, par.sort);
  comparison_notes notes;
  const result_context ctx{o, d, *index.first, *index.second, index.first_reverse.get(), d.matrix.rows,
                           index.tri_pair_freq, &notes};
  apply_one_to_one(ctx, &result, &notes);
  run_sinks& sinks = records.sinks;
  output_sink out(sinks.output, o.output_name);
  if (o.shard)
    display_keyed(out, ctx, result.head, units.counts(0), units.counts(1), current_shard_identity(o, index),
                  sinks.dotplot != nullptr);
  else
    display_list(out, ctx, result.head, &threads);
  finish_output(out, sinks, o);
  if (results && !o.shard) results(ctx, result.head);
  write_comparison_summary(ctx, &sinks, result.head);
  if (sinks.dotplot != nullptr) write_dotplot(ctx, result.head, sinks);
  d.time_real = static_cast<double>(std::time(nullptr) - start);
  if (!o.quiet) {
    print_parameter_summary(o, d, index);
    print_statistics_report(o, d, units.sum(0), units.sum(1), calibrate ? &origin : nullptr);
  }
  return 0;
}
