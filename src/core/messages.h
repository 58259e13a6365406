// The message conventions of the whole program, all on the standard error stream.
//  warning:  * Warning : "text" \n      (run goes on)
//  error:    * Error : "text" \n        (run ends, status 1)
//  alloc:    * Allocation Error :"name", function "func()"\n   (run ends, status 1)
// A warning or error written while a progress line of dots is open starts with a newline and
// closes the line. Warnings are written at once; an error is thrown as a drav_error holding its
// text, which the command line writes before it exits.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>

#include "core/error.h"

// The line of progress dots a run draws on stderr: open from a dot until a warning or an error
// written after it ends it with a newline. The command line owns it (a caller without one lends
// the run its own); the threads of a run draw and warn on it at once.
class progress_line {
 public:
  void opened() { open_.store(true, std::memory_order_relaxed); }
  // Ends an open line with its newline.
  void close() {
    if (open_.exchange(false)) std::fputc('\n', stderr);
  }

 private:
  std::atomic<bool> open_{false};
};

// A warning that closes no line of dots: those of the steps before the search, where none is
// drawn yet, and the search's checks of its own records, which no run fails.
[[gnu::format(printf, 1, 2)]] void print_warning(const char* fmt, ...);
// A warning once the search may have drawn dots on line (null: none), which it closes first.
[[gnu::format(printf, 2, 3)]] void print_warning_on(progress_line* line, const char* fmt, ...);
// Throw a drav_error of status 1 with the text of the conventions above.
[[noreturn, gnu::format(printf, 1, 2)]] void print_error(const char* fmt, ...);
[[noreturn]] void alloc_error(const char* name, const char* function);

// Allocation through the failure path: on failure, alloc_error(name, function).
void* xmalloc(std::size_t bytes, const char* name, const char* function);
void* xcalloc(std::size_t count, std::size_t size, const char* name, const char* function);

