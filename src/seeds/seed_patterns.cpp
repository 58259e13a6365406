/*
 * Builds seed sets from the built-in default, a named family or a comma-separated argument, and
 * estimates chance hits to pick a family by text size. A set owns heap copies of its pattern
 * strings: append() adds them, clear() frees them, and copying or moving goes through both or
 * hands the pointers over. Family and argument sets pass through check_motifs(), which rewrites
 * the symbols, measures each pattern and orders the set, while the default set carries its
 * measures as constants.
 */
#include "seeds/seed_patterns.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/messages.h"

const seed_family kSeedFamilies[] = {
#include "seeds/seed_families.inc"
};
const int kSeedFamilyCount = sizeof(kSeedFamilies) / sizeof(kSeedFamilies[0]);

namespace {

constexpr const char* kDefaultMotifs[] = {"###-#@-##@##", "###--#-#--#-###"};

// Pattern, bitweight and span are parallel arrays and have to move together.
void swap_motifs(seed_set* s, int a, int b) {
  std::swap(s->pattern[a], s->pattern[b]);
  std::swap(s->bitweight[a], s->bitweight[b]);
  std::swap(s->span[a], s->span[b]);
}

// Bitweight of a pattern before normalisation.
int raw_bitweight(const char* m) {
  // Full matches count 2 bits, the two-class symbols 1 and anything else 0, so "##-@" weighs 5.
  // These are the weights check_motifs() gives after rewriting the symbols.
  int w = 0;
  for (; *m != '\0'; ++m) w += (*m == '#' || *m == '1') ? 2 : std::strchr("@TXx", *m) ? 1 : 0;
  return w;
}

}  // namespace

seed_set::~seed_set() { clear(); }

// Assignment starts with clear(), so the members must already hold their defaults, with a count of
// zero.
seed_set::seed_set(const seed_set& other) { *this = other; }

seed_set::seed_set(seed_set&& other) noexcept { *this = std::move(other); }

seed_set& seed_set::operator=(const seed_set& other) {
  if (this == &other) return *this;
  clear();
  // append() raises count from the zero that clear() left, and gives this set its own copy of each
  // string.
  for (int i = 0; i < other.count; ++i) append(other.pattern[i], std::strlen(other.pattern[i]));
  for (int i = 0; i < kMaxSeeds; ++i) {
    bitweight[i] = other.bitweight[i];
    span[i] = other.span[i];
  }
  span_min = other.span_min;
  span_max = other.span_max;
  family = other.family;
  automatic = other.automatic;
  return *this;
}

seed_set& seed_set::operator=(seed_set&& other) noexcept {
  if (this == &other) return *this;
  clear();
  for (int i = 0; i < kMaxSeeds; ++i) {
    // The source gives up its pointers and, below, its count, so its destructor frees nothing that
    // now belongs here.
    pattern[i] = std::exchange(other.pattern[i], nullptr);
    bitweight[i] = other.bitweight[i];
    span[i] = other.span[i];
  }
  count = std::exchange(other.count, 0);
  span_min = other.span_min;
  span_max = other.span_max;
  family = other.family;
  automatic = other.automatic;
  return *this;
}

// Only the strings and the count are reset; spans, bitweights and family keep their old values
// until the caller sets them.
void seed_set::clear() {
  for (int i = 0; i < count; ++i) {
    std::free(pattern[i]);
    pattern[i] = nullptr;
  }
  count = 0;
}

// Takes a length because a piece of a longer argument has no terminator of its own. It neither
// measures the pattern nor checks for room, so callers keep count below kMaxSeeds.
void seed_set::append(const char* text, unsigned long length) {
  char* m = static_cast<char*>(xmalloc(length + 1, "gp_motif", "set_motifs"));
  std::memcpy(m, text, length);
  m[length] = '\0';
  pattern[count++] = m;
}

seed_set default_seed_set() {
  seed_set s;
  for (const char* m : kDefaultMotifs) s.append(m, std::strlen(m));
  // These constants must follow the motifs: the first has 8 full matches and 2 '@', giving 18 bits
  // over 12 positions, the second 9 full matches over 15. The shorter comes first, as
  // check_motifs() would order them.
  s.bitweight[0] = 18;
  s.span[0] = 12;
  s.bitweight[1] = 18;
  s.span[1] = 15;
  s.span_min = 12;
  s.span_max = 15;
  return s;
}

const seed_family* find_seed_family(const char* name) {
  if (std::strcmp(name, "genome") == 0) name = kGenomeFamily;
  for (const seed_family& f : kSeedFamilies)
    if (std::strcmp(name, f.name) == 0) return &f;
  return nullptr;
}

seed_set family_seed_set(const seed_family* family) {
  seed_set s;
  for (int i = 0; i < kFamilySeedsMax && family->patterns[i] != nullptr; ++i)
    s.append(family->patterns[i], std::strlen(family->patterns[i]));
  // Ordering by span may leave the patterns in another order than the family lists them.
  check_motifs(&s);
  s.family = family;
  return s;
}

double chance_hits_per_position(const seed_family* family, double n1, double n2) {
  double per_pair = 0;
  // For two texts of 2^24 letters, each pattern of bitweight 22 adds 2^48 / 2^22 / 2^24 = 4 hits
  // per position.
  for (int i = 0; i < kFamilySeedsMax && family->patterns[i] != nullptr; ++i)
    per_pair += std::ldexp(1.0, -family->bitweight);
  const double mean = (n1 + n2) / 2;
  // Two empty texts have a mean of 0 and would otherwise divide by it.
  return mean > 0 ? n1 * n2 * per_pair / mean : 0.0;
}

const seed_family* choose_seed_family(double n1, double n2) {
  // The first family that fits is the lightest only because the table runs from light to heavy;
  // the fallback below relies on the same order.
  for (const seed_family& f : kSeedFamilies)
    if (chance_hits_per_position(&f, n1, n2) <= kChanceHitBudget) return &f;
  return &kSeedFamilies[kSeedFamilyCount - 1];
}

motif_status set_motifs(seed_set* set, const char* arg) {
  // Tested on the whole argument first, so "--,," is reported as lacking a symbol and not as
  // having an empty piece.
  if (std::strpbrk(arg, "#@1TXx") == nullptr) return kMotifsNoSymbol;
  seed_set s;
  const char* piece = arg;
  for (const char* comma; (comma = std::strchr(piece, ',')) != nullptr; piece = comma + 1) {
    s.append(piece, static_cast<std::size_t>(comma - piece));
    // A comma was just passed, so another piece must follow; stopping here keeps the append after
    // the loop inside the array.
    if (s.count == kMaxSeeds) return kMotifsTooMany;
  }
  s.append(piece, std::strlen(piece));

  // Refused before normalisation, so that a refused list draws no warning. An empty or
  // all-joker pattern would file every window under one key.
  for (int i = 0; i < s.count; ++i) {
    // Must precede the symbol test, which an empty piece would also fail, under the wrong status.
    if (s.pattern[i][0] == '\0') return kMotifsEmpty;
    if (std::strpbrk(s.pattern[i], "#@1TXx") == nullptr) return kMotifsNoMatch;
    if (raw_bitweight(s.pattern[i]) > kMaxSeedWeight) return kMotifsTooHeavy;
  }
  // Work is done on the local set and moved out only now, which is why a refusal leaves the
  // caller's set untouched.
  check_motifs(&s);
  *set = std::move(s);
  return kMotifsOk;
}

void check_motifs(seed_set* set) {
  seed_set& s = *set;
  // Starting extremes that the first pattern replaces; an empty set would keep them.
  s.span_min = 1 << 30;
  s.span_max = 0;
  for (int i = 0; i < s.count; ++i) {
    char* m = s.pattern[i];
    const int last = static_cast<int>(std::strlen(m)) - 1;
    int bitweight = 0, span = 0;
    for (int j = 0; m[j] != '\0'; ++j) {
      switch (m[j]) {
        case '#': case '1':
          m[j] = '#';
          bitweight += 2;
          break;
        case '@': case 'T': case 'X': case 'x':
          m[j] = '@';
          bitweight += 1;
          break;
        case '-': case '_': case '*': case '0':
          m[j] = '-';
          break;
        default:
          m[j] = '-';
          print_warning("some Invalid chars in the seed : Silently replaced by \\'-\\'");
          break;
      }
      // Looks at the rewritten symbol, so a '1' at either end passes while '@' or a joker there
      // draws the warning.
      if (m[j] != '#' && (j == 0 || j == last))
        print_warning("chars Other than Full Matches ('#'/'1') at first/or/last position of the "
                      "Seeds are Strongly Discouraged!!");
      ++span;
    }
    s.bitweight[i] = bitweight;
    s.span[i] = span;
    if (span < s.span_min) s.span_min = span;
    if (span > s.span_max) s.span_max = span;
  }
  // Sorts by insertion through swaps: each pattern j is exchanged into the ordered part before it.
  // Patterns of equal span may change their relative order.
  for (int j = 1; j < s.count; ++j)
    for (int k = 0; k < j; ++k)
      if (s.span[k] > s.span[j]) swap_motifs(&s, k, j);
}
