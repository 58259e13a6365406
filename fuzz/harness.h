// What every fuzz target shares: the status of a run, and the memory it leaves.
//
// The library throws a drav_error where the command line ends with a status (an error, or -h
// and -v); errors of worker threads reach the caller the same way, so the target sees the
// status of every run from the call itself.
//
// Memory: between begin_run() and end_run() the heap blocks allocated by the input thread (or
// by every thread) are recorded. At a normal end nothing is freed for the target, so
// LeakSanitizer reports what the code forgot. The run state that the command line leaves to
// the process's end (the global stores and tables, and what an error end leaves behind) is
// not owned by anything yet: once the target has reset the global state (which frees what the
// globals hold), the blocks still recorded are freed, and mappings of the named memfd are
// unmapped. Such ends thus leave the heap balanced (libFuzzer stops checking leaks after many
// unbalanced runs) and leak checking stays on. Blocks that the dynamic loader allocated for a
// thread are never freed here: the C library keeps them with the thread stacks it caches for
// reuse.
#pragma once

#include <string>

#include <cstddef>

#include "core/error.h"

// A new folder for a target's files, in memory where there is a tmpfs (every run writes its
// files there, and a loaded disk made the targets wait on it): /dev/shm/<stem>-XXXXXX, else
// /tmp/<stem>-XXXXXX. Aborts when neither can be made.
std::string make_scratch_dir(const char* stem);

// Whole-file helpers of the targets: write_text aborts when the file cannot be made (the
// harness's own fault, not a finding); read_text gives "" for a file that is not there.
void write_text(const std::string& path, const std::string& text);
std::string read_text(const std::string& path);

// Runs warm_up() (a few typical inputs: library state made on first use,
// such as thread stacks, stdio buffers or the unwinder's, is then made before any run is
// recorded and never taken for a leftover), then installs the allocation recorder. Call once
// from LLVMFuzzerInitialize.
void harness_init(void (*warm_up)());

// Starts recording the heap blocks of one run: those of the input thread, or with all_threads
// those of every thread (a whole search, whose strand threads build what the run keeps).
void begin_run(bool all_threads = false);
// Stops recording and runs reset() (if given), which puts the global state back to its
// defaults and frees what the globals held. error_end: the run ended with a drav_error (or
// leaves its state to the process's end); then every block still recorded is freed and the mappings whose path contains map_name (if
// given) are unmapped.
void end_run(bool error_end, void (*reset)() = nullptr, const char* map_name = nullptr);

// Runs body() and returns -1 when it returned, or the status of the drav_error it threw.
template <class Body>
int run_until_exit(Body&& body) {
  try {
    body();
  } catch (const drav_error& e) {
    return e.status();
  }
  return -1;
}

// Reports a failed check of a target and aborts (the input is kept as a crash).
[[noreturn]] void harness_fail(const char* what);
#define FUZZ_CHECK(cond) \
  do {                   \
    if (!(cond)) harness_fail(#cond); \
  } while (0)
