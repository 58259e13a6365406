// The result writer: every byte of the result records goes through an output_sink that the
// caller owns and passes to the writers. A stream sink stages bytes in one buffer over its
// stream (standard output or the -o file), growing to 1 MiB, and empties it when it fills, at
// flush() and at finish(); a memory sink keeps every byte (the same bytes a stream sink writes). A stream
// that refuses bytes (a full disk, a closed pipe, /dev/full) throws the error
//   * Error : "Can't write output file "<name>"" \n    (a named file, -o)
//   * Error : "Can't write to standard output" \n      (no name)
// A sink belongs to one thread at a time; threads that render records at once each write
// into a memory sink of their own, which the owner then copies into its sink in order.
// Destroying a sink drops what it still stages (the end of a run that failed).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "core/options.h"
#include "core/run_sinks.h"

class output_sink {
 public:
  // A memory sink.
  output_sink() = default;
  // A sink on stream; name is the file's name for the error message, nullptr for standard
  // output. The stream stays the caller's (finish_output closes the -o file).
  output_sink(FILE* stream, const char* name);
  ~output_sink();
  output_sink(const output_sink&) = delete;
  output_sink& operator=(const output_sink&) = delete;

  void write(const char* s, std::size_t n);
  void puts(const char* s);
  void putc(char c);
  [[gnu::format(printf, 2, 3)]] void printf(const char* fmt, ...);

  // Empties the buffer into the stream and flushes it, checking for write errors.
  void flush();
  // The last call on a stream sink: flush(), and an error when the stream takes no bytes
  // (standard output closed when the program started and held read-only since).
  void finish();

  bool in_memory() const { return stream_ == nullptr; }
  // A memory sink's bytes so far; clear() empties it.
  const std::string& bytes() const { return memory_; }
  void clear() { memory_.clear(); }

 private:
  [[noreturn]] void write_failed() const;
  void stage();  // allocates the buffer of a stream sink
  void reserve(std::size_t bytes);  // room for that many staged bytes
  void drain();

  FILE* stream_ = nullptr;
  const char* name_ = nullptr;
  char* buffer_ = nullptr;  // stream sinks: allocated on the first write
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::string memory_;  // memory sinks
};

// The end of a run's results on the command line's sink: out.finish(), then the -o file is
// closed (sinks.output goes back to standard output before, so that nothing, not even the
// error path, writes to the closed stream). Errors as above.
void finish_output(output_sink& out, run_sinks& sinks, const run_options& opt);
