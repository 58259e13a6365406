// The result writer: every byte of the result records goes through one large buffer over
// gv_output (standard output or the -o file). The buffer is emptied into the stream when it
// fills, by out_flush and by out_finish. A stream that refuses bytes (a full disk, a closed
// pipe, /dev/full) ends the run with status 1 and the error
//   * Error : "Can't write output file "<name>"" \n    (the -o file)
//   * Error : "Can't write to standard output" \n      (no -o)
// Main thread only: results are written after the strand threads have ended; other threads
// may render records into a memory sink of their own, which the main thread then writes.
#pragma once

#include <cstddef>
#include <string>

// Bytes kept in memory (a malloc block that grows).
struct out_sink {
  char* data;
  std::size_t used;
  std::size_t size;
};
// While a sink is set on a thread, the out_ calls of that thread append to it; null goes
// back to the result stream.
void out_set_sink(out_sink* s);

void out_write(const char* s, std::size_t n);
void out_puts(const char* s);
void out_putc(char c);
[[gnu::format(printf, 1, 2)]] void out_printf(const char* fmt, ...);

// Empties the buffer into gv_output and flushes the stream, checking for write errors.
void out_flush();
// Last call of a run: out_flush, then closes the -o file (standard output is only flushed);
// an error at any of these steps ends the run as above.
void out_finish();

// Drops what a run that failed left: bytes staged for the stream and a capture in progress.
void out_discard();

// While sink is not null, every write above is appended to *sink instead of the buffer (the
// keyed shard form measures each record before writing it).
void out_capture(std::string* sink);
