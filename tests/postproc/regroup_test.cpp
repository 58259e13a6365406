// Regrouping over hand-made alignments. Costs: open -16, ext -4, largest matrix entry 5,
// delta 5 (so the distance limit of a link is 131072 / 11 = 11915 letters).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "align/ma.h"
#include "core/feature.h"
#include "postproc/regroup.h"

namespace {

struct seg {
  int begin1, begin2, size;
};

regroup_params defaults() {
  regroup_params p;
  p.window_min = 64;
  p.window_max = 65536;
  p.window_coef = 16.0;
  p.gap_open = -16;
  p.gap_ext = -4;
  p.matrix_max = 5;
  p.delta = 5;
  p.second_size = 100000;
  return p;
}

class Regroup : public testing::Test {
 protected:
  std::unique_ptr<feature> f = std::make_unique<feature>();

  void TearDown() override {
    MA* a = f->alignments.head;
    while (a) {
      MA* next = a->next;
      for (tuple* t = a->tuples; t;) {
        tuple* tn = t->next;
        std::free(t);
        t = tn;
      }
      std::free(a);
      a = next;
    }
  }

  // An alignment made of the given tuples, its corners at the ends of the first and last.
  MA* add(const std::vector<seg>& tuples, int score, int chunk2 = 0) {
    auto* a = static_cast<MA*>(std::calloc(1, sizeof(MA)));
    tuple** link = &a->tuples;
    for (const seg& s : tuples) {
      auto* t = static_cast<tuple*>(std::malloc(sizeof(tuple)));
      *t = tuple{nullptr, s.begin2 + s.size, s.begin2 - s.begin1, s.size};
      *link = t;
      link = &t->next;
    }
    a->left1 = tuples.front().begin1;
    a->left2 = tuples.front().begin2;
    a->right1 = tuples.back().begin1 + tuples.back().size;
    a->right2 = tuples.back().begin2 + tuples.back().size;
    a->score = score;
    a->chunk2 = chunk2;
    if (f->alignments.tail) {
      f->alignments.tail->next = a;
    } else {
      f->alignments.head = a;
    }
    f->alignments.tail = a;
    return a;
  }

  std::vector<MA*> items() {
    std::vector<MA*> v;
    MA* last = nullptr;
    for (MA* a = f->alignments.head; a; a = a->next) {
      v.push_back(a);
      last = a;
    }
    EXPECT_EQ(f->alignments.tail, last);
    return v;
  }

  // The tuples of a as (begin1, begin2, size).
  static std::vector<std::vector<int>> tuples_of(const MA* a) {
    std::vector<std::vector<int>> v;
    for (const tuple* t = a->tuples; t; t = t->next) {
      v.push_back({t->end_pos - t->diag - t->size, t->end_pos - t->size, t->size});
    }
    return v;
  }
};

using Tuples = std::vector<std::vector<int>>;

TEST_F(Regroup, NearbyAlignmentsMergeWithTheLinkCost) {
  MA* p = add({{100, 100, 50}}, 100);
  add({{160, 160, 50}}, 100);
  regroup_alignments_with(f.get(), defaults());
  ASSERT_EQ(items(), (std::vector<MA*>{p}));
  // 100 + 100 - 16 (open) + 0 (same diagonal) - 5 x 10 (gap of 10)
  EXPECT_EQ(p->score, 134);
  EXPECT_EQ(p->left1, 100);
  EXPECT_EQ(p->right1, 210);
  EXPECT_EQ(p->right2, 210);
  EXPECT_EQ(tuples_of(p), (Tuples{{100, 100, 50}, {160, 160, 50}}));
  EXPECT_EQ(f->counters.align_linked, 1);
  // Passes 64, 1024, 16384: two placements, then the merged one alone twice.
  EXPECT_EQ(f->counters.align_postpros, 4);
  // First pass: p sees itself, c sees p and itself, the merged holder sees itself.
  EXPECT_EQ(f->counters.grouping_tests, 6);
}

TEST_F(Regroup, MergeOnlyWhenTheEstimateBeatsBothScores) {
  // Gap of 10 on one diagonal: the link costs 66.
  struct score_case {
    int p, c;
    int merged;  // 0: stays apart
  };
  const score_case cases[] = {{100, 67, 101}, {100, 66, 0}, {40, 200, 0}, {67, 100, 101}};
  for (const score_case& sc : cases) {
    SCOPED_TRACE(sc.p * 1000 + sc.c);
    TearDown();
    f = std::make_unique<feature>();
    MA* p = add({{100, 100, 50}}, sc.p);
    add({{160, 160, 50}}, sc.c);
    regroup_alignments_with(f.get(), defaults());
    EXPECT_EQ(items().size(), sc.merged ? 1u : 2u);
    EXPECT_EQ(p->score, sc.merged ? sc.merged : sc.p);
  }
}

TEST_F(Regroup, CoefficientOfAtMostOneLeavesTheListUntouched) {
  for (double w : {1.0, 0.0}) {
    SCOPED_TRACE(w);
    TearDown();
    f = std::make_unique<feature>();
    MA* p = add({{100, 100, 50}}, 100);
    MA* c = add({{160, 160, 50}}, 100);
    regroup_params par = defaults();
    par.window_coef = w;
    regroup_alignments_with(f.get(), par);
    EXPECT_EQ(items(), (std::vector<MA*>{p, c}));
    EXPECT_EQ(p->score, 100);
    EXPECT_EQ(f->counters.align_postpros + f->counters.grouping_tests + f->counters.align_linked, 0);
  }
}

TEST_F(Regroup, PassesFollowTheWindowRange) {
  struct pass_case {
    double coef;
    int wmin, wmax;
    int passes;
  };
  const pass_case cases[] = {
      {16.0, 64, 65536, 3},  // 64, 1024, 16384
      {2.0, 64, 256, 3},     // 64, 128, 256
      {1.5, 1, 4, 4},        // 1, then 1.5 truncates to 1 so 2, then 3, 4
      {2.0, 0, 3, 3},        // 0, 1, 2
      {2.0, 300, 256, 0},    // minimum above maximum: no pass
  };
  for (const pass_case& c : cases) {
    SCOPED_TRACE(c.passes);
    TearDown();
    f = std::make_unique<feature>();
    add({{100, 100, 50}}, 100);
    add({{5000, 9000, 50}}, 100, 1);
    regroup_params par = defaults();
    par.window_coef = c.coef;
    par.window_min = c.wmin;
    par.window_max = c.wmax;
    regroup_alignments_with(f.get(), par);
    EXPECT_EQ(f->counters.align_postpros, 2 * c.passes);
    EXPECT_EQ(items().size(), 2u);
  }
}

TEST_F(Regroup, NoPassStillStepsOverEveryGroup) {
  MA* a = add({{100, 100, 50}}, 100, 0);
  MA* b = add({{100, 100, 50}}, 100, 1);
  MA* c = add({{160, 160, 50}}, 100, 1);
  MA* d = add({{100, 100, 50}}, 100, 2);
  regroup_params par = defaults();
  par.window_min = 1000;
  par.window_max = 10;
  regroup_alignments_with(f.get(), par);
  EXPECT_EQ(items(), (std::vector<MA*>{a, b, c, d}));
  EXPECT_EQ(b->score, 100);
}

TEST_F(Regroup, DifferentSecondFileChunksNeverMerge) {
  MA* p = add({{100, 100, 50}}, 100, 0);
  MA* c = add({{160, 160, 50}}, 100, 1);
  MA* q = add({{100, 100, 50}}, 100, 2);
  add({{160, 160, 50}}, 100, 2);
  regroup_alignments_with(f.get(), defaults());
  EXPECT_EQ(items(), (std::vector<MA*>{p, c, q}));
  EXPECT_EQ(p->score, 100);
  EXPECT_EQ(c->score, 100);
  EXPECT_EQ(q->score, 134);  // the last group merges and the tail follows
  EXPECT_EQ(f->counters.align_linked, 1);
}

TEST_F(Regroup, ProducerThatIsNotTheBestOfItsCustomerRetiresWithoutMerge) {
  // p1 ends first on the second text but links to c at 296; p2 links at 334 and wins c.
  MA* p1 = add({{112, 100, 40}}, 200);
  MA* p2 = add({{100, 100, 50}}, 200);
  add({{160, 160, 50}}, 200);
  regroup_alignments_with(f.get(), defaults());
  ASSERT_EQ(items(), (std::vector<MA*>{p1, p2}));
  EXPECT_EQ(p1->score, 200);
  EXPECT_EQ(p1->right2, 140);
  EXPECT_EQ(tuples_of(p1), (Tuples{{112, 100, 40}}));
  EXPECT_EQ(p2->score, 334);
  EXPECT_EQ(p2->right2, 210);
  EXPECT_EQ(f->counters.align_linked, 1);
}

TEST_F(Regroup, JunctionChoice) {
  struct junction_case {
    const char* name;
    std::vector<seg> c;
    int score;
    Tuples merged;
  };
  // p: tuples [100,120) and [130,150) on one diagonal. The junction walk starts at p's first
  // tuple (c's first tuple ends before p's second) and pairs each of p's tuples with the first
  // of c's that ends at or after it.
  const junction_case cases[] = {
      {"a zero-area gap pair first, then an overlap: the overlap wins",
       {{120, 121, 4}, {145, 145, 25}},
       480,  // gaps -30 and -29: -16 - 4 x 1 + 10 x (-30)
       {{100, 100, 20}, {130, 130, 20}, {150, 150, 20}}},
      {"two gap pairs of equal area: the first wins",
       {{122, 122, 4}, {152, 152, 18}},
       504,  // gaps -28: -16 + 10 x (-28)
       {{100, 100, 20}, {122, 122, 4}, {152, 152, 18}}},
      {"a smaller gap area later wins",
       {{123, 123, 4}, {151, 151, 19}},
       514,  // gaps -27: -16 + 10 x (-27)
       {{100, 100, 20}, {130, 130, 20}, {151, 151, 19}}},
  };
  for (const junction_case& jc : cases) {
    SCOPED_TRACE(jc.name);
    TearDown();
    f = std::make_unique<feature>();
    MA* p = add({{100, 100, 20}, {130, 130, 20}}, 400);
    add(jc.c, 400);
    regroup_alignments_with(f.get(), defaults());
    ASSERT_EQ(items(), (std::vector<MA*>{p}));
    EXPECT_EQ(tuples_of(p), jc.merged);
    EXPECT_EQ(p->score, jc.score);
    EXPECT_EQ(p->right1, 170);
  }
}

TEST_F(Regroup, AreaLimitsKeepDistantPairsApart) {
  struct area_case {
    const char* name;
    seg c;
    int score;
  };
  const area_case cases[] = {
      // Linked (725 x 11 <= 131072) but the junction area 725 x 725 reaches 524288.
      {"junction gap area too large", {825, 825, 100}, 5000},
      // The junction area 300 x 1500 would do, but 300 x (11 + 1200) > 131072: no link.
      {"estimated gap area too large", {400, 1600, 100}, 7000},
  };
  for (const area_case& ac : cases) {
    SCOPED_TRACE(ac.name);
    TearDown();
    f = std::make_unique<feature>();
    MA* p = add({{0, 0, 100}}, ac.score);
    MA* c = add({ac.c}, ac.score);
    regroup_alignments_with(f.get(), defaults());
    EXPECT_EQ(items(), (std::vector<MA*>{p, c}));
    EXPECT_EQ(p->score, ac.score);
    EXPECT_EQ(f->counters.align_linked, 0);
  }
}

TEST_F(Regroup, FreeGapExtensionReachesAnyDiagonalTheDistanceTestAccepts) {
  regroup_params par = defaults();
  EXPECT_EQ(grouping_range(100, par), 29);  // 100 / 4 + 16 / 4
  par.gap_ext = 0;
  EXPECT_EQ(grouping_range(100, par), 2 * (131072 / 11));
  // A deletion of 5000 letters on the first text costs only the opening with ext 0.
  MA* p = add({{0, 0, 100}}, 100);
  add({{5100, 100, 100}}, 100);
  regroup_alignments_with(f.get(), par);
  ASSERT_EQ(items(), (std::vector<MA*>{p}));
  EXPECT_EQ(p->score, 184);
  EXPECT_EQ(p->right1, 5200);

  // Beyond the distance limit of 11915 letters nothing links, free or not.
  TearDown();
  f = std::make_unique<feature>();
  MA* q = add({{0, 0, 100}}, 100);
  MA* r = add({{12100, 100, 100}}, 100);
  regroup_alignments_with(f.get(), par);
  EXPECT_EQ(items(), (std::vector<MA*>{q, r}));
}

TEST_F(Regroup, SameDeletionWithCostlyExtensionStaysApart) {
  MA* p = add({{0, 0, 100}}, 100);
  MA* c = add({{5100, 100, 100}}, 100);
  regroup_alignments_with(f.get(), defaults());
  EXPECT_EQ(items(), (std::vector<MA*>{p, c}));
  // p's diagonal lies outside c's range (5000 +- 30): each only meets itself, in 3 passes.
  EXPECT_EQ(f->counters.grouping_tests, 6);
}

// Many random alignments along a few diagonals: whatever merges, the list stays consistent,
// every alignment is either kept or counted as linked, and kept chains never go backwards.
TEST_F(Regroup, RandomListsStayConsistent) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    TearDown();
    f = std::make_unique<feature>();
    int n = 0;
    for (int chunk2 = 0; chunk2 < 3; ++chunk2) {
      int pos2 = 0;
      for (int i = 0; i < 60; ++i, ++n) {
        pos2 += static_cast<int>(rng() % 120) - 20;
        if (pos2 < 0) pos2 = 0;
        const int diag = static_cast<int>(rng() % 7) * 3;
        std::vector<seg> tuples;
        int b2 = pos2;
        const int k = 1 + static_cast<int>(rng() % 3);
        for (int j = 0; j < k; ++j) {
          const int size = 5 + static_cast<int>(rng() % 30);
          tuples.push_back({b2 + diag + j, b2, size});
          b2 += size + static_cast<int>(rng() % 10);
        }
        add(tuples, 40 + static_cast<int>(rng() % 200), chunk2);
      }
    }
    regroup_alignments_with(f.get(), defaults());
    std::vector<MA*> kept = items();
    EXPECT_EQ(static_cast<int>(kept.size()) + f->counters.align_linked, n);
    EXPECT_GT(f->counters.align_linked, 0);
    int last_chunk2 = 0;
    for (MA* a : kept) {
      EXPECT_GE(a->chunk2, last_chunk2);
      last_chunk2 = a->chunk2;
      ASSERT_NE(a->tuples, nullptr);
      for (const tuple* t = a->tuples; t->next; t = t->next) {
        const tuple* u = t->next;
        EXPECT_GE(u->end_pos - u->size, t->end_pos);                       // second text
        EXPECT_GE(u->end_pos - u->diag - u->size, t->end_pos - t->diag);  // first text
      }
    }
  }
}

}  // namespace
