// The message conventions of the whole program, all on the standard error stream.
//  warning:  * Warning : "text" \n      (run goes on)
//  error:    * Error : "text" \n        (run ends, status 1)
//  alloc:    * Allocation Error :"name", function "func()"\n   (run ends, status 1)
// A warning or error written while a progress line of dots is open (gv_line_open) starts
// with a newline and closes the line. Every end of run goes through drav_exit(), whose
// final step can be replaced (fuzz targets observe the exit instead of dying).
#pragma once

#include <atomic>
#include <cstddef>

extern std::atomic<int> gv_line_open;  // 1 while a progress line of dots is open on stderr

[[gnu::format(printf, 1, 2)]] void print_warning(const char* fmt, ...);
[[noreturn, gnu::format(printf, 1, 2)]] void print_error(const char* fmt, ...);
[[noreturn]] void alloc_error(const char* name, const char* function);

// Allocation through the failure path: on failure, alloc_error(name, function).
void* xmalloc(std::size_t bytes, const char* name, const char* function);
void* xcalloc(std::size_t count, std::size_t size, const char* name, const char* function);

// Flushes every output stream and ends the run with the given status.
[[noreturn]] void drav_exit(int status);

// The last step of drav_exit (default: std::_Exit after the flush). The hook must not return.
using exit_hook_fn = void (*)(int status);
void set_exit_hook(exit_hook_fn hook);
