// Deterministic DNA for the tests that run the binary: a fixed-seed splitmix64 stream (no
// std distributions, whose output differs between standard libraries), random sequences, and
// related copies with substitutions and short indels. The same seed gives the same letters on
// every machine, so outputs made from them can be kept as golden files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gen {

struct splitmix64 {
  uint64_t state;
  explicit splitmix64(uint64_t seed) : state(seed) {}
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A value in [0, n); the high bits are good enough for test data.
  uint32_t below(uint32_t n) { return static_cast<uint32_t>((next() >> 32) % n); }
  // True with probability per_mille / 1000.
  bool chance(uint32_t per_mille) { return below(1000) < per_mille; }
};

inline std::string random_dna(splitmix64& g, size_t n) {
  static const char bases[] = "ACGT";
  std::string s(n, 'A');
  for (char& c : s) c = bases[g.below(4)];
  return s;
}

// A relative of s: each position is substituted with probability subst/1000 (two thirds of
// them transitions), and an indel of 1 to 4 letters starts with probability indel/1000.
inline std::string mutate(splitmix64& g, const std::string& s, uint32_t subst, uint32_t indel) {
  static const char bases[] = "ACGT";
  std::string out;
  out.reserve(s.size() + s.size() / 16);
  for (size_t i = 0; i < s.size(); ++i) {
    if (g.chance(indel)) {
      const uint32_t len = 1 + g.below(4);
      if (g.below(2) == 0) {
        i += len - 1;  // deletion: skip len letters of s
        continue;
      }
      out += random_dna(g, len);  // insertion before s[i]
    }
    char c = s[i];
    if (g.chance(subst)) {
      const char* at = std::char_traits<char>::find(bases, 4, c);
      const int b = at ? static_cast<int>(at - bases) : 0;
      // A0 C1 G2 T3: b ^ 2 is the transition, b ^ 1 and b ^ 3 the transversions.
      const int flip = g.below(3) < 2 ? 2 : (g.below(2) == 0 ? 1 : 3);
      c = bases[b ^ flip];
    }
    out += c;
  }
  return out;
}

// Reverse complement of a sequence of A, C, G and T.
inline std::string reverse_complement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
  return r;
}

inline std::string fasta_record(const std::string& name, const std::string& seq,
                                size_t width = 60) {
  std::string out = ">" + name + "\n";
  for (size_t i = 0; i < seq.size(); i += width) out += seq.substr(i, width) + "\n";
  return out;
}

}  // namespace gen
