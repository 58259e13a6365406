// The PSL block lists: blocks cut at gap openings, each list element followed by a comma,
// and agreement with the statistics and between the one-list and four-list entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ma_builder.h"
#include "output/psl.h"

using namespace test_ma;

namespace {

// The four lists in the record's order: count, sizes, query starts, target starts.
std::vector<std::string> lists(const walk_costs& costs, const std::uint8_t* t1, const std::uint8_t* t2,
                               const MA& ma) {
  std::vector<std::string> v;
  for (int kind : {kPslBlockCount, kPslBlockSizes, kPslQueryStarts, kPslTargetStarts})
    v.push_back(capture_output([&](output_sink& out) { MA_PSL(out, costs, t1, t2, &ma, kind); }));
  return v;
}

struct psl_case {
  const char* name;
  std::string text1, text2;  // text2 empty: self comparison
  std::vector<segment> tuples;
  int reverse;
  std::vector<std::string> expected;
};

TEST(Psl, BlockLists) {
  const walk_costs costs = default_scoring(2);
  std::string q(150, 'A'), t(253, 'A');
  const psl_case cases[] = {
      {"gap-free single tuple", std::string(20, 'C'), std::string(20, 'C'), {{5, 7, 10}}, 0,
       {"1", "10,", "5,", "7,"}},
      {"two tuples, 3 bases on the target only", q, t, {{100, 200, 20}, {120, 223, 30}}, 0,
       {"2", "20,30,", "100,120,", "200,223,"}},
      {"reverse: query starts on the reverse complement, increasing", q, t,
       {{100, 200, 20}, {120, 223, 30}}, 1, {"2", "20,30,", "100,120,", "200,223,"}},
      {"gap switching texts is one opening", "ACG", "", {{0, 0, 1}, {2, 2, 1}}, 0,
       {"2", "1,1,", "0,2,", "0,2,"}},
      {"adjacent tuples are one block", "ACGTAC", "ACGTAC", {{0, 0, 3}, {3, 3, 3}}, 0,
       {"1", "6,", "0,", "0,"}},
  };
  for (const psl_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> t1 = codes(c.text1), t2 = codes(c.text2);
    built_ma m(c.tuples);
    m.ma.reverse = static_cast<std::int8_t>(c.reverse);
    EXPECT_EQ(lists(costs, t1.data(), c.text2.empty() ? t1.data() : t2.data(), m.ma), c.expected);
  }
}

TEST(Psl, LeftRegionGapStartsTheNextBlockAfterTheRun) {
  // Left region G / GTT before the tuple ACG: corner pair, then two target gap columns.
  const walk_costs costs = default_scoring(2);
  std::vector<std::uint8_t> t1 = codes("GACG"), t2 = codes("GTTACG");
  built_ma m({{1, 3, 3}}, 0, 0, 4, 6);
  EXPECT_EQ(lists(costs, t1.data(), t2.data(), m.ma),
            (std::vector<std::string>{"2", "1,3,", "0,1,", "0,3,"}));
}

// On random alignments: one block more than gap openings, block sizes adding up to the
// aligned pairs, and the four-list entry point printing the same lists in one walk.
TEST(Psl, AgreesWithTheColumnsAndTheStatistics) {
  const walk_costs costs = default_scoring(2);
  std::mt19937 rng(3);
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    random_case c = make_case(rng, i % 3 == 0);
    built_ma m({c.s1, c.s2}, c.l1, c.l2, c.r1, c.r2);
    const std::uint8_t* t1 = c.t1.data();
    std::vector<std::string> v = lists(costs, t1, c.t2, m.ma);

    feature_ptr f = make_feature();
    MA_stats(costs, t1, c.t2, 0, &m.ma, f.get(), 1);
    EXPECT_EQ(std::stol(v[0]), 1 + m.ma.stats[kGapOpens1] + m.ma.stats[kGapOpens2]);

    std::vector<column> cols = walk(costs, t1, c.t2, m.ma);
    long pairs = std::count_if(cols.begin(), cols.end(), [](const column& k) { return k.kind == 'M'; });
    long sum = 0, blocks = 0;
    std::istringstream sizes(v[1]);
    for (std::string x; std::getline(sizes, x, ',');) sum += std::stol(x), ++blocks;
    EXPECT_EQ(sum, pairs);
    EXPECT_EQ(blocks, std::stol(v[0]));

    std::string all = capture_output([&](output_sink& out) { MA_PSL_all(out, costs, t1, c.t2, &m.ma); });
    EXPECT_EQ(all, v[0] + "\t" + v[1] + "\t" + v[2] + "\t" + v[3]);
  }
}

}  // namespace
