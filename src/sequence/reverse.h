// The reverse strand of the first file and the tables derived from the text: the reverse-
// complement copy with every chunk kept at its own start (so the one chunk table serves both
// strands: position p of a chunk of length L on the reverse strand is position L - 1 - p on the
// forward strand), and the progress dots per chunk.
#pragma once

#include <cstdint>

// A new array of `size` bytes: each chunk reversed and complemented in its own place.
std::uint8_t* CreateDataReverseComplement(const std::uint8_t* data, int size, int nbchunks,
                                          const int* chunksize, const int* chunkstart);

// Dots per chunk of the progress bar (40 with both strands, -r 2 as reverse, else 80): the
// chunks up to i hold the share of the bar that their letters hold of all letters, rounded up.
int* ComputeDotsTable(int nbchunks, const int* chunksize, int reverse);
// The same with the bar width given.
void compute_dots(int nbchunks, const int* chunksize, int width, int* dots);
