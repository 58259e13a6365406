// The class of each byte of a FASTA text, as the loader reads it: a letter's class is its code
// (0..31); blanks, line ends, header starts and other bytes follow. Shared by the loader and
// the streaming composition count, which must walk a file exactly alike.
#pragma once

#include <array>
#include <cstdint>

#include "sequence/alphabet.h"

constexpr std::uint8_t kBlank = 32;   // ' ', '\t'
constexpr std::uint8_t kEol = 33;     // '\n', '\r'
constexpr std::uint8_t kHeader = 34;  // '>', '#', ':'
constexpr std::uint8_t kOther = 35;   // ignored with a warning

constexpr std::array<std::uint8_t, 256> make_byte_classes() {
  std::array<std::uint8_t, 256> t{};
  for (auto& x : t) x = kOther;
  for (int i = 0; i < kCodeCount; ++i) t[static_cast<std::uint8_t>(kAlphabet[i])] = i;
  t[' '] = t['\t'] = kBlank;
  t['\n'] = t['\r'] = kEol;
  t['>'] = t['#'] = t[':'] = kHeader;
  return t;
}
inline constexpr std::array<std::uint8_t, 256> kClass = make_byte_classes();
