// The run driver: everything from the command line to the reports.
#pragma once

#include <cstdio>
#include <functional>

#include "core/error.h"

struct MA;
struct first_input;
struct result_context;
class progress_line;

// What a program that links the engine gives a run in place of the command line's streams.
struct run_hooks {
  std::FILE* output = nullptr;  // the records go here instead of standard output (no -o)
  std::function<void(const result_context& ctx, const MA* head)> results;  // the final list, once it is written
  // The caller's stderr line of progress dots, which report_error closes (null: the run's own).
  progress_line* progress = nullptr;
  const first_input* first = nullptr;  // the first input read before: the run loads the second alone
};

// Runs drav on a command line; returns the exit status of a normal end, throws a drav_error
// otherwise (its -o, -D and -y targets then keep what they held). Runs on several threads of
// one process run side by side.
int drav_main(int argc, char** argv, const run_hooks& hooks = {});

// The command line's end of a run that threw e: its text on stderr (after closing the open line
// of progress dots, where e asks to), every stream flushed; returns the exit status.
int report_error(const drav_error& e, progress_line* progress = nullptr);
