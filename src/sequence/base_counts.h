// Base and overlapping-trinucleotide counts of a text of letter codes, fed in pieces.
// Only A, C, G, T and U (as T), either case, are counted; other letters are skipped, so a
// trinucleotide may span them. break_run() starts a new run (a header line): no trinucleotide
// spans it. Trinucleotides are indexed 16 x first + 4 x second + third base.
#pragma once

#include <cstdint>

struct base_counter {
  void add(const std::uint8_t* codes, std::int64_t n);
  void break_run() { bases_in_run = 0; }
  // Adds the counts so far to the two tables.
  void add_totals(std::int64_t base_count[4], std::int64_t trinucleotide_count[64]) const;

  unsigned last_two = 0;  // the two latest bases of the run, older in bits 0-1
  int bases_in_run = 0;   // 0, 1 or 2 (saturated)
  // Eight letters at a time are counted as two 6-mers (each covering four trinucleotides and
  // four new bases), two lookups instead of sixteen; the one-by-one path counts directly.
  std::uint32_t six_mers[2][4096] = {};
  std::int64_t bases[4] = {};
  std::int64_t triplets[64] = {};
};

// Key of a trinucleotide given as packed bases, oldest in bits 0-1, newest in bits 4-5.
constexpr int trinucleotide_key(unsigned packed) {
  return static_cast<int>((packed & 3) << 4 | (packed & 12) | packed >> 4);
}

// 2-bit base of the counted codes (A C G T U, both cases); 4 for every other letter.
constexpr std::uint8_t kCountBase[32] = {0, 1, 2, 3, 4, 4, 4, 3, 4, 4, 4, 4, 4, 4, 4, 4,
                                         0, 1, 2, 3, 4, 4, 4, 3, 4, 4, 4, 4, 4, 4, 4, 4};

// A and T both become A + T, C and G both C + G; each trinucleotide count grows by the count
// of its reverse complement (old values).
void symmetrise_counts(int base_count[4], int trinucleotide_count[64]);
