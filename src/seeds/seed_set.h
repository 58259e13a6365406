// The seed set of a run as a value: up to 32 spaced seed patterns over '#' (exact), '@'
// (transition) and '-' (joker), ordered by ascending span, with their measures. Built while the
// command line is read (and by -p auto once the input sizes are known), then only read.
#pragma once

constexpr int kMaxSeeds = 32;       // largest seed set
constexpr int kMaxSeedWeight = 30;  // heaviest pattern whose key tables can be addressed

struct seed_family;

struct seed_set {
  char* pattern[kMaxSeeds] = {};  // normalised patterns, owned (pattern[0 .. count - 1])
  int count = 0;                  // patterns in use, 1..32 once built
  int bitweight[kMaxSeeds] = {};  // 2 bits per '#', 1 per '@'
  int span[kMaxSeeds] = {};       // letters covered by one window
  int span_min = 0;               // span of entry 0
  int span_max = 0;               // span of the last entry
  const seed_family* family = nullptr;  // family of the set, null for a pattern list
  bool automatic = false;               // -p auto: the family follows the input sizes

  seed_set() = default;
  ~seed_set();
  seed_set(const seed_set& other);
  seed_set(seed_set&& other) noexcept;
  seed_set& operator=(const seed_set& other);
  seed_set& operator=(seed_set&& other) noexcept;

  // Drops every pattern (the set is then empty).
  void clear();
  // Appends a copy of text[0..length) as the next pattern, unmeasured.
  void append(const char* text, unsigned long length);
};

// The default set "###-#@-##@##", "###--#-#--#-###" (normalised and measured).
seed_set default_seed_set();
