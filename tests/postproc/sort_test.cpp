// Sorting and merging of alignment lists, run the way the driver runs them: each strand list
// sorted, the two strands merged, the chunk list grouped, merged into the result, and the
// final ordering. Alignments are hand-made records told apart by pointer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "align/ma.h"
#include "core/feature.h"
#include "core/options.h"
#include "support/test_stores.h"
#include "postproc/sort.h"

namespace {

struct ma_fields {
  int score;
  int chunk1;
  int chunk2;
  int reverse;
  int left1, right1, left2;
};

class Sort : public testing::Test {
 protected:
  std::vector<MA*> pool;
  std::unique_ptr<feature> fwd = std::make_unique<feature>();
  std::unique_ptr<feature> rev = std::make_unique<feature>();
  int chunksize1[3] = {1000, 1000, 1000};
  sequence_store store{};
  int chunksize2[2] = {1000, 1000};
  sequence_store second{};  // a second file of two chunks, where a test needs one

  run_options options;

  void SetUp() override {
    store.nbchunks = 3;
    store.chunksize = chunksize1;
    g_store1 = &store;
    g_store2 = &store;
  }
  void TearDown() override {
    for (MA* a : pool) std::free(a);
    g_store1 = g_store2 = nullptr;
  }

  void mode(int s) {  // as the command line sets them
    options.sort = s;
    options.sort_order = s / 10;
    options.sort_key = s % 10;
    options.sort_chunk_key = s / 10;
  }

  MA* ma(ma_fields s) {
    auto* a = static_cast<MA*>(std::calloc(1, sizeof(MA)));
    a->score = s.score;
    a->chunk1 = s.chunk1;
    a->chunk2 = s.chunk2;
    a->reverse = static_cast<std::int8_t>(s.reverse);
    a->left1 = s.left1;
    a->right1 = s.right1;
    a->left2 = s.left2;
    a->right2 = s.left2 + 10;
    pool.push_back(a);
    return a;
  }
  MA* score(int sc, int chunk1 = 0, int chunk2 = 0, int reverse = 0) {
    return ma({sc, chunk1, chunk2, reverse, 0, 10, 0});
  }

  static MA_list list_of(const std::vector<MA*>& v) {
    MA_list l{nullptr, nullptr};
    for (MA* a : v) {
      a->next = nullptr;
      if (l.tail) {
        l.tail->next = a;
      } else {
        l.head = a;
      }
      l.tail = a;
    }
    return l;
  }
  // The list's records in order; checks that the tail is the last record.
  static std::vector<MA*> items(MA_list l) {
    std::vector<MA*> v;
    MA* last = nullptr;
    for (MA* a = l.head; a; a = a->next) {
      v.push_back(a);
      last = a;
    }
    EXPECT_EQ(l.tail, last);
    return v;
  }

  // One chunk through the driver's steps, merged into result.
  void chunk(MA_list* result, const std::vector<MA*>& f, const std::vector<MA*>& r) {
    fwd->alignments = list_of(f);
    rev->alignments = list_of(r);
    if (fwd->alignments.head) sort_strand_list(fwd.get(), make_sort_keys(options, g_store1));
    if (rev->alignments.head) sort_strand_list(rev.get(), make_sort_keys(options, g_store1));
    MA_list c = MergeSort_forward_reverse(fwd.get(), rev.get(), make_sort_keys(options, g_store1));
    sort_chunk_list(&c, make_sort_keys(options, g_store1));
    MergeSort_MALists(result, c, make_sort_keys(options, g_store1));
  }
};

TEST_F(Sort, ScoreOrderPutsTheReverseStrandFirstOnTies) {
  mode(0);
  MA* f50 = score(50);
  MA* f30a = score(30);
  MA* f70 = score(70);
  MA* f30b = score(30);
  MA* r70 = score(70, 0, 0, 1);
  MA* r30 = score(30, 0, 0, 1);
  MA* r10 = score(10, 0, 0, 1);
  MA_list result{nullptr, nullptr};
  chunk(&result, {f50, f30a, f70, f30b}, {r10, r30, r70});
  final_ordering(&result, make_sort_keys(options, g_store1));
  EXPECT_EQ(items(result), (std::vector<MA*>{r70, f70, f50, r30, f30a, f30b, r10}));
}

TEST_F(Sort, OneStrandEmptyGivesTheOtherUnchanged) {
  mode(0);
  MA* a = score(5);
  MA* b = score(9);
  fwd->alignments = list_of({a, b});
  rev->alignments = MA_list{nullptr, nullptr};
  EXPECT_EQ(items(MergeSort_forward_reverse(fwd.get(), rev.get(), make_sort_keys(options, g_store1))), (std::vector<MA*>{a, b}));
  EXPECT_EQ(items(MergeSort_forward_reverse(rev.get(), fwd.get(), make_sort_keys(options, g_store1))), (std::vector<MA*>{a, b}));
}

TEST_F(Sort, SecondFilePositionsIncrease) {
  mode(5);
  MA* a = ma({1, 0, 0, 0, 0, 10, 300});
  MA* b = ma({2, 0, 0, 0, 0, 10, 10});
  MA* c = ma({3, 0, 0, 0, 0, 10, 5000});
  MA* d = ma({4, 0, 0, 0, 0, 10, 10});
  MA* e = ma({5, 0, 0, 1, 0, 10, 0});  // key 2147483647: every one of the 31 bits set
  MA_list result{nullptr, nullptr};
  chunk(&result, {a, b, c, d}, {e});
  EXPECT_EQ(items(result), (std::vector<MA*>{e, b, d, a, c}));
}

TEST_F(Sort, FirstFilePositionsIncreaseOnTheForwardStrandForBothStrands) {
  mode(4);
  // Forward ends 900 and 200; reverse left1 50 and 500 on the reverse complement are forward
  // ends 950 and 500.
  MA* f900 = ma({1, 0, 0, 0, 800, 900, 0});
  MA* f200 = ma({1, 0, 0, 0, 100, 200, 0});
  MA* r950 = ma({1, 0, 0, 1, 50, 90, 0});
  MA* r500 = ma({1, 0, 0, 1, 500, 600, 0});
  MA_list result{nullptr, nullptr};
  chunk(&result, {f900, f200}, {r950, r500});
  final_ordering(&result, make_sort_keys(options, g_store1));
  EXPECT_EQ(items(result), (std::vector<MA*>{f200, r500, f900, r950}));
}

TEST_F(Sort, TensDigitOneKeepsFirstFileChunksInOrder) {
  mode(10);
  MA* a0 = score(20, 0);
  MA* b0 = score(40, 0);
  MA* a1 = score(90, 1);
  MA* b1 = score(10, 1, 0, 1);
  MA* a2 = score(50, 2);
  MA* b2 = score(60, 2, 0, 1);
  MA_list result{nullptr, nullptr};
  chunk(&result, {a0, b0}, {});
  chunk(&result, {a1}, {b1});
  chunk(&result, {a2}, {b2});
  final_ordering(&result, make_sort_keys(options, g_store1));
  EXPECT_EQ(items(result), (std::vector<MA*>{b0, a0, a1, b1, b2, a2}));
}

TEST_F(Sort, TensDigitFourOrdersFirstFileBlocksByTheirBestKey) {
  mode(40);
  MA* a0 = score(50, 0);
  MA* b0 = score(20, 0);
  MA* a1 = score(90, 1);
  MA* b1 = score(30, 1, 0, 1);
  MA* a2 = score(50, 2, 0, 1);
  MA* b2 = score(45, 2);
  MA_list result{nullptr, nullptr};
  chunk(&result, {b0, a0}, {});
  chunk(&result, {a1}, {b1});
  chunk(&result, {b2}, {a2});
  EXPECT_EQ(items(result), (std::vector<MA*>{a0, b0, a1, b1, a2, b2}));
  final_ordering(&result, make_sort_keys(options, g_store1));
  // Blocks 0 and 2 both have 50 as their best and keep their order.
  EXPECT_EQ(items(result), (std::vector<MA*>{a1, b1, a0, b0, a2, b2}));
}

TEST_F(Sort, TensDigitZeroMergesFirstFileChunksByKey) {
  mode(0);
  MA* a0 = score(50, 0);
  MA* b0 = score(20, 0);
  MA* a1 = score(50, 1);
  MA* b1 = score(30, 1, 0, 1);
  MA_list result{nullptr, nullptr};
  chunk(&result, {a0, b0}, {});
  chunk(&result, {a1}, {b1});
  final_ordering(&result, make_sort_keys(options, g_store1));
  // On equal keys the alignment already in the result stays first.
  EXPECT_EQ(items(result), (std::vector<MA*>{a0, a1, b1, b0}));
}

TEST_F(Sort, TensDigitSixOrdersFirstFileBlocksInTheEnd) {
  mode(60);
  MA* a0 = score(50, 0, 0);
  MA* b0 = score(70, 0, 1);
  MA* a1 = score(90, 1, 0);
  MA* b1 = score(10, 1, 1);
  MA_list result{nullptr, nullptr};
  chunk(&result, {a0, b0}, {});
  chunk(&result, {a1, b1}, {});
  EXPECT_EQ(items(result), (std::vector<MA*>{b0, a0, a1, b1}));
  final_ordering(&result, make_sort_keys(options, g_store1));
  EXPECT_EQ(items(result), (std::vector<MA*>{a1, b1, b0, a0}));
}

TEST_F(Sort, DefaultOrdersSecondFileChunksByTheirBestAlignment) {
  mode(70);
  // The scan produces the list by chunk2; within each run by decreasing score.
  MA* a = score(20, 0, 0);
  MA* b = score(40, 0, 0);
  MA* c = score(90, 0, 1);
  MA* d = score(10, 0, 1);
  MA* e = score(40, 0, 0, 1);
  MA* g = score(30, 0, 2, 1);
  MA_list result{nullptr, nullptr};
  chunk(&result, {a, b, c, d}, {e, g});
  final_ordering(&result, make_sort_keys(options, g_store1));
  EXPECT_EQ(items(result), (std::vector<MA*>{c, d, e, b, a, g}));
}

TEST_F(Sort, TensDigitTwoMergesChunksBySecondFileChunkThenKey) {
  mode(20);
  MA* a = score(50, 0, 0);
  MA* b = score(10, 0, 1);
  MA* c = score(50, 1, 0);
  MA* d = score(70, 1, 0);
  MA* e = score(30, 1, 1);
  MA_list result{nullptr, nullptr};
  chunk(&result, {a, b}, {});
  chunk(&result, {c, d, e}, {});
  final_ordering(&result, make_sort_keys(options, g_store1));
  // On equal chunk2 and key the alignment already in the result stays first.
  EXPECT_EQ(items(result), (std::vector<MA*>{d, a, c, e, b}));
}

TEST_F(Sort, GroupedSortRanksARunByItsBestKey) {
  mode(50);
  MA* a = score(10, 0, 0);
  MA* b = score(99, 0, 0);
  MA* c = score(50, 0, 1);
  MA* d = score(10, 0, 2);
  MA_list l = list_of({a, b, c, d});
  sort_MA_list_by(&l, kSortTopBit, 1, make_sort_keys(options, g_store1));
  EXPECT_EQ(items(l), (std::vector<MA*>{a, b, c, d}));
  sort_MA_list_by(&l, kSortTopBit, 0, make_sort_keys(options, g_store1));
  EXPECT_EQ(items(l), (std::vector<MA*>{b, c, a, d}));
}

// Three first-file records k0..k2 against two second-file records d0, d1, the scores of each
// pair as below, through the driver's steps with one strand and with both. The grouped modes
// must rank each group by its best score: -s 40 the first-file blocks, -s 50 the second-file
// groups (kept whole), -s 80 every (first, second) pair as its own block.
TEST_F(Sort, BestScoreGroupingsOfTensDigitsFourFiveAndEight) {
  second.nbchunks = 2;
  second.chunksize = chunksize2;
  g_store2 = &second;
  for (bool both : {false, true}) {
    SCOPED_TRACE(both ? "-r 2" : "-r 0");
    // k, d, score; with both strands, some pairs are found on the reverse strand.
    struct pair_score { int k, d, sc; bool rev; };
    const std::vector<pair_score> pairs = {{0, 0, 105, true}, {0, 1, 450, false}, {0, 1, 20, true},
                                           {1, 0, 158, false}, {1, 1, 374, true},
                                           {2, 0, 454, false}, {2, 1, 82, true}};
    for (int s : {40, 50, 80}) {
      SCOPED_TRACE(s);
      mode(s);
      std::vector<MA*> all;
      MA_list result{nullptr, nullptr};
      for (int k = 0; k < 3; ++k) {
        std::vector<MA*> f, r;  // each strand list in scan order: by chunk2
        for (const pair_score& p : pairs) {
          if (p.k != k) continue;
          MA* a = score(p.sc, p.k, p.d, both && p.rev);
          (both && p.rev ? r : f).push_back(a);
        }
        chunk(&result, f, r);
      }
      final_ordering(&result, make_sort_keys(options, g_store1));
      std::vector<int> got;
      for (MA* a : items(result)) got.push_back(a->score);
      const std::vector<int> want =
          // Tens digit 4: each first-file block by score (as tens digit 1), blocks by their best.
          s == 40 ? std::vector<int>{454, 82, 450, 105, 20, 374, 158}
          : s == 50 ? std::vector<int>{454, 158, 105, 450, 374, 82, 20}
                    : std::vector<int>{454, 450, 20, 374, 158, 105, 82};
      EXPECT_EQ(got, want);
    }
  }
}

TEST_F(Sort, KeysFromEntropyAndIdentity) {
  struct key_case {
    const char* name;
    int key;
    int score;
    float entropy, mutual_info;
    int left1, right1, left2, right2;
    std::int32_t ts, tv, gap_cols, gap_cols1, gap_cols2;
    std::int32_t expected;
  };
  // 96 pairs with 5 mismatches, 2 gap columns with a first-text base and 4 with a
  // second-text base: 98 letters on the first text, 100 on the second.
  const key_case cases[] = {
      {"entropy", 1, 0, 2.9999f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2999},
      {"mutual info", 2, 0, 0, 0.25f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 250},
      {"score x entropy", 3, 101, 3.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 353},
      {"alignment identity", 6, 0, 0, 0, 0, 98, 0, 100, 3, 2, 6, 2, 4, 893},
      {"first-file identity", 7, 0, 0, 0, 0, 98, 0, 100, 3, 2, 6, 2, 4, 929},
      {"first-file identity, reversed corners", 7, 0, 0, 0, 98, 0, 0, 100, 3, 2, 6, 2, 4, 929},
      {"second-file identity", 8, 0, 0, 0, 0, 98, 0, 100, 3, 2, 6, 2, 4, 910},
      {"perfect", 6, 0, 0, 0, 0, 50, 0, 50, 0, 0, 0, 0, 0, 1000},
      {"all mismatches", 8, 0, 0, 0, 0, 10, 0, 10, 6, 4, 0, 0, 0, 0},
      {"empty alignment", 8, 0, 0, 0, 5, 5, 7, 7, 0, 0, 0, 0, 0, 0},
  };
  for (const key_case& c : cases) {
    SCOPED_TRACE(c.name);
    MA a{};
    a.score = c.score;
    a.entropy = c.entropy;
    a.mutual_info = c.mutual_info;
    a.left1 = c.left1;
    a.right1 = c.right1;
    a.left2 = c.left2;
    a.right2 = c.right2;
    a.stats[3] = c.ts;
    a.stats[4] = c.tv;
    a.stats[5] = c.gap_cols;
    a.stats[6] = c.gap_cols1;
    a.stats[7] = c.gap_cols2;
    sort_keys k{c.key, 0, nullptr, 1};
    EXPECT_EQ(alignment_key(&a, k), c.expected);
  }
}

TEST_F(Sort, IdentityKeysStayInRangeForConsistentStats) {
  // Alignments of n pairs, m of them mismatched, with g1 and g2 gap columns per text.
  for (int n = 1; n <= 40; n += 3) {
    for (int m = 0; m <= n; m += 2) {
      for (int g1 = 0; g1 <= 6; g1 += 3) {
        for (int g2 = 0; g2 <= 6; g2 += 2) {
          MA a{};
          a.right1 = n + g1;
          a.right2 = n + g2;
          a.stats[3] = m / 2;
          a.stats[4] = m - m / 2;
          a.stats[5] = g1 + g2;
          a.stats[6] = g1;
          a.stats[7] = g2;
          for (int key = 6; key <= 8; ++key) {
            std::int32_t v = alignment_key(&a, sort_keys{key, 0, nullptr, 1});
            EXPECT_GE(v, 0) << key << " " << n << " " << m << " " << g1 << " " << g2;
            EXPECT_LE(v, 1000);
          }
        }
      }
    }
  }
}

}  // namespace

// The pair key of tens digit 8 for inputs of many records: computed in an int, record pairs
// (0, 0) and (17296, 85899) of 50,000 first-file records wrapped to one key (and overflowed).
TEST(SortChunkKey, PairKeyIsUniqueBeyondAnInt) {
  sort_keys k{};
  k.chunk_key = 8;
  k.nbchunks1 = 50000;
  MA a{}, b{};
  b.chunk1 = 17296;
  b.chunk2 = 85899;
  EXPECT_NE(alignment_chunk_key(&a, k), alignment_chunk_key(&b, k));
  EXPECT_EQ(alignment_chunk_key(&b, k), 85899LL * 50000 + 17296);
}
