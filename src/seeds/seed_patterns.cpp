/*
 * Holds the global seed set and replaces it from the defaults, a named family or a pattern list.
 * Each route frees the old patterns and appends heap copies; families and lists then go through
 * check_motifs, which rewrites the symbols, measures each pattern and sorts by span. Pattern,
 * bitweight and span arrays run in parallel, so an entry has to move in all three at once. A
 * family can also be chosen by the chance hits expected for the input lengths.
 */
#include "seeds/seed_patterns.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"

char* gp_motif[kMaxSeeds];
int gp_motif_count;
int gp_motif_bitweight[kMaxSeeds];
int gp_motif_span[kMaxSeeds];
int gp_motif_span_min;
int gp_motif_span_max;
const seed_family* gp_motif_family;
bool gp_motif_auto;

const seed_family kSeedFamilies[] = {
#include "seeds/seed_families.inc"
};
const int kSeedFamilyCount = sizeof(kSeedFamilies) / sizeof(kSeedFamilies[0]);

namespace {

constexpr const char* kDefaultMotifs[] = {"###-#@-##@##", "###--#-#--#-###"};

void release_motifs() {
  for (int i = 0; i < gp_motif_count; ++i) {
    std::free(gp_motif[i]);
    gp_motif[i] = nullptr;
  }
  gp_motif_count = 0;
}

// Appends a copy of text[0..length) as the next pattern.
void append_motif(const char* text, std::size_t length) {
  // A writable heap copy is needed because check_motifs edits patterns in place and release_motifs
  // frees them.
  char* m = static_cast<char*>(xmalloc(length + 1, "gp_motif", "set_motifs"));
  std::memcpy(m, text, length);
  m[length] = '\0';
  // No bound is checked here; set_motifs stops splitting once kMaxSeeds patterns are stored.
  gp_motif[gp_motif_count++] = m;
}

void swap_motifs(int a, int b) {
  char* m = gp_motif[a];
  gp_motif[a] = gp_motif[b];
  gp_motif[b] = m;
  int w = gp_motif_bitweight[a];
  gp_motif_bitweight[a] = gp_motif_bitweight[b];
  gp_motif_bitweight[b] = w;
  int s = gp_motif_span[a];
  gp_motif_span[a] = gp_motif_span[b];
  gp_motif_span[b] = s;
}

// Bitweight of a pattern before normalisation.
int raw_bitweight(const char* m) {
  int w = 0;
  // Runs on raw text, so it has to accept the same symbols as check_motifs. The loop condition
  // keeps the terminator away from strchr, which would find it.
  for (; *m != '\0'; ++m) w += (*m == '#' || *m == '1') ? 2 : std::strchr("@TXx", *m) ? 1 : 0;
  return w;
}

}  // namespace

void install_default_motifs() {
  release_motifs();
  gp_motif_family = nullptr;
  gp_motif_auto = false;
  for (const char* m : kDefaultMotifs) append_motif(m, std::strlen(m));
  // These figures stand in for a check_motifs pass and must follow any edit of kDefaultMotifs. The
  // first pattern has eight '#' and two '@', hence 16 + 2 = 18 bits over 12 letters. The list is
  // already in span order.
  gp_motif_bitweight[0] = 18;
  gp_motif_span[0] = 12;
  gp_motif_bitweight[1] = 18;
  gp_motif_span[1] = 15;
  gp_motif_span_min = 12;
  gp_motif_span_max = 15;
}

const seed_family* find_seed_family(const char* name) {
  if (std::strcmp(name, "genome") == 0) name = kGenomeFamily;
  for (const seed_family& f : kSeedFamilies)
    if (std::strcmp(name, f.name) == 0) return &f;
  return nullptr;
}

void install_seed_family(const seed_family* family) {
  release_motifs();
  for (int i = 0; i < kFamilySeedsMax && family->patterns[i] != nullptr; ++i)
    append_motif(family->patterns[i], std::strlen(family->patterns[i]));
  check_motifs();
  // gp_motif_auto is left as it was, unlike in the other two ways of replacing the set.
  gp_motif_family = family;
}

double chance_hits_per_position(const seed_family* family, double n1, double n2) {
  double per_pair = 0;
  for (int i = 0; i < kFamilySeedsMax && family->patterns[i] != nullptr; ++i)
    per_pair += std::ldexp(1.0, -family->bitweight);
  const double mean = (n1 + n2) / 2;
  // Example: two 22-bit patterns on two texts of 2^22 letters give 2^44 * 2 * 2^-22 / 2^22 = 2.
  // Two empty inputs give 0 instead of a division by zero.
  return mean > 0 ? n1 * n2 * per_pair / mean : 0.0;
}

const seed_family* choose_seed_family(double n1, double n2) {
  // The first family within the budget is the lightest only because the table runs from light to
  // heavy.
  for (const seed_family& f : kSeedFamilies)
    if (chance_hits_per_position(&f, n1, n2) <= kChanceHitBudget) return &f;
  return &kSeedFamilies[kSeedFamilyCount - 1];
}

motif_status set_motifs(const char* arg) {
  // Tested before the release, so this refusal leaves the current set in place; the later ones
  // have already replaced it.
  if (std::strpbrk(arg, "#@1TXx") == nullptr) return kMotifsNoSymbol;
  release_motifs();
  gp_motif_family = nullptr;
  gp_motif_auto = false;
  const char* piece = arg;
  for (const char* comma; (comma = std::strchr(piece, ',')) != nullptr; piece = comma + 1) {
    append_motif(piece, static_cast<std::size_t>(comma - piece));
    // A comma was just found, so another piece follows and a full table means one too many.
    // Exactly kMaxSeeds pieces pass, the last being appended after the loop.
    if (gp_motif_count == kMaxSeeds) return kMotifsTooMany;
  }
  append_motif(piece, std::strlen(piece));

  // Refused before normalisation, so that a refused list draws no warning. An empty or
  // all-joker pattern would file every window under one key.
  for (int i = 0; i < gp_motif_count; ++i) {
    if (gp_motif[i][0] == '\0') return kMotifsEmpty;
    if (std::strpbrk(gp_motif[i], "#@1TXx") == nullptr) return kMotifsNoMatch;
    if (raw_bitweight(gp_motif[i]) > kMaxSeedWeight) return kMotifsTooHeavy;
  }
  check_motifs();
  return kMotifsOk;
}

void check_motifs() {
  gp_motif_span_min = 1 << 30;
  gp_motif_span_max = 0;
  for (int i = 0; i < gp_motif_count; ++i) {
    char* m = gp_motif[i];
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
      // m[j] is already normalised here, so a '1' at either end draws no warning.
      if (m[j] != '#' && (j == 0 || j == last))
        print_warning("chars Other than Full Matches ('#'/'1') at first/or/last position of the "
                      "Seeds are Strongly Discouraged!!");
      ++span;
    }
    gp_motif_bitweight[i] = bitweight;
    gp_motif_span[i] = span;
    if (span < gp_motif_span_min) gp_motif_span_min = span;
    if (span > gp_motif_span_max) gp_motif_span_max = span;
  }
  // After round j, entries 0 to j are in span order. Spans 15, 12, 10 become 12, 15, 10 and then
  // 10, 12, 15. A seed's number is therefore its place after sorting, not its place in the
  // argument.
  for (int j = 1; j < gp_motif_count; ++j)
    for (int k = 0; k < j; ++k)
      if (gp_motif_span[k] > gp_motif_span[j]) swap_motifs(k, j);
}
