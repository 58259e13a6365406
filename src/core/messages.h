// The message conventions of the whole program, all on the standard error stream.
//  warning:  * Warning : "text" \n      (run goes on)
//  error:    * Error : "text" \n        (run ends, status 1)
//  alloc:    * Allocation Error :"name", function "func()"\n   (run ends, status 1)
// A warning or error written while a progress line of dots is open (gv_line_open) starts
// with a newline and closes the line. Warnings are written at once; an error is thrown as a
// drav_error holding its text, which the command line writes before it exits.
#pragma once

#include <atomic>
#include <cstddef>

#include "core/error.h"

extern std::atomic<int> gv_line_open;  // 1 while a progress line of dots is open on stderr

[[gnu::format(printf, 1, 2)]] void print_warning(const char* fmt, ...);
// Throw a drav_error of status 1 with the text of the conventions above.
[[noreturn, gnu::format(printf, 1, 2)]] void print_error(const char* fmt, ...);
[[noreturn]] void alloc_error(const char* name, const char* function);

// Allocation through the failure path: on failure, alloc_error(name, function).
void* xmalloc(std::size_t bytes, const char* name, const char* function);
void* xcalloc(std::size_t count, std::size_t size, const char* name, const char* function);

