// The whole-input statistics of one multi-FASTA file, read as a stream (plain or gzip, from a
// file or a pipe) so that files beyond one store's 32-bit limit can be measured. The counts are
// those the loader gives a store (base_count after symmetrisation, size, nbchunks), only in 64
// bits; a misplaced header character ends the run with the loader's error.
#pragma once

#include <cstdint>

struct input_composition {
  std::int64_t base_count[4];  // A, C, G, T of both strands (A = T, C = G)
  std::int64_t size;           // letters of the chunks (a store's size)
  std::int64_t nbchunks;       // chunks with letters (1 for a file without any)
  std::int64_t smallest;       // letters of the smallest chunk
};

// Reads file_name to its end; an unreadable or empty file ends the run as the loader does.
input_composition stream_composition(const char* file_name);

// The same over a text in memory (tests).
input_composition text_composition(const char* file_name, const std::uint8_t* text,
                                   std::size_t size);
