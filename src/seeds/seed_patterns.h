// Building and reading a seed set (seeds/seed_set.h): the default set, a named family, a -p
// pattern list, and the key code of a window.
// set_motifs() parses a -p argument into a set and reports a refusal as a status; the caller
// ends the run on any status but kMotifsOk (the set is then left as it was).
#pragma once

#include <cstdint>

#include "seeds/seed_set.h"
#include "sequence/alphabet.h"

enum motif_status {
  kMotifsOk = 0,
  kMotifsNoSymbol,  // the argument holds none of '#', '@', '1', 'T', 'X', 'x'
  kMotifsTooMany,   // more than 32 patterns
  kMotifsEmpty,     // an empty piece (adjacent commas, leading or trailing comma)
  kMotifsNoMatch,   // a piece without any '#' or '@' symbol (jokers and invalid chars only)
  kMotifsTooHeavy,  // a pattern heavier than kMaxSeedWeight bits
};

constexpr int kFamilySeedsMax = 8;

// A named seed family: patterns of one bitweight, designed for the default -m and -i.
struct seed_family {
  const char* name;
  int bitweight;
  const char* patterns[kFamilySeedsMax];  // null after the last one
};

extern const seed_family kSeedFamilies[];  // lightest first
extern const int kSeedFamilyCount;
constexpr const char* kGenomeFamily = "w22";  // what `-p genome` names
// Chance hits per scanned position and strand that `auto` allows.
constexpr double kChanceHitBudget = 8.0;

// The family named `name` ("genome" included), or null.
const seed_family* find_seed_family(const char* name);
// The set of a family (normalised, measured, ordered), which it records; not automatic.
seed_set family_seed_set(const seed_family* family);
// Expected chance hits of one strand per scanned position: n1 * n2 * sum of 2^-bitweight over
// the patterns, divided by the mean length (n1 + n2) / 2; uniform letters assumed.
double chance_hits_per_position(const seed_family* family, double n1, double n2);
// The lightest family within kChanceHitBudget for inputs of n1 and n2 letters (the heaviest
// when none is).
const seed_family* choose_seed_family(double n1, double n2);

// Replaces *set by the patterns of a -p argument (separated by ','); a refused argument leaves
// *set as it was.
motif_status set_motifs(seed_set* set, const char* arg);
// Normalises every pattern in place (with its warnings), measures it and orders the set by span.
void check_motifs(seed_set* set);

// Key code of pattern `seed` over the window starting at text[pos], or -1 when the window has
// no key: a letter of a masked code anywhere in it (joker positions included) or a negative code.
inline int motif_key(const seed_set& seeds, int seed, const std::uint8_t* masked_codes, const std::uint8_t* text,
                     int pos) {
  const char* m = seeds.pattern[seed];
  const int span = seeds.span[seed];
  std::uint32_t code = 0;
  for (int j = 0; j < span; ++j) {
    const std::uint8_t c = text[pos + j];
    if (masked_codes[c]) return -1;
    if (m[j] == '#')
      code = code * 4u + code_base[c];
    else if (m[j] == '@')
      code = code * 2u + (code_base[c] & 1u);
  }
  const int key = static_cast<int>(code);
  return key < 0 ? -1 : key;
}
