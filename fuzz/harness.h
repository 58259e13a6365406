// What every fuzz target shares: the status of a run, scratch files and checks.
//
// The library throws a drav_error where the command line ends with a status (an error, or -h
// and -v); errors of worker threads reach the caller the same way, so the target sees the
// status of every run from the call itself. A run owns what it allocates and frees it at
// either end, so the targets run in-process with LeakSanitizer on: a block a run leaves is a
// finding.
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

// When the error stream goes nowhere (libFuzzer's -close_fd_mask=2 points it at /dev/null),
// buffers it: the runs' progress dots and warnings, unbuffered, cost a system call a byte.
// Call it from a target's run, after the fuzzer has set its streams up.
void buffer_discarded_stderr();

// Reports a failed check of a target and aborts (the input is kept as a crash).
[[noreturn]] void harness_fail(const char* what);
#define FUZZ_CHECK(cond) \
  do {                   \
    if (!(cond)) harness_fail(#cond); \
  } while (0)
