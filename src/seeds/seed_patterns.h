// The seed set: up to 32 spaced seed patterns over '#' (exact), '@' (transition) and '-' (joker),
// ordered by ascending span; written while the command line is read (and by -p auto once the
// inputs are loaded), read-only afterwards.
// set_motifs() replaces the set from a -p argument and reports a refusal as a status; the caller
// ends the run on any status but kMotifsOk (the set is then left half-built).
#pragma once

#include <cstdint>

#include "core/params.h"
#include "sequence/alphabet.h"

constexpr int kMaxSeedWeight = 30;  // heaviest pattern whose key tables can be addressed

extern char* gp_motif[kMaxSeeds];          // normalised patterns
extern int gp_motif_count;                 // patterns in use, 1..32
extern int gp_motif_bitweight[kMaxSeeds];  // 2 bits per '#', 1 per '@'
extern int gp_motif_span[kMaxSeeds];       // letters covered by one window
extern int gp_motif_span_min;              // span of entry 0
extern int gp_motif_span_max;              // span of the last entry

// Installs the default set "###-#@-##@##", "###--#-#--#-###" (normalised and measured).
void install_default_motifs();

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

extern const seed_family* gp_motif_family;  // family of the set, null for a pattern list
extern bool gp_motif_auto;                  // -p auto: the family follows the input sizes

// The family named `name` ("genome" included), or null.
const seed_family* find_seed_family(const char* name);
// Installs a family as the seed set (normalised, measured, ordered), and records it.
void install_seed_family(const seed_family* family);
// Expected chance hits of one strand per scanned position: n1 * n2 * sum of 2^-bitweight over
// the patterns, divided by the mean length (n1 + n2) / 2; uniform letters assumed.
double chance_hits_per_position(const seed_family* family, double n1, double n2);
// The lightest family within kChanceHitBudget for inputs of n1 and n2 letters (the heaviest
// when none is).
const seed_family* choose_seed_family(double n1, double n2);

// Replaces the seed set from the text of a -p argument (patterns separated by ',').
motif_status set_motifs(const char* arg);
// Normalises every pattern in place (with its warnings), measures it and orders the set by span.
void check_motifs();

// Key code of pattern `seed` over the window starting at text[pos], or -1 when the window has
// no key: a masked letter anywhere in it (joker positions included) or a negative code.
inline int motif_key(int seed, const std::uint8_t* text, int pos) {
  const char* m = gp_motif[seed];
  const int span = gp_motif_span[seed];
  std::uint32_t code = 0;
  for (int j = 0; j < span; ++j) {
    const std::uint8_t c = text[pos + j];
    if (code_masked[c]) return -1;
    if (m[j] == '#')
      code = code * 4u + code_base[c];
    else if (m[j] == '@')
      code = code * 2u + (code_base[c] & 1u);
  }
  const int key = static_cast<int>(code);
  return key < 0 ? -1 : key;
}
