// The threads of a run: a budget of tokens, one per thread that may work at once (-P), shared
// by the strand units, their record groups and assembly workers and the render; thread creation with the run's error
// message; and the processor clock of the calling thread, so that each strand's times count
// only the threads that worked for it.
#pragma once

#include <pthread.h>

#include <cstddef>

// The budget of one run: a token per thread that may work at once. The run owns it and hands
// it to everything that starts threads; work given no budget (nullptr) runs on its own thread.
class thread_budget {
 public:
  explicit thread_budget(int tokens = 4) : budget_(tokens), free_(tokens) {}
  thread_budget(const thread_budget&) = delete;
  thread_budget& operator=(const thread_budget&) = delete;
  ~thread_budget();

  int size() const { return budget_; }

  // Takes up to want tokens without waiting; returns how many were taken.
  int try_take(int want);
  // Gives n tokens back and wakes the waiters of wait_for_change.
  void give(int n);

  // A count that grows at every give, and a wait until it differs from seen: read the count,
  // look at the shared state, then wait, and no hand-back in between is missed.
  unsigned generation();
  void wait_for_change(unsigned seen);

  // Strand units at work, so that one unit's assembly takes only its share of the budget.
  void unit_started();
  void unit_ended();
  // Assembly threads one unit may start besides its own thread: budget / units at work - 1.
  int assembly_share();

 private:
  const int budget_;
  pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t freed_ = PTHREAD_COND_INITIALIZER;
  int free_;
  int units_ = 0;
  unsigned generation_ = 0;
};

// The same through a budget that may be missing: no token, no share.
inline int try_take_threads(thread_budget* b, int want) { return b ? b->try_take(want) : 0; }
inline void give_threads(thread_budget* b, int n) {
  if (b) b->give(n);
}
inline int assembly_share(thread_budget* b) { return b ? b->assembly_share() : 0; }

// Thrown by work that stops because another part of its run failed; caught with that work and
// never passed on (the failure that stopped it is).
struct run_stopped {};

// Starts fn(arg) with the given stack size; throws the thread error if it cannot.
void start_thread(pthread_t* thread, void* (*fn)(void*), void* arg, std::size_t stack);

// Processor time of the calling thread in ticks of a microsecond.
long thread_cpu_ticks();
