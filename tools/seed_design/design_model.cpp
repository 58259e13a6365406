/*
 * Computes in two independent ways how likely a random region is to hold enough seed hits. The
 * exact path walks the columns once, carrying a map from window state to probability and moving
 * the mass that reaches min_hits into a final sum. The sampling path first draws regions as column
 * bit masks, then counts every pattern's windows in them with shifts and ANDs. Both add up hits
 * across all patterns, so their results are comparable.
 */
#include "design_model.h"

#include <array>
#include <unordered_map>

namespace {

// Column kinds; a break is handled apart (it clears every window).
enum column { kMatch, kTransition, kTransversion };

// splitmix64: the same draws on every platform, unlike the standard distributions.
struct draw_source {
  std::uint64_t x;
  std::uint64_t next() {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The top 53 bits scaled by 2^-53 give a value in [0, 1), so a rate of 0 never fires and a rate
  // of 1 always does.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
};

constexpr int kMaxFamily = 8;

// Alive windows of every pattern (bit j: the window has passed j of its positions) and the
// hits counted so far (capped below min_hits).
struct dp_state {
  // Bit 0 is never stored, since each column starts a fresh window itself. Slots past the family
  // size stay zero, so equality and hash can cover the whole array.
  std::array<std::uint32_t, kMaxFamily> alive{};
  std::uint32_t hits = 0;
  bool operator==(const dp_state& o) const { return alive == o.alive && hits == o.hits; }
};

struct dp_hash {
  std::size_t operator()(const dp_state& s) const {
    std::uint64_t h = 1469598103934665603ull ^ s.hits;
    for (std::uint32_t a : s.alive) h = (h ^ a) * 1099511628211ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

}  // namespace

int pattern_bitweight(const std::string& p) {
  int w = 0;
  for (char c : p) w += c == '#' ? 2 : c == '@' ? 1 : 0;
  return w;
}

double family_hit_probability(const std::vector<std::string>& family, const homology_model& m, int min_hits) {
  const int n = static_cast<int>(family.size());
  // accept[k][kind]: positions of pattern k that accept a column of that kind.
  std::uint32_t accept[kMaxFamily][3] = {};
  int span[kMaxFamily] = {};
  for (int k = 0; k < n; ++k) {
    span[k] = static_cast<int>(family[k].size());
    for (int j = 0; j < span[k]; ++j) {
      const char c = family[k][j];
      accept[k][kMatch] |= 1u << j;
      if (c != '#') accept[k][kTransition] |= 1u << j;
      if (c == '-') accept[k][kTransversion] |= 1u << j;
    }
  }
  const double keep = 1.0 - m.indel;
  // With indel 0 and subst 0.3 this gives 0.7, 0.1 and 0.2; together with indel the three sum to
  // 1.
  const double p[3] = {keep * (1.0 - m.subst), keep * m.subst / 3.0, keep * m.subst * 2.0 / 3.0};

  std::unordered_map<dp_state, double, dp_hash> now, next;
  now[dp_state{}] = 1.0;
  double done = 0.0;  // probability of min_hits reached
  for (int col = 0; col < m.length; ++col) {
    next.clear();
    for (const auto& [s, prob] : now) {
      dp_state cleared;
      cleared.hits = s.hits;
      // A break drops all partial windows but keeps the hits already counted.
      next[cleared] += prob * m.indel;
      for (int kind = 0; kind < 3; ++kind) {
        dp_state t;
        std::uint32_t hits = s.hits;
        for (int k = 0; k < n; ++k) {
          // 64 bits: a window of span 32 that completes sets bit 32.
          const std::uint64_t a = static_cast<std::uint64_t>((s.alive[k] | 1u) & accept[k][kind]) << 1;
          // For "##", a first match leaves a = 2; a second gives a = 6, whose bit 2 marks a
          // completed window, and the mask below keeps 2, the window one position in.
          if (a >> span[k] & 1u) ++hits;
          t.alive[k] = static_cast<std::uint32_t>(a & ((std::uint64_t{1} << span[k]) - 1u));
        }
        // This mass leaves the map for good, so a region is counted once however many hits would
        // follow.
        if (hits >= static_cast<std::uint32_t>(min_hits)) {
          done += prob * p[kind];
          continue;
        }
        t.hits = hits;
        next[t] += prob * p[kind];
      }
    }
    now.swap(next);
  }
  return done;
}

region_sample draw_regions(const homology_model& m, int trials, std::uint64_t seed) {
  region_sample s;
  s.length = m.length;
  draw_source rng{seed};
  for (int t = 0; t < trials; ++t) {
    unsigned __int128 match = 0, ts = 0, keep = 0;
    for (int col = 0; col < m.length; ++col) {
      const unsigned __int128 bit = static_cast<unsigned __int128>(1) << col;
      // A break uses one draw and any other column two, so changing the draw order changes the
      // sample a seed yields.
      if (rng.uniform() < m.indel) continue;
      keep |= bit;
      const double u = rng.uniform();
      if (u >= m.subst)
        match |= bit, ts |= bit;
      else if (u < m.subst / 3.0)
        ts |= bit;
    }
    s.match.push_back(match);
    s.match_or_ts.push_back(ts);
    s.no_break.push_back(keep);
  }
  return s;
}

double sample_hit_fraction(const std::vector<std::string>& family, const region_sample& s, int min_hits) {
  long hit = 0;
  const std::size_t trials = s.match.size();
  for (std::size_t t = 0; t < trials; ++t) {
    int count = 0;
    for (const std::string& pat : family) {
      const int span = static_cast<int>(pat.size());
      if (span > s.length) continue;
      // Bit b of w: the window starting at column b matches.
      unsigned __int128 w = ~static_cast<unsigned __int128>(0);
      // Shifting by j brings column b + j onto bit b. For "##" and match mask 1011, 1011 & 0101 =
      // 0001: only the window at column 0 fits.
      for (int j = 0; j < span; ++j) {
        const unsigned __int128 need = pat[j] == '#' ? s.match[t] : pat[j] == '@' ? s.match_or_ts[t] : s.no_break[t];
        w &= need >> j;
      }
      const int starts = s.length - span + 1;
      // A one-column pattern over 128 columns has 128 starts, and shifting by the full width would
      // be undefined.
      if (starts < 128) w &= (static_cast<unsigned __int128>(1) << starts) - 1;
      count += __builtin_popcountll(static_cast<std::uint64_t>(w)) +
               __builtin_popcountll(static_cast<std::uint64_t>(w >> 64));
      if (count >= min_hits) break;
    }
    if (count >= min_hits) ++hit;
  }
  return static_cast<double>(hit) / static_cast<double>(trials);
}

double simulated_hit_probability(const std::vector<std::string>& family, const homology_model& m, int min_hits,
                                 int trials, std::uint64_t seed) {
  return sample_hit_fraction(family, draw_regions(m, trials, seed), min_hits);
}
