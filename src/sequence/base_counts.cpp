#include "sequence/base_counts.h"

#include <cstring>

namespace {

// A byte outside {0..3, 16..19} (any other letter, U included) takes the one-by-one path.
constexpr std::uint64_t kNotPlainBase = 0xECECECECECECECECull;

}  // namespace

void base_counter::add(const std::uint8_t* codes, std::int64_t n) {
  std::int64_t i = 0;
  auto one = [this](std::uint8_t code) {
    const unsigned b = kCountBase[code];
    if (b > 3) return;
    ++bases[b];
    if (bases_in_run == 2)
      ++triplets[trinucleotide_key(last_two | b << 4)];
    else
      ++bases_in_run;
    last_two = (last_two >> 2 | b << 2) & 15;
  };
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x;
    std::memcpy(&x, codes + i, 8);
    if (bases_in_run < 2 || (x & kNotPlainBase) != 0) {
      for (int j = 0; j < 8; ++j) one(codes[i + j]);
      continue;
    }
    // Eight bytes of 2-bit bases into 16 bits (letter j at bits 2j), then the two latest
    // bases in front: 20 bits holding ten bases.
    std::uint64_t y = x & 0x0303030303030303ull;
    y = (y | y >> 6) & 0x000F000F000F000Full;
    y = (y | y >> 12) & 0x000000FF000000FFull;
    y = (y | y >> 24) & 0xFFFFull;
    const unsigned w = last_two | static_cast<unsigned>(y) << 4;
    ++six_mers[0][w & 4095];
    ++six_mers[1][w >> 8];
    last_two = w >> 16;
  }
  for (; i < n; ++i) one(codes[i]);
}

void base_counter::add_totals(std::int64_t base_count[4],
                              std::int64_t trinucleotide_count[64]) const {
  for (int i = 0; i < 4; ++i) base_count[i] += bases[i];
  for (int i = 0; i < 64; ++i) trinucleotide_count[i] += triplets[i];
  for (unsigned v = 0; v < 4096; ++v) {
    const std::int64_t c = std::int64_t{six_mers[0][v]} + six_mers[1][v];
    if (c == 0) continue;
    // A 6-mer holds two old bases and four new ones, each new base ending one trinucleotide.
    for (unsigned k = 0; k < 4; ++k) {
      trinucleotide_count[trinucleotide_key(v >> (2 * k) & 63)] += c;
      base_count[v >> (2 * k + 4) & 3] += c;
    }
  }
}

void symmetrise_counts(int base_count[4], int trinucleotide_count[64]) {
  const int at = base_count[0] + base_count[3];
  const int cg = base_count[1] + base_count[2];
  base_count[0] = base_count[3] = at;
  base_count[1] = base_count[2] = cg;
  int old[64];
  std::memcpy(old, trinucleotide_count, sizeof old);
  for (int x = 0; x < 64; ++x) {
    const int a = x >> 4, b = x >> 2 & 3, c = x & 3;
    const int rc = 16 * (3 - c) + 4 * (3 - b) + (3 - a);
    trinucleotide_count[x] += old[rc];
  }
}
