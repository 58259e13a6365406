// The 32 nucleotide letter codes and the tables indexed by code.
// A code is the index of its letter in kAlphabet: upper case 0..15, lower case the same + 16.
#pragma once

#include <cstdint>

constexpr char kAlphabet[] = "ACGTRYNUKWSMVHDBacgtrynukwsmvhdb";
constexpr int kCodeCount = 32;

// 2-bit base of each code (A 0, C 1, G 2, T 3; R as A, Y as C, U as T, others 0).
constexpr std::uint8_t code_base[kCodeCount] = {
    0, 1, 2, 3, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 1, 2, 3, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0};

// 1 for a code that no seed may cover; -l sets every lower case entry to 1.
extern std::uint8_t code_masked[kCodeCount];

// Complement of each code (same case).
extern const std::uint8_t code_complement[kCodeCount];

// Restores code_masked to its start state (ambiguity codes masked, case ignored).
void reset_code_masked();
