#include "seeds/tuple_lists.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "align/assemble.h"
#include "core/feature.h"
#include "core/messages.h"
#include "core/params.h"
#include "core/progress.h"
#include "core/run_state.h"
#include "seeds/tuple.h"

namespace {

constexpr int kInReachBudget = 5;

void charge(long* field, feature* f) {
  const long now = static_cast<long>(std::clock());
  *field += now - f->clock_mark;
  f->clock_mark = now;
}

void free_tuples(tuple* t, feature* f) {
  while (t) {
    tuple* n = t->next;
    release_tuple(f, t);
    t = n;
  }
}

// Blocks the assembly gave back become the scan's to reuse; no sub-thread runs here.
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
// whose tuples all end more than gv_lag before assembly_pos into assembly_batch, in chain
// order, until the fifth list still in reach. Deciding here, rather than in the sub-thread,
// keeps the sub-thread off the tuples the scan may still extend and fixes the set of lists
// whatever the timing.
void take_assembly_batch(feature* f) {
  const int bound = f->assembly_pos - gv_lag;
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

void* assembly_thread_entry(void* arg) {
  assembly_thread_main(static_cast<feature*>(arg));
  return nullptr;
}

[[noreturn]] void thread_creation_failed() {
  if (gv_line_open.exchange(0) == 1) std::fputc('\n', stderr);
  std::fputs("* Error : \"cant create thread\"\n", stderr);
  std::fputs("please use mono-threaded drav\n", stderr);
  drav_exit(1);
}

void start_assembly_thread(feature* f) {
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc == 0) rc = pthread_attr_setstacksize(&attr, kAssemblyStackBytes);
  if (rc == 0) rc = pthread_create(&f->assembly_thread, &attr, assembly_thread_entry, f);
  pthread_attr_destroy(&attr);
  if (rc != 0) thread_creation_failed();
  f->assembly_running = 1;
}

void join_assembly_thread(feature* f) {
  if (!f->assembly_running) return;
  pthread_join(f->assembly_thread, nullptr);  // a failing wait is ignored
  f->assembly_running = 0;
}

int second_chunk_start(const feature* f) {
  return g_store2 ? g_store2->chunkstart[f->chunk2] : 0;
}

}  // namespace

void pipeline_step(int p, int total, feature* f) {
  show_progress(p, total, f);
  charge(&f->time_hits, f);
  join_assembly_thread(f);
  collect_spares(f);
  // The scan's single-hit threshold moves only here, so an -O raise lands at a fixed position.
  f->scan_threshold = f->min_score_display.load();
  const int pos = f->scan_pos.load(std::memory_order_relaxed);
  if (pos != 0) {
    f->assembly_pos = pos;
    f->assembly_stop = f->tuple_lists_last.load(std::memory_order_acquire);
    take_assembly_batch(f);
    // The batch is fixed and the scan's threshold already read: here or on the sub-thread,
    // the same work gives the same results; the thread pays only while the scan has work.
    if (f->assembly_batch && f->light_interval)
      assembly_thread_main(f);
    else if (f->assembly_batch)
      start_assembly_thread(f);
  }
  charge(&f->time_align, f);
}

void final_step(const std::uint8_t* A, int lenA, const std::uint8_t* B, int lenB, feature* f) {
  const int total = g_store2 ? g_store2->size : lenB;
  show_progress(f->scan_pos.load(std::memory_order_relaxed) + second_chunk_start(f), total, f);
  charge(&f->time_hits, f);
  join_assembly_thread(f);
  schedule_assembly(A, lenA, B, lenB, 1, f);
  collect_spares(f);
  f->scan_threshold = f->min_score_display.load();
  charge(&f->time_align, f);
}

void assembly_thread_main(feature* f) {
  const std::uint8_t* B = g_store2->data + g_store2->chunkstart[f->chunk2];
  schedule_assembly(f->chunk_text, f->chunk_length, B, g_store2->chunksize[f->chunk2], 0, f);
}

void schedule_assembly(const std::uint8_t* A, int lenA, const std::uint8_t* B, int lenB,
                       int flush, feature* f) {
  if (!flush) {
    tuple_list* l = f->assembly_batch;
    f->assembly_batch = nullptr;
    while (l) {
      tuple_list* n = l->next;
      Assemble(l, A, lenA, B, lenB, f);
      free_tuples(l->head, f);
      release_tuple_list(f, l);
      l = n;
    }
    return;
  }
  tuple_list* previous = f->tuple_lists;
  tuple_list* current = previous;
  while (current) {
    if (current->head) {
      Assemble(current, A, lenA, B, lenB, f);
      tuple_list* c = current;
      if (f->tuple_lists_last.load(std::memory_order_acquire) == c)
        f->tuple_lists_last.store(previous, std::memory_order_release);
      free_tuples(c->head, f);
      previous->next = c->next;
      release_tuple_list(f, c);
      current = previous->next;
    } else {
      previous = current;
      current = current->next;
    }
  }
}

void remove_tuple_list(tuple_list** current, tuple_list* previous,
                       std::atomic<tuple_list*>* last) {
  tuple_list* c = *current;
  if (last->load(std::memory_order_acquire) == c) last->store(previous, std::memory_order_release);
  free_tuples(c->head, nullptr);
  previous->next = c->next;
  std::free(c);
  *current = previous->next;
}
