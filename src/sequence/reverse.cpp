/*
 * Builds the reverse strand chunk by chunk and shares out a progress bar of fixed width by chunk
 * length; both jobs rely on the same chunk table.
 */
#include "sequence/reverse.h"

#include <cstring>

#include "core/messages.h"
#include "sequence/alphabet.h"

std::uint8_t* CreateDataReverseComplement(const std::uint8_t* data, int size, int nbchunks,
                                          const int* chunksize, const int* chunkstart) {
  auto* rev = static_cast<std::uint8_t*>(
      xmalloc(static_cast<std::size_t>(size), "data_rev", "CreateDataReverseComplement"));
  for (int i = 0; i < nbchunks; ++i) {
    const std::uint8_t* src = data + chunkstart[i];
    // Writing runs backwards from the chunk's last position: with start 10 and length 4, the first
    // letter's complement lands at 13.
    std::uint8_t* dst = rev + chunkstart[i] + chunksize[i] - 1;
    for (int j = 0; j < chunksize[i]; ++j) *dst-- = code_complement[src[j]];
  }
  return rev;
}

void compute_dots(int nbchunks, const int* chunksize, int width, int* dots) {
  // T x D and W x S pass 2^31 for large files: 64-bit products.
  std::int64_t total = 0;
  for (int i = 0; i < nbchunks; ++i) total += chunksize[i];
  std::int64_t sum = 0, drawn = 0;
  for (int i = 0; i < nbchunks; ++i) {
    dots[i] = 0;
    sum += chunksize[i];
    // Both sums run across chunks, so rounding never accumulates and the dots add up to width:
    // sizes 1 and 2 at width 40 give 14, then 26.
    while (total * drawn < width * sum) {
      ++drawn;
      ++dots[i];
    }
  }
}

int* ComputeDotsTable(int nbchunks, const int* chunksize, int reverse) {
  auto* dots = static_cast<int*>(
      xmalloc(static_cast<std::size_t>(nbchunks) * sizeof(int), "dots", "ComputeDotsTable"));
  std::memset(dots, 0, static_cast<std::size_t>(nbchunks) * sizeof(int));
  compute_dots(nbchunks, chunksize, reverse == 2 ? 40 : 80, dots);
  return dots;
}
