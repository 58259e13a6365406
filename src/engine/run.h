// The run driver: everything from the command line to the reports.
#pragma once

#include <cstdio>
#include <functional>

#include "core/error.h"

struct MA;
struct first_input;
struct result_context;

// What a program that links the engine gives a run in place of the command line's streams.
struct run_hooks {
  std::FILE* output = nullptr;  // the records go here instead of standard output (no -o)
  std::function<void(const result_context& ctx, const MA* head)> results;  // the final list, once it is written
  const first_input* first = nullptr;  // the first input read before: the run loads the second alone
};

// Runs drav on a command line; returns the exit status of a normal end, throws a drav_error
// otherwise.
int drav_main(int argc, char** argv, const run_hooks& hooks = {});

// Puts what remains of process-wide run state back to its defaults (the scoring set-up's
// options and seeds, the matrix, masks, the -o temporary files a failed run left), so that a
// next drav_main in the same process starts as a new process would. (A run's stores are its
// own: they are freed when it ends.)
void reset_run_state();

// The command line's end of a run that threw e: its text on stderr (after closing an open line
// of progress dots where it asks to), every stream flushed; returns the exit status.
int report_error(const drav_error& e);
