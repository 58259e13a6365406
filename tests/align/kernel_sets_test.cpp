// Every vector kernel set this machine can run against the scalar reference, on random cases:
// similar (long runs of equal letters), unrelated and indel-rich texts, letters whose own
// score is not positive, matrices in one block or not, narrow and wide bands (bridges up to 120 diagonals off the
// centre), floors from dead-at-once to never, a text compared with itself near its own
// diagonal, rooms that end the band at either text's end, and work rows too short for the
// vector layout (the set then falls back to the scalar kernel). The word-parallel kernels run
// against the letter-by-letter ones on the same kind of cases, on every machine.
#include "align/kernel_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/cpu_features.h"

namespace {

using codes = std::vector<std::uint8_t>;

struct random_matrix {
  int cells[32][32];
  const int* rows[32];
  // Rows in order in one block, as the run's matrix, or (one in four) stored backwards, so
  // that a kernel cannot read a column as one stride of the block.
  explicit random_matrix(std::mt19937_64& rng) {
    const int match = 1 + static_cast<int>(rng() % 10);
    const int mismatch = -1 - static_cast<int>(rng() % 12);
    const bool backwards = rng() % 4 == 0;
    for (int x = 0; x < 32; ++x) {
      rows[x] = cells[backwards ? 31 - x : x];
      int* r = cells[backwards ? 31 - x : x];
      for (int y = 0; y < 32; ++y) {
        r[y] = x == y ? match : mismatch;
        if (rng() % 16 == 0) r[y] = static_cast<int>(rng() % 21) - 12;  // asymmetric
      }
    }
  }
};

// Letters mostly ACGT, now and then another code.
std::uint8_t letter(std::mt19937_64& rng) {
  return static_cast<std::uint8_t>(rng() % 64 == 0 ? rng() % 32 : rng() % 4);
}

// b: a with substitutions and single-letter indels at the given rates (percent).
codes mutate(std::mt19937_64& rng, const codes& a, int subst, int indel) {
  codes b;
  for (std::uint8_t x : a) {
    const int r = static_cast<int>(rng() % 100);
    if (r < indel / 2) continue;
    if (r < indel) b.push_back(letter(rng));
    b.push_back(static_cast<int>(rng() % 100) < subst ? letter(rng) : x);
  }
  return b;
}

struct random_case {
  codes a, b;     // b unused when self
  bool self;      // text2 is text1
  int delta, xdrop, capacity;
  int open, ext;
};

random_case draw(std::mt19937_64& rng, int length) {
  random_case c;
  c.a.resize(length);
  for (auto& x : c.a) x = letter(rng);
  c.self = rng() % 8 == 0;
  const int kind = static_cast<int>(rng() % 5);
  if (kind == 0) {
    c.b.resize(length);
    for (auto& x : c.b) x = letter(rng);
  } else {
    const int subst[] = {0, 1, 5, 30, 30};
    c.b = mutate(rng, c.a, subst[kind], kind == 4 ? 10 : 2);
  }
  c.delta = static_cast<int>(rng() % 11);
  const int floors[] = {0, 5, 20, 60, 200, 1 << 29};
  c.xdrop = floors[rng() % 6];
  c.capacity = rng() % 16 == 0 ? 4 * (2 * c.delta + 3) + static_cast<int>(rng() % 64) : 1 << 14;
  c.open = -1 - static_cast<int>(rng() % 30);
  c.ext = -1 - static_cast<int>(rng() % 8);
  return c;
}

int below(std::mt19937_64& rng, int n) { return n <= 0 ? 0 : static_cast<int>(rng() % (n + 1)); }

class KernelSets : public testing::Test {
 protected:
  void SetUp() override {
    sets_ = usable_kernel_sets(probe_cpu());
    if (sets_.size() == 1) GTEST_SKIP() << "no vector kernel set runs on this machine";
  }
  std::vector<const kernel_set*> sets_;
};

constexpr int kCases = 100000;

// One extension kernel of a set, by direction and kind.
struct extension_kernel {
  const char* name;
  void (*run)(const kernel_set& s, const kernel_costs& k, band_work w, const std::uint8_t* t1,
              int p1, int n1, const std::uint8_t* t2, int p2, int n2, int xdrop, int* best,
              int* e1, int* e2);
  bool left;
  bool hop;  // reads up to delta letters of text2 behind the start (the caller's alignment)
};
const extension_kernel kExtensions[] = {
    {"band right",
     [](const kernel_set& s, const kernel_costs& k, band_work w, const std::uint8_t* t1, int p1,
        int n1, const std::uint8_t* t2, int p2, int n2, int xd, int* b, int* e1, int* e2) {
       s.band_extend_right(k, w, t1, p1, n1, t2, p2, n2, xd, b, e1, e2);
     },
     false, false},
    {"band left",
     [](const kernel_set& s, const kernel_costs& k, band_work w, const std::uint8_t* t1, int p1,
        int n1, const std::uint8_t* t2, int p2, int n2, int xd, int* b, int* e1, int* e2) {
       s.band_extend_left(k, w, t1, p1, n1, t2, p2, n2, xd, b, e1, e2);
     },
     true, false},
    {"hop right",
     [](const kernel_set& s, const kernel_costs& k, band_work, const std::uint8_t* t1, int p1,
        int n1, const std::uint8_t* t2, int p2, int n2, int xd, int* b, int* e1, int* e2) {
       s.hop_extend_right(k, t1, p1, n1, t2, p2, n2, xd, b, e1, e2);
     },
     false, true},
    {"hop left",
     [](const kernel_set& s, const kernel_costs& k, band_work, const std::uint8_t* t1, int p1,
        int n1, const std::uint8_t* t2, int p2, int n2, int xd, int* b, int* e1, int* e2) {
       s.hop_extend_left(k, t1, p1, n1, t2, p2, n2, xd, b, e1, e2);
     },
     true, true},
};

// Every case runs each extension kernel from one start point: rightwards with the room up to
// (or just short of) the texts' ends, leftwards with any room up to their starts.
TEST_F(KernelSets, ExtensionsMatchTheScalarReference) {
  std::mt19937_64 rng(24);
  std::vector<std::int32_t> work(1 << 14);
  const kernel_set& ref = *sets_.front();
  for (int iter = 0; iter < kCases; ++iter) {
    random_case c = draw(rng, 1 + static_cast<int>(rng() % 160));
    random_matrix m(rng);
    const kernel_costs k{m.rows, c.open, c.ext, c.delta};
    const band_work w{work.data(), c.capacity};
    const std::uint8_t* t1 = c.a.data();
    const std::uint8_t* t2 = c.self ? c.a.data() : c.b.data();
    const int len1 = static_cast<int>(c.a.size());
    const int len2 = c.self ? len1 : static_cast<int>(c.b.size());
    const int p1 = below(rng, len1);
    const int p2 = c.self ? std::clamp(p1 + static_cast<int>(rng() % 25) - 12, 0, len2)
                          : below(rng, len2);
    const int right1 = std::max(0, len1 - p1 - below(rng, 3));
    const int right2 = std::max(0, len2 - p2 - below(rng, 3));
    const int left1 = below(rng, p1), left2 = below(rng, p2);
    const int start = rng() % 4 == 0 ? static_cast<int>(rng() % 40) : 0;
    for (const extension_kernel& e : kExtensions) {
      const int n1 = e.left ? left1 : right1, n2 = e.left ? left2 : right2;
      if (e.hop && (e.left ? p2 + c.delta > len2 : p2 < c.delta)) continue;
      int rb = start, r1 = -7, r2 = -7;
      e.run(ref, k, w, t1, p1, n1, t2, p2, n2, c.xdrop, &rb, &r1, &r2);
      for (std::size_t s = 1; s < sets_.size(); ++s) {
        int vb = start, v1 = -7, v2 = -7;
        e.run(*sets_[s], k, w, t1, p1, n1, t2, p2, n2, c.xdrop, &vb, &v1, &v2);
        if (vb != rb || v1 != r1 || v2 != r2)
          FAIL() << sets_[s]->name << " " << e.name << ", case " << iter << ": p " << p1 << ","
                 << p2 << " n " << n1 << "," << n2 << " delta " << c.delta << " xdrop "
                 << c.xdrop << ": " << vb << " at " << v1 << "," << v2 << ", scalar " << rb
                 << " at " << r1 << "," << r2;
      }
    }
  }
}

TEST_F(KernelSets, BridgeMatchesTheScalarReference) {
  std::mt19937_64 rng(2424);
  std::vector<std::int32_t> work(1 << 14);
  const kernel_set& ref = *sets_.front();
  for (int iter = 0; iter < kCases; ++iter) {
    random_case c = draw(rng, 1 + static_cast<int>(rng() % 140));
    random_matrix m(rng);
    const kernel_costs k{m.rows, c.open, c.ext, c.delta};
    const std::uint8_t* t1 = c.a.data();
    const std::uint8_t* t2 = c.self ? c.a.data() : c.b.data();
    const int len1 = static_cast<int>(c.a.size());
    const int len2 = c.self ? len1 : static_cast<int>(c.b.size());
    // Gaps of equal or very different lengths: the band widens by |L1 - L2|.
    const int p1 = below(rng, len1 / 2);
    const int p2 = c.self ? std::clamp(p1 + static_cast<int>(rng() % 25) - 12, 0, len2)
                          : below(rng, len2 / 2);
    const int L1 = below(rng, len1 - p1);
    const int L2 = rng() % 3 == 0 ? below(rng, len2 - p2) : std::min(len2 - p2, L1 + below(rng, 4));
    const int cap = rng() % 16 == 0 ? 4 * (std::abs(L1 - L2) + 2 * c.delta + 3) + below(rng, 80)
                                    : 1 << 14;
    const band_work w{work.data(), cap};
    const int r = ref.band_bridge(k, w, t1, p1, L1, t2, p2, L2, c.xdrop);
    for (std::size_t s = 1; s < sets_.size(); ++s) {
      const int v = sets_[s]->band_bridge(k, w, t1, p1, L1, t2, p2, L2, c.xdrop);
      if (v != r)
        FAIL() << sets_[s]->name << " case " << iter << " p " << p1 << "," << p2 << " L " << L1
               << "," << L2 << " delta " << c.delta << " floor " << c.xdrop << ": " << v
               << ", scalar " << r;
    }
  }
}

// Tuples anywhere in either text, up to their ends, of every length from empty to longer than
// the texts' runs of equal letters.
TEST_F(KernelSets, UngappedScoreMatchesTheScalarReference) {
  std::mt19937_64 rng(240);
  const kernel_set& ref = *sets_.front();
  for (int iter = 0; iter < kCases; ++iter) {
    random_case c = draw(rng, 1 + static_cast<int>(rng() % 200));
    random_matrix m(rng);
    const std::uint8_t* t1 = c.a.data();
    const std::uint8_t* t2 = c.self ? c.a.data() : c.b.data();
    const int len1 = static_cast<int>(c.a.size());
    const int len2 = c.self ? len1 : static_cast<int>(c.b.size());
    const int p1 = below(rng, len1);
    const int p2 = c.self ? p1 : std::min(p1, len2);
    const int length = below(rng, std::min(len1 - p1, len2 - p2));
    const int r = ref.ungapped_score(m.rows, t1, p1, t2, p2, length);
    for (std::size_t s = 1; s < sets_.size(); ++s) {
      const int v = sets_[s]->ungapped_score(m.rows, t1, p1, t2, p2, length);
      if (v != r)
        FAIL() << sets_[s]->name << " case " << iter << " p " << p1 << "," << p2 << " length "
               << length << ": " << v << ", scalar " << r;
    }
  }
}

// The word-parallel ungapped score and hop extensions against the letter-by-letter ones they
// replace, on every machine: runs of equal letters broken by substitutions, codes above 3
// (soft-masked and ambiguous letters) inside and at the ends of runs, matrices whose equal
// letters score zero or less, floors met on a run's first letter, a text against itself.
TEST(WordKernels, MatchTheLetterKernels) {
  std::mt19937_64 rng(8);
  for (int iter = 0; iter < kCases; ++iter) {
    random_case c = draw(rng, 1 + static_cast<int>(rng() % 200));
    if (rng() % 4 == 0)  // soft-masked stretch
      for (std::size_t i = rng() % c.a.size(), k = 0; i < c.a.size() && k < 20; ++i, ++k)
        c.a[i] |= 16;
    random_matrix m(rng);
    if (rng() % 8 == 0) m.cells[rng() % 4][0] = 0;  // one equal pair scores 0 (or backwards row)
    const kernel_costs k{m.rows, c.open, c.ext, c.delta};
    const std::uint8_t* t1 = c.a.data();
    const std::uint8_t* t2 = c.self ? c.a.data() : c.b.data();
    const int len1 = static_cast<int>(c.a.size());
    const int len2 = c.self ? len1 : static_cast<int>(c.b.size());
    const int p1 = below(rng, len1);
    const int p2 = c.self ? std::clamp(p1 + static_cast<int>(rng() % 25) - 12, 0, len2)
                          : below(rng, len2);
    {
      const int q2 = c.self ? p1 : std::min(p1, len2);
      const int length = below(rng, std::min(len1 - p1, len2 - q2));
      ASSERT_EQ(ungapped_score_words(m.rows, t1, p1, t2, q2, length),
                ungapped_score_kernel(m.rows, t1, p1, t2, q2, length))
          << "case " << iter << " p " << p1 << "," << q2 << " length " << length;
    }
    const int start = rng() % 4 == 0 ? static_cast<int>(rng() % 40) : 0;
    if (p2 >= c.delta) {
      const int n1 = len1 - p1, n2 = len2 - p2;
      int rb = start, r1 = -7, r2 = -7, wb = start, w1 = -7, w2 = -7;
      hop_extend_right_kernel(k, t1, p1, n1, t2, p2, n2, c.xdrop, &rb, &r1, &r2);
      hop_extend_right_words(k, t1, p1, n1, t2, p2, n2, c.xdrop, &wb, &w1, &w2);
      ASSERT_TRUE(wb == rb && w1 == r1 && w2 == r2)
          << "right, case " << iter << " p " << p1 << "," << p2 << " delta " << c.delta
          << " xdrop " << c.xdrop << ": " << wb << " at " << w1 << "," << w2 << ", letters "
          << rb << " at " << r1 << "," << r2;
    }
    if (p2 + c.delta <= len2) {
      const int n1 = p1, n2 = p2;
      int rb = start, r1 = -7, r2 = -7, wb = start, w1 = -7, w2 = -7;
      hop_extend_left_kernel(k, t1, p1, n1, t2, p2, n2, c.xdrop, &rb, &r1, &r2);
      hop_extend_left_words(k, t1, p1, n1, t2, p2, n2, c.xdrop, &wb, &w1, &w2);
      ASSERT_TRUE(wb == rb && w1 == r1 && w2 == r2)
          << "left, case " << iter << " p " << p1 << "," << p2 << " delta " << c.delta
          << " xdrop " << c.xdrop << ": " << wb << " at " << w1 << "," << w2 << ", letters "
          << rb << " at " << r1 << "," << r2;
    }
  }
}

TEST(CpuFeatures, DisableListsClearFeaturesAndRejectUnknownNames) {
  struct disable_case {
    const char* name;
    const char* list;
    bool ok, sse41, avx2;
  } cases[] = {
      {"empty list keeps both", "", true, true, true},
      {"avx2 alone", "avx2", true, true, false},
      {"sse4.1 takes avx2 with it", "sse4.1", true, false, false},
      {"both, trailing comma", "avx2,sse4.1,", true, false, false},
      {"unknown name", "avx2,avx512", false, true, false},
  };
  for (const auto& dc : cases) {
    SCOPED_TRACE(dc.name);
    cpu_feature_bits f;
    f.sse41 = f.avx2 = true;
    std::string bad;
    EXPECT_EQ(disable_cpu_features(&f, dc.list, &bad), dc.ok);
    if (!dc.ok) {
      EXPECT_EQ(bad, "avx512");
      continue;
    }
    EXPECT_EQ(f.sse41, dc.sse41);
    EXPECT_EQ(f.avx2, dc.avx2);
  }
}

}  // namespace
