// What every fuzz target shares: observing the end of a run, and the memory it leaves.
//
// drav ends every run through drav_exit(); the targets replace its last step with a hook that
// throws exit_signal, so that the run's frames unwind (their containers are released as at a
// normal end) and the target sees the status. A throw rather than a longjmp: skipping frames
// that hold containers is undefined behaviour in C++, and no catch-all in the code surrounds a
// call that can end the run. An exit from any thread but the one running the input aborts: it
// cannot be observed, and it would end the real program while its other threads run.
//
// Memory: between begin_run() and end_run() the heap blocks allocated by the input thread (or
// by every thread) are recorded. At a normal end nothing is freed for the target, so
// LeakSanitizer reports what the code forgot. At an error end the process would have exited:
// once the target has reset the global state (which frees what the globals hold), the blocks
// still recorded are freed, and mappings of the named memfd are unmapped. Error ends thus leave
// the heap balanced (libFuzzer stops checking leaks after many unbalanced runs) and leak
// checking stays on. Blocks that the dynamic loader allocated for a thread are never freed
// here: the C library keeps them with the thread stacks it caches for reuse.
#pragma once

#include <cstddef>

struct exit_signal {
  int status;
};

// Installs the exit hook, runs warm_up() (a few typical inputs: library state made on first use,
// such as thread stacks, stdio buffers or the unwinder's, is then made before any run is
// recorded and never taken for a leftover), then installs the allocation recorder. Call once
// from LLVMFuzzerInitialize.
void harness_init(void (*warm_up)());

// Starts recording the heap blocks of one run: those of the input thread, or with all_threads
// those of every thread (a whole search, whose strand threads build what the run keeps).
void begin_run(bool all_threads = false);
// Stops recording and runs reset() (if given), which puts the global state back to its
// defaults and frees what the globals held. error_end: the run ended through drav_exit; then
// every block still recorded is freed and the mappings whose path contains map_name (if
// given) are unmapped.
void end_run(bool error_end, void (*reset)() = nullptr, const char* map_name = nullptr);

// Runs body() and returns -1 when it returned, or the status drav_exit was called with.
template <class Body>
int run_until_exit(Body&& body) {
  try {
    body();
  } catch (const exit_signal& e) {
    return e.status;
  }
  return -1;
}

// Reports a failed check of a target and aborts (the input is kept as a crash).
[[noreturn]] void harness_fail(const char* what);
#define FUZZ_CHECK(cond) \
  do {                   \
    if (!(cond)) harness_fail(#cond); \
  } while (0)
