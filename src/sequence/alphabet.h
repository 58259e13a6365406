// The 32 nucleotide letter codes and the tables indexed by code.
// A code is the index of its letter in kAlphabet: upper case 0..15, lower case the same + 16.
#pragma once

#include <array>
#include <cstdint>

constexpr char kAlphabet[] = "ACGTRYNUKWSMVHDBacgtrynukwsmvhdb";
constexpr int kCodeCount = 32;

// 2-bit base of each code (A 0, C 1, G 2, T 3; R as A, Y as C, U as T, others 0).
constexpr std::uint8_t code_base[kCodeCount] = {
    0, 1, 2, 3, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 1, 2, 3, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0};

// Complement of each code (same case).
extern const std::uint8_t code_complement[kCodeCount];

// The codes that no seed may cover (1): the ambiguity codes in either case, and with
// lower_case (-l, or -R, which marks repeats as lower case) every lower case code.
constexpr std::array<std::uint8_t, kCodeCount> masked_codes(bool lower_case) {
  std::array<std::uint8_t, kCodeCount> m{};
  for (int c = 0; c < kCodeCount; ++c) {
    const int upper = c & 15;
    m[c] = (upper == 6 || upper >= 8 || (lower_case && c >= 16)) ? 1 : 0;
  }
  return m;
}
