// Hit probability of a family of spaced seeds over a random-homology model: the columns of an
// alignment are independent, each an indel break (no window may span it) with rate indel,
// otherwise a match, a transition (a third of the substitutions) or a transversion. '#' needs a
// match, '@' a match or a transition, '-' anything but a break. Exact by dynamic programming
// over the windows still alive, and estimated by simulation to check it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct homology_model {
  double subst;  // substitutions per column (of the columns that are no break)
  double indel;  // breaks per column
  int length;    // columns of the homologous region
};

// Probability that the region holds at least min_hits windows matched by a seed (every pattern
// at every start counts; min_hits 1 or 2). Patterns: at most 8, spans at most 32. The states are
// the sets of windows alive at once, so patterns of few '#' over a wide span make it slow.
double family_hit_probability(const std::vector<std::string>& family, const homology_model& m, int min_hits);

// The same estimated over `trials` regions drawn with a generator seeded by `seed`; length up
// to 128 columns.
double simulated_hit_probability(const std::vector<std::string>& family, const homology_model& m, int min_hits,
                                 int trials, std::uint64_t seed);

// A fixed sample of regions, for comparing many families on the same draws.
struct region_sample {
  std::vector<unsigned __int128> match, match_or_ts, no_break;  // column bit masks per region
  int length = 0;
};
region_sample draw_regions(const homology_model& m, int trials, std::uint64_t seed);
double sample_hit_fraction(const std::vector<std::string>& family, const region_sample& s, int min_hits);

// Bits of a pattern's key: 2 per '#', 1 per '@'.
int pattern_bitweight(const std::string& p);
