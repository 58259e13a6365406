// The threads of a run: a budget of tokens, one per thread that may work at once (-P), shared
// by the strand units and their assembly workers; thread creation with the run's error
// message; and the processor clock of the calling thread, so that each strand's times count
// only the threads that worked for it.
#pragma once

#include <pthread.h>

#include <cstddef>

// Sets the number of tokens (1..256); only while no token is taken.
void set_thread_budget(int n);
int thread_budget();

// Takes up to want tokens without waiting; returns how many were taken.
int try_take_threads(int want);
// Gives n tokens back and wakes the waiters of wait_for_change.
void give_threads(int n);

// A count that grows at every give_threads, and a wait until it differs from seen: read the
// count, look at the shared state, then wait, and no hand-back in between is missed.
unsigned thread_generation();
void wait_for_change(unsigned seen);

// Strand units at work, so that one unit's assembly takes only its share of the budget.
void unit_started();
void unit_ended();
// Assembly threads one unit may start besides its own thread: budget / units at work - 1.
int assembly_share();

// Thrown by work that stops because another part of its run failed; caught with that work and
// never passed on (the failure that stopped it is).
struct run_stopped {};

// Starts fn(arg) with the given stack size; throws the thread error if it cannot.
void start_thread(pthread_t* thread, void* (*fn)(void*), void* arg, std::size_t stack);

// Processor time of the calling thread in ticks of a microsecond.
long thread_cpu_ticks();
