// Hand-built alignments for the reconstruction tests: texts as letter codes, MA records made
// from (first begin, second begin, length) triples, and a zeroed strand record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "align/ma.h"
#include "core/feature.h"
#include "core/options.h"
#include "output/reconstruct.h"
#include "output/writer.h"
#include "scoring/matrix.h"
#include "scoring/score_table.h"
#include "sequence/alphabet.h"

namespace test_ma {

inline std::vector<std::uint8_t> codes(const std::string& letters) {
  std::vector<std::uint8_t> v;
  for (char ch : letters) v.push_back(static_cast<std::uint8_t>(std::strchr(kAlphabet, ch) - kAlphabet));
  return v;
}

inline std::string letters(const std::vector<std::uint8_t>& v) {
  std::string s;
  for (auto c : v) s += kAlphabet[c];
  return s;
}

struct segment {
  int begin1, begin2, length;
};

// An MA over the given tuples (first to last) and corners; owns its tuples.
struct built_ma {
  std::vector<tuple> tuples;
  MA ma{};

  built_ma(const std::vector<segment>& segs, int left1, int left2, int right1, int right2,
           int reverse = 0) {
    tuples.resize(segs.size());
    for (std::size_t i = 0; i < segs.size(); ++i) {
      const segment& s = segs[i];
      tuples[i] = tuple{i + 1 < segs.size() ? &tuples[i + 1] : nullptr, s.begin2 + s.length,
                        s.begin2 - s.begin1, s.length};
    }
    ma.tuples = tuples.empty() ? nullptr : tuples.data();
    ma.left1 = left1;
    ma.left2 = left2;
    ma.right1 = right1;
    ma.right2 = right2;
    ma.reverse = static_cast<std::int8_t>(reverse);
  }
  // Corners at the ends of the first and last tuples.
  explicit built_ma(const std::vector<segment>& segs)
      : built_ma(segs, segs.front().begin1, segs.front().begin2,
                 segs.back().begin1 + segs.back().length,
                 segs.back().begin2 + segs.back().length) {}
  built_ma(const built_ma&) = delete;
};

struct feature_deleter {
  void operator()(feature* f) const {
    std::free(f->tri_pair_count);
    delete f;
  }
};
using feature_ptr = std::unique_ptr<feature, feature_deleter>;

inline feature_ptr make_feature() {
  feature_ptr f(new feature());
  f->tri_pair_count = int_directtable(64, 64, 0);
  return f;
}

// The walk's costs of a default run (preset 3: match 5, transversion -4, transition -3, gaps
// -16/-4) with the band half width delta; a test may change the gap costs of the value.
inline walk_costs default_scoring(int delta = 2) {
  static const score_table matrix;  // the build of the default costs
  const run_options o;
  return walk_costs{matrix.rows, o.gap_open, o.gap_ext, delta};
}

// One column of a walk: 'M' pair, 'A'/'a' gap with a first-text base (opening/extending),
// 'B'/'b' with a second-text base.
struct column {
  char kind;
  int p, q;
  bool operator==(const column&) const = default;
};

struct recorder final : column_sink {
  std::vector<column> cols;
  void pair(int p, int q) override { cols.push_back({'M', p, q}); }
  void gap1(int p, bool opens) override { cols.push_back({opens ? 'A' : 'a', p, -1}); }
  void gap2(int q, bool opens) override { cols.push_back({opens ? 'B' : 'b', -1, q}); }
  std::string kinds() const {
    std::string s;
    for (const column& c : cols) s += c.kind;
    return s;
  }
};

inline std::vector<column> walk(const walk_costs& costs, const std::uint8_t* t1, const std::uint8_t* t2,
                                const MA& ma) {
  recorder r;
  walk_alignment(costs, t1, t2, 0, &ma, 1, walk_pass::kStats, r);
  return r.cols;
}

// A random alignment: left region, two tuples with a gap region, right region, each region
// 0 to 10 bases per text; text2 is a mutated copy of text1, or text1 itself.
struct random_case {
  std::vector<std::uint8_t> t1, t2_own;
  const std::uint8_t* t2;
  int l1, l2, r1, r2;
  segment s1, s2;
};

inline random_case make_case(std::mt19937& rng, bool self) {
  std::uniform_int_distribution<int> len(0, 10), base(0, 3), tup(1, 6);
  random_case c;
  for (int i = 0; i < 120; ++i) c.t1.push_back(static_cast<std::uint8_t>(base(rng)));
  c.t2_own = c.t1;
  for (auto& x : c.t2_own)
    if (base(rng) == 0) x = static_cast<std::uint8_t>(base(rng));
  c.t2 = self ? c.t1.data() : c.t2_own.data();
  int p = 10 + len(rng), q = 10 + len(rng);
  c.l1 = p - len(rng), c.l2 = q - len(rng);
  c.s1 = {p, q, tup(rng)};
  p += c.s1.length + len(rng), q += c.s1.length + len(rng);
  c.s2 = {p, q, tup(rng)};
  c.r1 = p + c.s2.length + len(rng), c.r2 = q + c.s2.length + len(rng);
  return c;
}

// Runs body on a memory sink and returns what it wrote.
template <class F>
std::string capture_output(F body) {
  output_sink out;
  body(out);
  return out.bytes();
}

}  // namespace test_ma
