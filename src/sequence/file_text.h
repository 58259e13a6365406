// The whole text of one input file in memory, read once, for the loader's two passes.
// The name "-" reads standard input.
// A regular file is mapped; anything that cannot be read twice (a pipe, a process substitution,
// a terminal) is read to its end into a buffer. A mapped file that another process truncates
// while it loads ends the run with the read error (errno EIO), not a crash. Content that starts
// with the gzip magic bytes (0x1f 0x8b) is inflated through zlib, whatever the file is called; a
// damaged or truncated stream ends the run. Every failure ends the run with a loader error (status 1).
// The loader's messages are written as given, with no quoting around the text and without
// looking at the progress-line flag (nothing is in progress while files load).
#pragma once

#include <cstddef>
#include <cstdint>

struct file_text {
  const std::uint8_t* bytes;  // the uncompressed text
  std::size_t size;           // its length
  void* map_base;             // mapping to release (regular files), or nullptr
  std::size_t map_size;
  void* guard;                // its entry among the guarded mappings
  std::uint8_t* heap;         // buffer to release (pipes, gzip), or nullptr
};

// Reads the named file; returns only on success. A sequence input (FASTA or FASTQ, plain or
// gzip) is refused from its first 64 KiB (inflated for gzip) when they do not start as one or
// hold a NUL byte, so that an endless stream of another kind (/dev/zero) is never read on.
void read_file_text(const char* file_name, file_text* text, bool sequence = false);
void release_file_text(file_text* text);

// A file_text released when it goes, at a normal end or an error end.
struct held_file_text {
  file_text text{};
  held_file_text() = default;
  held_file_text(const held_file_text&) = delete;
  held_file_text& operator=(const held_file_text&) = delete;
  ~held_file_text() { release_file_text(&text); }
};

// True when a text's first 64 KiB may start a FASTA or FASTQ text: after blanks and line ends
// a header character, '@' or a letter, and at most one control byte in 32.
bool sequence_text_start_ok(const std::uint8_t* p, std::size_t n);

// Inflates a complete gzip stream (one or more members) held in memory; returns false on a
// damaged or truncated stream. *out is malloc'ed (the caller frees it) and ends the run on
// allocation failure. With check_name, the first inflated bytes must start as a sequence text
// (see read_file_text), else the run ends with an error naming check_name.
bool inflate_gzip(const std::uint8_t* in, std::size_t in_size, std::size_t size_hint,
                  std::uint8_t** out, std::size_t* out_size, const char* check_name = nullptr,
                  const char* file_name = nullptr);

// Ends the run with a loader error naming the file when a text held in memory (held bytes so
// far, as a stream is read or a gzip inflates) cannot take `more` bytes under the memory limits
// in force (core/memory_limits.h): an endless stream is refused, not killed by the system.
// inflate_gzip checks its growing buffer against them when given the file_name.
void check_text_room(const char* file_name, std::size_t held, std::size_t more);

// The loader's message forms: "* Warning : " or "* Error : " then the format as it stands (the
// format carries its own quotes and line end); the error is thrown as a drav_error of status 1.
[[gnu::format(printf, 1, 2)]] void loader_warning(const char* fmt, ...);
[[noreturn, gnu::format(printf, 1, 2)]] void loader_error(const char* fmt, ...);
