#include "seeds/tuple_lists.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "align/assemble.h"
#include "core/feature.h"
#include "core/messages.h"
#include "core/derived_values.h"
#include "core/options.h"
#include "core/progress.h"
#include "core/threads.h"
#include "seeds/search_context.h"
#include "seeds/tuple.h"
#include "sequence/store.h"

namespace {

constexpr int kInReachBudget = 5;

void charge(long* field, feature* f) {
  const long now = thread_cpu_ticks();
  *field += now - f->clock_mark;
  f->clock_mark = now;
}

// Blocks the assembly gave back become the scan's to reuse; no assembly thread runs here.
void collect_spares(feature* f) {
  if (f->tuple_spares) collect_given(f->tuple_spares);
}

// Some tuple of the list ends at or after bound: a later hit may still reach it.
bool in_reach(const tuple_list* l, int bound) {
  for (const tuple* t = l->head; t; t = t->next)
    if (t->end_pos >= bound) return true;
  return false;
}

// On the strand thread, with no sub-thread running: moves every list before assembly_stop
// whose tuples all end more than the lag before assembly_pos into assembly_batch, in chain
// order, until the fifth list still in reach. Deciding here, rather than in the sub-thread,
// keeps the sub-thread off the tuples the scan may still extend and fixes the set of lists
// whatever the timing.
void take_assembly_batch(int lag, feature* f) {
  const int bound = f->assembly_pos - lag;
  tuple_list* stop = f->assembly_stop;
  tuple_list** tail = &f->assembly_batch;
  *tail = nullptr;
  int budget = kInReachBudget;
  tuple_list* previous = f->tuple_lists;
  tuple_list* current = previous;
  while (current != stop) {
    if (current->head == nullptr || in_reach(current, bound)) {
      if (current->head != nullptr && --budget == 0) break;
      previous = current;
      current = current->next;
      continue;
    }
    previous->next = current->next;
    current->next = nullptr;
    *tail = current;
    tail = &current->next;
    current = previous->next;
  }
}

void assemble_lists(const search_context& run, tuple_list* l, const std::uint8_t* A, int lenA,
                    const std::uint8_t* B, int lenB, feature* f) {
  while (l) {
    tuple_list* n = l->next;
    Assemble(run, l, A, lenA, B, lenB, f);
    release_tuples(f, l->head);
    release_tuple_list(f, l);
    l = n;
  }
}

void* piece_entry(void* arg) {
  auto* p = static_cast<assembly_piece*>(arg);
  const long start = thread_cpu_ticks();
  try {
    assemble_lists(*p->run, p->lists, p->A, p->lenA, p->B, p->lenB, p->f);
  } catch (...) {
    p->error = std::current_exception();
  }
  p->ticks = thread_cpu_ticks() - start;
  return nullptr;
}

int count_tuples(const tuple_list* l) {
  int n = 0;
  for (const tuple* t = l->head; t; t = t->next) ++n;
  return n;
}

// Every chain the assembly closes records one candidate score and takes at least one tuple:
// with fewer tuples than any bit length that could raise the threshold lacks to reach the -O
// limit, no raise can happen, the threshold stays as it is and the lists may be assembled in
// any order.
bool raise_impossible(const feature* f, long tuples, int limit) {
  for (int b = first_raising_bits(f->min_score_display.load()); b < 32; ++b)
    if (f->TUcount[b] + tuples > limit) return false;
  return true;
}

// The record for piece i of f's batch: f itself for the first, a worker record otherwise.
feature* piece_record(feature* f, int i) {
  if (i == 0) return f;
  feature*& w = f->workers[i];
  if (!w) {
    w = InitFeature();
    w->worker_pool = static_cast<tuple_pool*>(std::aligned_alloc(alignof(tuple_pool), sizeof(tuple_pool)));
    if (!w->worker_pool) alloc_error("worker_pool", "piece_record");
    *w->worker_pool = tuple_pool{};
  }
  w->chunk_text = f->chunk_text;
  w->chunk_length = f->chunk_length;
  w->reverse = f->reverse;
  w->diag_offset = f->diag_offset;
  w->chunk1 = f->chunk1;
  w->chunk2 = f->chunk2;
  w->min_score_display.store(f->min_score_display.load());
  w->raises = 0;
  w->raised_bits = 0;
  w->alignments = MA_list{nullptr, nullptr};
  w->counters.align_detected = 0;
  for (int b = 0; b < 32; ++b) w->TUcount[b] = 0;
  w->tuple_spares = f->tuple_spares ? w->worker_pool : nullptr;
  return w;
}

// Hands the detached batch to assembly threads: as many as the unit's share of the budget
// allows (one piece of consecutive lists each, of about the same number of tuples), several
// only where no -O raise can happen. With no token free the batch is assembled here, which
// gives the same result: the scan sees the threshold the batch leaves at the next step only.
void start_assembly(const search_context& run, feature* f) {
  const std::uint8_t* B = run.second->data + run.second->chunkstart[f->chunk2];
  const int lenB = run.second->chunksize[f->chunk2];
  tuple_list* batch = f->assembly_batch;
  f->assembly_batch = nullptr;
  int k = f->light_interval ? 0 : try_take_threads(f->threads, std::min(assembly_share(f->threads), kAssemblyWorkers));
  if (k == 0) {
    assemble_lists(run, batch, f->chunk_text, f->chunk_length, B, lenB, f);
    return;
  }
  long total = 0;
  if (k > 1) {
    for (const tuple_list* l = batch; l; l = l->next) total += count_tuples(l);
    if (total < 2L * k || !raise_impossible(f, total, run.options.ungapped_limit)) {
      give_threads(f->threads, k - 1);
      k = 1;
    }
  }
  int pieces = 0;
  long done = 0;
  tuple_list* l = batch;
  while (l) {
    assembly_piece& p = f->pieces[pieces];
    p.f = piece_record(f, pieces);
    p.run = &run;
    p.lists = l;
    p.A = f->chunk_text;
    p.lenA = f->chunk_length;
    p.B = B;
    p.lenB = lenB;
    p.ticks = 0;
    ++pieces;
    // A piece ends once the pieces so far hold their share of the tuples; the last takes the rest.
    tuple_list* last = l;
    if (pieces < k) {
      done += count_tuples(last);
      while (last->next && done < total * pieces / k) {
        last = last->next;
        done += count_tuples(last);
      }
    } else {
      while (last->next) last = last->next;
    }
    l = last->next;
    last->next = nullptr;
  }
  if (pieces < k) give_threads(f->threads, k - pieces);
  for (int i = 0; i < pieces; ++i) {
    f->pieces[i].error = nullptr;
    try {
      start_thread(&f->pieces[i].thread, piece_entry, &f->pieces[i], kAssemblyStackBytes);
    } catch (...) {
      give_threads(f->threads, pieces - i);  // the tokens of the pieces never started
      throw;
    }
    f->assembly_running = i + 1;  // the threads a failure leaves to abandon_assembly
  }
}

int second_chunk_start(const search_context& run, const feature* f) {
  return run.second ? run.second->chunkstart[f->chunk2] : 0;
}

}  // namespace

void abandon_assembly(feature* f) {
  const int pieces = f->assembly_running;
  for (int i = 0; i < pieces; ++i) pthread_join(f->pieces[i].thread, nullptr);
  f->assembly_running = 0;
  give_threads(f->threads, pieces);
}

void join_assembly(feature* f) {
  const int pieces = f->assembly_running;
  if (pieces == 0) return;
  for (int i = 0; i < pieces; ++i) {
    pthread_join(f->pieces[i].thread, nullptr);  // a failing wait is ignored
    f->counters.time_align += f->pieces[i].ticks;
  }
  for (int i = 0; i < pieces; ++i) {
    if (!f->pieces[i].error) continue;
    f->assembly_running = 0;
    give_threads(f->threads, pieces);
    std::rethrow_exception(f->pieces[i].error);
  }
  // Worker results follow the first piece's, in batch order.
  for (int i = 1; i < pieces; ++i) {
    feature* w = f->pieces[i].f;
    append_MA_list(&f->alignments, &w->alignments);
    f->counters.align_detected += w->counters.align_detected;
    for (int b = 0; b < 32; ++b) f->TUcount[b] += w->TUcount[b];
    if (f->tuple_spares) pass_given(w->worker_pool, f->tuple_spares);
  }
  f->assembly_running = 0;
  give_threads(f->threads, pieces);
}

void pipeline_step(const search_context& run, int p, int total, feature* f) {
  if (f->stop && f->stop->load(std::memory_order_relaxed)) throw run_stopped{};
  show_progress(p, total, f);
  charge(&f->counters.time_hits, f);
  join_assembly(f);
  collect_spares(f);
  // The scan's single-hit threshold moves only here, so an -O raise lands at a fixed position.
  f->scan_threshold = f->min_score_display.load();
  const int pos = f->scan_pos.load(std::memory_order_relaxed);
  if (pos != 0) {
    f->assembly_pos = pos;
    f->assembly_stop = f->tuple_lists_last.load(std::memory_order_acquire);
    take_assembly_batch(run.derived.lag, f);
    // The batch is fixed and the scan's threshold already read: here or on assembly threads,
    // the same work gives the same results; the threads pay only while the scan has work.
    if (f->assembly_batch) start_assembly(run, f);
  }
  charge(&f->counters.time_align, f);
}

void final_step(const search_context& run, const std::uint8_t* A, int lenA, const std::uint8_t* B, int lenB,
                feature* f) {
  const int total = run.second ? run.second->size : lenB;
  show_progress(f->scan_pos.load(std::memory_order_relaxed) + second_chunk_start(run, f), total, f);
  charge(&f->counters.time_hits, f);
  join_assembly(f);
  schedule_assembly(run, A, lenA, B, lenB, 1, f);
  collect_spares(f);
  f->scan_threshold = f->min_score_display.load();
  charge(&f->counters.time_align, f);
}

void schedule_assembly(const search_context& run, const std::uint8_t* A, int lenA, const std::uint8_t* B,
                       int lenB, int flush, feature* f) {
  if (!flush) {
    assemble_lists(run, f->assembly_batch, A, lenA, B, lenB, f);
    f->assembly_batch = nullptr;
    return;
  }
  tuple_list* previous = f->tuple_lists;
  tuple_list* current = previous;
  while (current) {
    if (current->head) {
      Assemble(run, current, A, lenA, B, lenB, f);
      remove_tuple_list(&current, previous, &f->tuple_lists_last, f);
    } else {
      previous = current;
      current = current->next;
    }
  }
}

void remove_tuple_list(tuple_list** current, tuple_list* previous,
                       std::atomic<tuple_list*>* last, feature* f) {
  tuple_list* c = *current;
  if (last->load(std::memory_order_acquire) == c) last->store(previous, std::memory_order_release);
  release_tuples(f, c->head);
  previous->next = c->next;
  release_tuple_list(f, c);
  *current = previous->next;
}
