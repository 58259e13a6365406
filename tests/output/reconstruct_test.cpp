// The reconstruction of an alignment's columns and its statistics pass: the segmentation,
// the banded programme against a full-matrix reference, the tie orders, and the counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ma_builder.h"

using namespace test_ma;

namespace {

// ---- Full-matrix reference of the region programme (no band, no clamping) ----

constexpr std::int64_t kRefInf = -(std::int64_t{1} << 50);

// Scores a region of la by lb bases without a band. mt[u][v] holds the best score of the first u
// and v bases when the last column is a pair, in[u][v] when it is a gap column. A step of 1 or -1
// lets the same recurrences serve regions growing away from an anchor in either direction. run()
// must fill both matrices before step() traces back through them.
struct ref_dp {
  const walk_costs& costs;
  const std::uint8_t* a0;
  int astep;
  int la;
  const std::uint8_t* b0;
  int bstep;
  int lb;
  std::vector<std::vector<std::int64_t>> mt, in;

  // Bases count from 1, so index 0 can mean that nothing has been consumed yet. With astep -1 and
  // a0 on the base before the anchor, a(1) is that base and a(la) is the region's far corner.
  const std::uint8_t* a(int u) const { return a0 + astep * (u - 1); }
  const std::uint8_t* b(int v) const { return b0 + bstep * (v - 1); }
  // The test compares addresses, not letters: in a self comparison both texts are one array, so
  // equal addresses mean a base meeting itself, and that pair is barred. Equal letters at
  // different positions still get their matrix score.
  std::int64_t s(int u, int v) const { return a(u) == b(v) ? kRefInf : costs.matrix[*a(u)][*b(v)]; }
  std::int64_t M(int u, int v) const { return u < 0 || v < 0 ? kRefInf : mt[u][v]; }
  std::int64_t I(int u, int v) const { return u < 0 || v < 0 ? kRefInf : in[u][v]; }

  void run() {
    // Unreachable cells keep kRefInf. That covers the borders of mt, since a pair needs a base
    // from each text, and in[0][0], so that a gap cannot begin with an extension.
    mt.assign(la + 1, std::vector<std::int64_t>(lb + 1, kRefInf));
    in = mt;
    mt[0][0] = 0;
    // A border cell is a single gap run: with costs -16/-4, three bases against none score -16 - 4
    // - 4 = -24.
    for (int u = 1; u <= la; ++u) in[u][0] = costs.gap_open + (u - 1) * costs.gap_ext;
    for (int v = 1; v <= lb; ++v) in[0][v] = costs.gap_open + (v - 1) * costs.gap_ext;
    for (int u = 1; u <= la; ++u)
      for (int v = 1; v <= lb; ++v) {
        mt[u][v] = s(u, v) + std::max(mt[u - 1][v - 1], in[u - 1][v - 1]);
        // An extension may come from either neighbour, so a gap run that switches texts pays for
        // one opening only. In the self comparison of ACG with region [1,2) x [1,2), the pair is
        // barred and both extensions give -16 - 4 = -20.
        in[u][v] = std::max({costs.gap_open + mt[u - 1][v], costs.gap_open + mt[u][v - 1],
                             costs.gap_ext + in[u - 1][v], costs.gap_ext + in[u][v - 1]});
      }
  }

  // One step; returns the column kind ('M', 'A', 'a', 'B', 'b') of the cell left behind.
  char step(int& u, int& v, bool& in_state) const {
    // Callers must keep u and v above 0, because this reads the diagonal neighbour. The state is
    // settled before the indices move, and when both matrices explain the score the tie goes to
    // the pair.
    if (!in_state) {
      in_state = mt[u][v] != s(u, v) + M(u - 1, v - 1);
      --u, --v;
      return 'M';
    }
    // Equal lengths count the first text as the longer one. lu, lv is the cell reached by giving
    // up a base of the longer text, su, sv by giving up one of the shorter.
    bool al = la >= lb;
    int lu = al ? u - 1 : u, lv = al ? v : v - 1, su = al ? u : u - 1, sv = al ? v - 1 : v;
    struct option { std::int64_t value; int nu, nv; bool opens; };
    // The order of these entries is the tie rule, since the loop below takes the first one that
    // reproduces in[u][v]: openings before extensions, and the longer text first within each.
    // Reordering them changes which of several equal paths comes out.
    option opts[4] = {{costs.gap_open + M(lu, lv), lu, lv, true},
                      {costs.gap_open + M(su, sv), su, sv, true},
                      {costs.gap_ext + I(lu, lv), lu, lv, false},
                      {costs.gap_ext + I(su, sv), su, sv, false}};
    for (const option& o : opts)
      if (o.value == in[u][v]) {
        // The kind has to be read before u is overwritten on the next line. Adding 32 turns the
        // ASCII capital into its small letter, the mark of an extension.
        char kind = o.nu == u - 1 ? 'A' : 'B';
        // An opening was reached from a pair cell, so the next step reads mt; after an extension
        // the walk stays in the gap matrix.
        u = o.nu, v = o.nv, in_state = !o.opens;
        return o.opens ? kind : static_cast<char>(kind + 32);
      }
    // ADD_FAILURE does not leave the function, so the indices are zeroed to end the callers'
    // loops.
    ADD_FAILURE() << "reference traceback stuck";
    u = v = 0;
    return '?';
  }
};

// Aligns the region after an anchor and appends its columns in text order. Either length may be 0:
// for la = 0 and lb = 3 the traceback loop is skipped and the border loop writes bbB, which
// reverses to Bbb.
void ref_forward(const walk_costs& costs, const std::uint8_t* t1, const std::uint8_t* t2, int b1, int la, int b2, int lb,
                 std::vector<column>& out) {
  ref_dp dp{costs, t1 + b1, 1, la, t2 + b2, 1, lb, {}, {}};
  dp.run();
  std::string kinds;
  int u = la, v = lb;
  bool in_state = dp.mt[la][lb] < dp.in[la][lb];
  while (u > 0 && v > 0) kinds += dp.step(u, v, in_state);
  // Once one text is used up, the rest of the other is one gap run. Its base 1 lies next to the
  // anchor and is the opening, in line with the border costs set in run().
  for (; u > 0; --u) kinds += u == 1 ? 'A' : 'a';
  for (; v > 0; --v) kinds += v == 1 ? 'B' : 'b';
  std::reverse(kinds.begin(), kinds.end());
  // The traceback yields kinds from the end backwards, so positions are handed out only after the
  // reversal.
  int cu = 0, cv = 0;
  for (char k : kinds) {
    if (k == 'M') out.push_back({k, b1 + cu++, b2 + cv++});
    else if (k == 'A' || k == 'a') out.push_back({k, b1 + cu++, -1});
    else out.push_back({k, -1, b2 + cv++});
  }
}

// Aligns the region before an anchor with both texts read backwards from e1 - 1 and e2 - 1. The
// traceback then starts at the far corner and moves towards the anchor, which is already text
// order, so nothing is reversed. Both lengths must be at least 1, because the corner pair is
// written without a check.
void ref_left(const walk_costs& costs, const std::uint8_t* t1, const std::uint8_t* t2, int e1, int la, int e2, int lb,
              std::vector<column>& out) {
  ref_dp dp{costs, t1 + e1 - 1, -1, la, t2 + e2 - 1, -1, lb, {}, {}};
  dp.run();
  out.push_back({'M', e1 - la, e2 - lb});
  int u = la - 1, v = lb - 1;
  // The state is taken from the corner cell (la, lb), although the walk goes on from (la - 1, lb -
  // 1).
  bool in_state = dp.mt[la][lb] < dp.in[la][lb];
  while (u > 0 && v > 0) {
    int cu = u, cv = v;
    char k = dp.step(u, v, in_state);
    if (k == 'M') out.push_back({k, e1 - cu, e2 - cv});
    else if (k == 'A' || k == 'a') out.push_back({k, e1 - cu, -1});
    else out.push_back({k, -1, e2 - cv});
  }
  // The opening is the column next to the anchor, so it comes last in text order: with la = 1 and
  // lb = 3, the corner pair is followed by b and then B.
  for (; u > 0; --u) out.push_back({u == 1 ? 'A' : 'a', e1 - u, -1});
  for (; v > 0; --v) out.push_back({v == 1 ? 'B' : 'b', -1, e2 - v});
}

void add_tuple(int b1, int b2, int n, std::vector<column>& out) {
  for (int i = 0; i < n; ++i) out.push_back({'M', b1 + i, b2 + i});
}

std::vector<column> reference_walk(const walk_costs& costs, const random_case& c) {
  std::vector<column> out;
  const std::uint8_t* t1 = c.t1.data();
  // An end region needs bases on both texts. If either side is empty the region is left out
  // altogether, not written as a gap, and the same holds for the right region below.
  if (c.l1 < c.s1.begin1 && c.l2 < c.s1.begin2)
    ref_left(costs, t1, c.t2, c.s1.begin1, c.s1.begin1 - c.l1, c.s1.begin2, c.s1.begin2 - c.l2, out);
  add_tuple(c.s1.begin1, c.s1.begin2, c.s1.length, out);
  int e1 = c.s1.begin1 + c.s1.length, e2 = c.s1.begin2 + c.s1.length;
  // The region between the tuples has no such condition: when one side is empty, the other side's
  // bases must still appear as a gap run.
  ref_forward(costs, t1, c.t2, e1, c.s2.begin1 - e1, e2, c.s2.begin2 - e2, out);
  add_tuple(c.s2.begin1, c.s2.begin2, c.s2.length, out);
  e1 = c.s2.begin1 + c.s2.length, e2 = c.s2.begin2 + c.s2.length;
  if (c.r1 > e1 && c.r2 > e2) ref_forward(costs, t1, c.t2, e1, c.r1 - e1, e2, c.r2 - e2, out);
  return out;
}

TEST(Reconstruct, WideBandMatchesFullMatrixReference) {
  std::mt19937 rng(7);
  for (int set = 0; set < 2; ++set) {
    walk_costs costs = default_scoring(40);  // wider than any region: the band must change nothing
    if (set == 1) costs.gap_open = costs.gap_ext = -3;  // many ties between opening and extension
    for (int i = 0; i < 1500; ++i) {
      SCOPED_TRACE(i);
      random_case c = make_case(rng, i % 4 == 0);
      built_ma m({c.s1, c.s2}, c.l1, c.l2, c.r1, c.r2);
      // Whole column lists are compared, so the tie orders have to agree as well as the scores.
      ASSERT_EQ(walk(costs, c.t1.data(), c.t2, m.ma), reference_walk(costs, c));
    }
  }
}

// Whatever the band, the columns use every base of the alignment once, in order, each gap
// run has exactly one opening column, and a re-aligned base is never paired with itself.
TEST(Reconstruct, NarrowBandColumnsAreConsistent) {
  std::mt19937 rng(11);
  for (int delta : {0, 1, 3}) {
    const walk_costs costs = default_scoring(delta);
    for (int i = 0; i < 1500; ++i) {
      SCOPED_TRACE(testing::Message() << "delta " << delta << " case " << i);
      random_case c = make_case(rng, i % 2 == 0);
      built_ma m({c.s1, c.s2}, c.l1, c.l2, c.r1, c.r2);
      std::vector<column> cols = walk(costs, c.t1.data(), c.t2, m.ma);
      bool left = c.l1 < c.s1.begin1 && c.l2 < c.s1.begin2;
      bool right = c.r1 > c.s2.begin1 + c.s2.length && c.r2 > c.s2.begin2 + c.s2.length;
      // p and q are the next positions expected on each text. They start at the corner only when
      // the left region is walked, that is when it has bases on both texts.
      int p = left ? c.l1 : c.s1.begin1, q = left ? c.l2 : c.s1.begin2;
      int opens = 0, run = 0;
      for (const column& col : cols) {
        if (col.p >= 0) {
          ASSERT_EQ(col.p, p++);
        }
        if (col.q >= 0) {
          ASSERT_EQ(col.q, q++);
        }
        if (col.kind == 'M') {
          // Tuple pairs are given by the alignment, so in a self comparison they may lie on the
          // main diagonal; the bar covers just the pairs chosen by re-alignment.
          bool in_tuple = (col.p >= c.s1.begin1 && col.p < c.s1.begin1 + c.s1.length) ||
                          (col.p >= c.s2.begin1 && col.p < c.s2.begin1 + c.s2.length);
          bool corner = left && col.p == c.l1 && col.q == c.l2;  // taken as given
          ASSERT_TRUE(c.t2 != c.t1.data() || in_tuple || corner || col.p != col.q);
          // A pair closes the gap run before it. Runs that switch texts count as one, so exactly
          // one capital letter is expected whichever text it belongs to.
          if (run) {
            ASSERT_EQ(opens, 1);
          }
          opens = run = 0;
        } else {
          ++run;
          opens += col.kind == 'A' || col.kind == 'B';
        }
      }
      // The last run may reach the end of the alignment with no pair after it to trigger the check
      // in the loop.
      if (run) {
        ASSERT_EQ(opens, 1);
      }
      EXPECT_EQ(p, right ? c.r1 : c.s2.begin1 + c.s2.length);
      EXPECT_EQ(q, right ? c.r2 : c.s2.begin2 + c.s2.length);
    }
  }
}

// ---- Segmentation and tie orders on small hand-made alignments ----

struct walk_case {
  const char* name;
  const char* text1;
  const char* text2;  // nullptr: self comparison (one array)
  std::vector<segment> tuples;
  int left1, left2, right1, right2;  // -1: at the tuples' ends
  int gap_open, gap_ext;
  std::vector<column> expected;
};

TEST(Reconstruct, SegmentsAndTieOrders) {
  const walk_case cases[] = {
      {"single tuple: its pairs only", "ACGTA", "ACTTA", {{0, 0, 5}}, -1, -1, -1, -1, -16, -4,
       {{'M', 0, 0}, {'M', 1, 1}, {'M', 2, 2}, {'M', 3, 3}, {'M', 4, 4}}},
      {"0/3 gap region: one opening, then extensions", "ACGTACGT", "ACGTTTTACGT",
       {{0, 0, 4}, {4, 7, 4}}, -1, -1, -1, -1, -16, -4,
       {{'M', 0, 0}, {'M', 1, 1}, {'M', 2, 2}, {'M', 3, 3}, {'B', -1, 4}, {'b', -1, 5},
        {'b', -1, 6}, {'M', 4, 7}, {'M', 5, 8}, {'M', 6, 9}, {'M', 7, 10}}},
      {"adjacent tuples: nothing between", "ACGT", "ACGT", {{0, 0, 2}, {2, 2, 2}}, -1, -1, -1,
       -1, -16, -4, {{'M', 0, 0}, {'M', 1, 1}, {'M', 2, 2}, {'M', 3, 3}}},
      {"one-base left region: the corner pair only", "GACG", "TACG", {{1, 1, 3}}, 0, 0, -1, -1,
       -16, -4, {{'M', 0, 0}, {'M', 1, 1}, {'M', 2, 2}, {'M', 3, 3}}},
      {"left region of 1 and 3 bases: gap next to the anchor opens", "GACG", "GTTACG",
       {{1, 3, 3}}, 0, 0, -1, -1, -16, -4,
       {{'M', 0, 0}, {'b', -1, 1}, {'B', -1, 2}, {'M', 1, 3}, {'M', 2, 4}, {'M', 3, 5}}},
      {"right region left out when empty on one text", "ACGTTT", "ACG", {{0, 0, 3}}, -1, -1, 6,
       3, -16, -4, {{'M', 0, 0}, {'M', 1, 1}, {'M', 2, 2}}},
      // Region AA / C with equal costs: MT(2,1) = IN(2,1) = -8; the tie goes to MT.
      {"end-cell tie goes to the pair", "GAAT", "GCT", {{0, 0, 1}, {3, 2, 1}}, -1, -1, -1, -1,
       -4, -4, {{'M', 0, 0}, {'A', 1, -1}, {'M', 2, 1}, {'M', 3, 2}}},
      // Self, region [2,4) x [3,4): pairing 3 with 3 is barred; IN(2,1) = -10 by an opening
      // after the pair (2,3) and by two extensions; the opening wins.
      {"opening before extension", "GTACGG", nullptr, {{1, 2, 1}, {4, 4, 1}}, -1, -1, -1, -1,
       -6, -2, {{'M', 1, 2}, {'M', 2, 3}, {'A', 3, -1}, {'M', 4, 4}}},
      // Self, region [1,2) x [1,2): two extensions tie; the longer (first) text's base is taken
      // first on the way back, so the run starts with the second text's base, which opens it.
      {"extension on the longer before the shorter; gap switches texts", "ACG", nullptr,
       {{0, 0, 1}, {2, 2, 1}}, -1, -1, -1, -1, -16, -4,
       {{'M', 0, 0}, {'B', -1, 1}, {'a', 1, -1}, {'M', 2, 2}}},
      // Self, region AA x AA: IN(2,2) = -27 by an opening on either text.
      {"opening on the longer before the shorter", "GAAT", nullptr, {{0, 0, 1}, {3, 3, 1}}, -1,
       -1, -1, -1, -16, -4,
       {{'M', 0, 0}, {'B', -1, 1}, {'M', 1, 2}, {'A', 2, -1}, {'M', 3, 3}}},
  };
  for (const walk_case& c : cases) {
    SCOPED_TRACE(c.name);
    walk_costs costs = default_scoring(2);
    costs.gap_open = c.gap_open;
    costs.gap_ext = c.gap_ext;
    // t2 is filled for self comparisons too, but the call below then passes t1 on both sides: a
    // copy with equal letters would have other addresses and would not count as the same text.
    std::vector<std::uint8_t> t1 = codes(c.text1), t2 = codes(c.text2 ? c.text2 : c.text1);
    const segment& f = c.tuples.front();
    const segment& l = c.tuples.back();
    built_ma m(c.tuples, c.left1 < 0 ? f.begin1 : c.left1, c.left2 < 0 ? f.begin2 : c.left2,
               c.right1 < 0 ? l.begin1 + l.length : c.right1,
               c.right2 < 0 ? l.begin2 + l.length : c.right2);
    EXPECT_EQ(walk(costs, t1.data(), c.text2 ? t2.data() : t1.data(), m.ma), c.expected);
  }
}

// A right region whose best path runs 1 or 2 diagonals off its anchor: the band of the end
// regions holds the diagonals -(delta + 1) .. delta + 1 only.
TEST(Reconstruct, EndRegionBandHoldsDeltaPlusOneDiagonals) {
  const std::string s = "ACGTTGCAAGTCCTAGGATC";
  const std::string m20(20, 'M');
  struct band_case {
    const char* name;
    int delta;
    // Both regions begin at position 1, after the one-base tuple, so p - q of a pair is also its
    // diagonal relative to the anchor.
    std::string a, b;  // the region, after a one-base tuple T/T
    std::string expected;  // column kinds of the region ("" when only the band rule is checked)
  };
  // The path two diagonals off scores 20 matches of 5 less two gap runs of 16 + 4, so 100 - 40 =
  // 60. Delta 1 admits diagonal 2 and finds it; delta 0 stops at diagonal 1 and has to settle for
  // another path.
  const band_case cases[] = {
      {"second text one ahead, delta 0", 0, s + "G", "C" + s, "B" + m20 + "A"},
      {"first text one ahead, delta 0", 0, "G" + s, s + "G", "A" + m20 + "B"},
      {"first text two ahead, delta 1", 1, "GG" + s, s + "GG", "Aa" + m20 + "Bb"},
      {"first text two ahead, delta 0: out of the band", 0, "GG" + s, s + "GG", ""},
  };
  for (const band_case& c : cases) {
    SCOPED_TRACE(c.name);
    const walk_costs costs = default_scoring(c.delta);
    std::vector<std::uint8_t> t1 = codes("T" + c.a), t2 = codes("T" + c.b);
    int la = static_cast<int>(c.a.size()), lb = static_cast<int>(c.b.size());
    built_ma m({{0, 0, 1}}, 0, 0, 1 + la, 1 + lb);
    recorder r;
    walk_alignment(costs, t1.data(), t2.data(), 0, &m.ma, 1, walk_pass::kStats, r);
    // Drops the pair of the leading T/T tuple, leaving the kinds of the region.
    std::string kinds = r.kinds().substr(1);
    if (!c.expected.empty()) {
      EXPECT_EQ(kinds, c.expected);
      continue;
    }
    EXPECT_NE(kinds, "Aa" + m20 + "Bb");
    for (const column& col : r.cols) {
      if (col.kind == 'M') {
        EXPECT_LE(std::abs(col.p - col.q), c.delta + 1);
      }
    }
  }
}

TEST(Reconstruct, BorderOffOnlyWalksTuples) {
  const walk_costs costs = default_scoring(2);
  std::vector<std::uint8_t> t1 = codes("GACGTTACG"), t2 = codes("TACGACG");
  // There is something to leave out here: a 1 by 1 left region and two first-text bases between
  // the tuples, at positions 4 and 5. With the border argument 0, just the 3 + 3 tuple pairs
  // remain.
  built_ma m({{1, 1, 3}, {6, 4, 3}}, 0, 0, 9, 7);
  recorder r;
  walk_alignment(costs, t1.data(), t2.data(), 0, &m.ma, 0, walk_pass::kStats, r);
  EXPECT_EQ(r.kinds(), "MMMMMM");
}

// ---- Statistics ----

struct stats_case {
  const char* name;
  const char* text1;
  const char* text2;
  std::vector<segment> tuples;
  // A gap run that switches texts books its opening on the text of its opening column: the self
  // comparison of ACG gives gaps 2, 1, 1 and openings 0, 1.
  std::vector<int> stats;  // the 13 counters
};

TEST(MaStats, Counters) {
  const stats_case cases[] = {
      // mut_codon1 by p % 3, ts, tv, gaps (all, 1, 2), opens (1, 2), mut_codon2 by q % 3.
      {"A/G transition at p 4, q 2", "CCCCA", "CCG", {{4, 2, 1}},
       {0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"A/C transversion", "A", "C", {{0, 0, 1}}, {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0}},
      {"case and U fold to matches", "aUuT", "AtTu", {{0, 0, 4}},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"u/c is a transition, R/A a transversion", "uR", "cA", {{0, 0, 2}},
       {1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 0}},
      {"three second-text gap columns, one opening", "ACGTACGT", "ACGTTTTACGT",
       {{0, 0, 4}, {4, 7, 4}}, {0, 0, 0, 0, 0, 3, 0, 3, 0, 1, 0, 0, 0}},
      {"first-text gap then switch to second text: one opening", "ACG", nullptr,
       {{0, 0, 1}, {2, 2, 1}}, {0, 0, 0, 0, 0, 2, 1, 1, 0, 1, 0, 0, 0}},
  };
  for (const stats_case& c : cases) {
    SCOPED_TRACE(c.name);
    const walk_costs costs = default_scoring(2);
    std::vector<std::uint8_t> t1 = codes(c.text1), t2 = codes(c.text2 ? c.text2 : c.text1);
    built_ma m(c.tuples);
    feature_ptr f = make_feature();
    EXPECT_EQ(MA_stats(costs, t1.data(), c.text2 ? t2.data() : t1.data(), 0, &m.ma, f.get(), 1), 0);
    // The counters can be compared directly because built_ma zeroes its record and MA_stats adds
    // to what it finds.
    EXPECT_EQ(std::vector<int>(m.ma.stats, m.ma.stats + kStatCount), c.stats);
  }
}

TEST(MaStats, AddsToWhatIsThere) {
  const walk_costs costs = default_scoring(2);
  std::vector<std::uint8_t> t1 = codes("A"), t2 = codes("G");
  built_ma m({{0, 0, 1}});
  m.ma.stats[kTs] = 5;
  feature_ptr f = make_feature();
  MA_stats(costs, t1.data(), t2.data(), 0, &m.ma, f.get(), 1);
  EXPECT_EQ(m.ma.stats[kTs], 6);
}

TEST(MaStats, TrinucleotideTables) {
  const walk_costs costs = default_scoring(2);
  {
    SCOPED_TRACE("AAA: counted in the text and match tables, not in the pair table");
    std::vector<std::uint8_t> t = codes("AAA");
    built_ma m({{0, 0, 3}});
    feature_ptr f = make_feature();
    // The temporary vector from codes() lives until the end of this full expression, so its data
    // pointer stays valid throughout the call.
    MA_stats(costs, t.data(), codes("aaa").data(), 0, &m.ma, f.get(), 1);
    EXPECT_EQ(f->tri_count_match[0], 1);
    EXPECT_EQ(f->tri_count1[0], 1);
    EXPECT_EQ(f->tri_count2[0], 1);
    // Being equal is not what keeps this pair out of the table: the last block below expects (ACG,
    // ACG) to be counted.
    EXPECT_EQ(f->tri_pair_count[0][0], 0);
  }
  {
    SCOPED_TRACE("ACGT against ACTT: pairs (ACG, ACT) and (CGT, CTT); the mismatch resets the match triplet");
    std::vector<std::uint8_t> t1 = codes("ACGT"), t2 = codes("ACTT");
    built_ma m({{0, 0, 4}});
    feature_ptr f = make_feature();
    MA_stats(costs, t1.data(), t2.data(), 0, &m.ma, f.get(), 1);
    // A triplet's index is a base-4 number with A, C, G, T as 0 to 3 and the first base most
    // significant: ACG is 0 * 16 + 1 * 4 + 2 = 6, CGT is 16 + 8 + 3 = 27.
    const int acg = 6, act = 7, cgt = 27, ctt = 31;
    EXPECT_EQ(f->tri_count1[acg] + f->tri_count1[cgt], 2);
    EXPECT_EQ(f->tri_count2[act] + f->tri_count2[ctt], 2);
    EXPECT_EQ(f->tri_pair_count[acg][act], 1);
    EXPECT_EQ(f->tri_pair_count[cgt][ctt], 1);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(f->tri_count_match[i], 0) << i;
  }
  {
    SCOPED_TRACE("text triplets run across a gap; the match triplet does not");
    std::vector<std::uint8_t> t1 = codes("ACG"), t2 = codes("ACTG");
    // The T at position 2 of the second text falls between the tuples and becomes a gap column, so
    // both texts contribute the triplet ACG, index 6.
    built_ma m({{0, 0, 2}, {2, 3, 1}});
    feature_ptr f = make_feature();
    MA_stats(costs, t1.data(), t2.data(), 0, &m.ma, f.get(), 1);
    EXPECT_EQ(f->tri_count1[6], 1);
    EXPECT_EQ(f->tri_count2[6], 1);  // the T in the gap column is not pushed
    EXPECT_EQ(f->tri_pair_count[6][6], 1);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(f->tri_count_match[i], 0) << i;
  }
}

}  // namespace
