#include "core/threads.h"

#include <time.h>

#include <algorithm>
#include <cstdio>

#include "core/messages.h"

namespace {

pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_freed = PTHREAD_COND_INITIALIZER;
int g_budget = 4;  // the default of -P, also for code run without the driver (tests)
int g_free = 4;
int g_units = 0;
unsigned g_generation = 0;

}  // namespace

void set_thread_budget(int n) {
  pthread_mutex_lock(&g_lock);
  g_budget = g_free = n;
  pthread_mutex_unlock(&g_lock);
}

int thread_budget() {
  pthread_mutex_lock(&g_lock);
  const int n = g_budget;
  pthread_mutex_unlock(&g_lock);
  return n;
}

int try_take_threads(int want) {
  if (want <= 0) return 0;
  pthread_mutex_lock(&g_lock);
  const int n = std::min(want, g_free);
  g_free -= n;
  pthread_mutex_unlock(&g_lock);
  return n;
}

void give_threads(int n) {
  pthread_mutex_lock(&g_lock);
  g_free += n;
  ++g_generation;
  pthread_cond_broadcast(&g_freed);
  pthread_mutex_unlock(&g_lock);
}

unsigned thread_generation() {
  pthread_mutex_lock(&g_lock);
  const unsigned g = g_generation;
  pthread_mutex_unlock(&g_lock);
  return g;
}

void wait_for_change(unsigned seen) {
  pthread_mutex_lock(&g_lock);
  while (g_generation == seen) pthread_cond_wait(&g_freed, &g_lock);
  pthread_mutex_unlock(&g_lock);
}

void unit_started() {
  pthread_mutex_lock(&g_lock);
  ++g_units;
  pthread_mutex_unlock(&g_lock);
}

void unit_ended() {
  pthread_mutex_lock(&g_lock);
  --g_units;
  pthread_mutex_unlock(&g_lock);
}

int assembly_share() {
  pthread_mutex_lock(&g_lock);
  const int n = g_budget / std::max(g_units, 1) - 1;
  pthread_mutex_unlock(&g_lock);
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
