/*
 * Keeps a count of free thread tokens that the threads of a run take and give back under one
 * mutex. Taking never waits; a thread that has to wait reads generation() first and then sleeps in
 * wait_for_change until a give has moved the count on. The number of units at work, under the same
 * mutex, sets how many helpers each may start.
 */
#include "core/threads.h"

#include <time.h>

#include <algorithm>
#include <cstdio>

#include "core/messages.h"

thread_budget::~thread_budget() {
  pthread_cond_destroy(&freed_);
  pthread_mutex_destroy(&lock_);
}

// With 3 tokens free, a want of 5 returns 3; the caller gives back what it got, not what it
// wanted.
int thread_budget::try_take(int want) {
  if (want <= 0) return 0;
  pthread_mutex_lock(&lock_);
  const int n = std::min(want, free_);
  free_ -= n;
  pthread_mutex_unlock(&lock_);
  return n;
}

void thread_budget::give(int n) {
  pthread_mutex_lock(&lock_);
  free_ += n;
  ++generation_;
  pthread_cond_broadcast(&freed_);
  pthread_mutex_unlock(&lock_);
}

unsigned thread_budget::generation() {
  pthread_mutex_lock(&lock_);
  const unsigned g = generation_;
  pthread_mutex_unlock(&lock_);
  return g;
}

void thread_budget::wait_for_change(unsigned seen) {
  pthread_mutex_lock(&lock_);
  while (generation_ == seen) pthread_cond_wait(&freed_, &lock_);
  pthread_mutex_unlock(&lock_);
}

void thread_budget::unit_started() {
  pthread_mutex_lock(&lock_);
  ++units_;
  pthread_mutex_unlock(&lock_);
}

void thread_budget::unit_ended() {
  pthread_mutex_lock(&lock_);
  --units_;
  pthread_mutex_unlock(&lock_);
}

int thread_budget::assembly_share() {
  pthread_mutex_lock(&lock_);
  // A budget of 8 with 3 units gives 8 / 3 - 1 = 1 helper; with more units than tokens the result
  // is -1, raised to 0 below.
  const int n = budget_ / std::max(units_, 1) - 1;
  pthread_mutex_unlock(&lock_);
  return std::max(n, 0);
}

void start_thread(pthread_t* thread, void* (*fn)(void*), void* arg, std::size_t stack) {
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc == 0) rc = pthread_attr_setstacksize(&attr, stack);
  if (rc == 0) rc = pthread_create(thread, &attr, fn, arg);
  pthread_attr_destroy(&attr);
  if (rc == 0) return;
  throw drav_error(1, "* Error : \"cant create thread\"\nplease use mono-threaded drav\n", true);
}

long thread_cpu_ticks() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<long>(ts.tv_sec) * 1000000L + ts.tv_nsec / 1000;
}
