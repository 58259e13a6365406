// The score and low-complexity filter over hand-made single-tuple alignments (corners at the
// tuple's ends, so the statistics count exactly the tuple's pairs).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "align/ma.h"
#include "core/feature.h"
#include "core/derived_values.h"
#include "core/options.h"
#include "support/test_stores.h"
#include "output/reconstruct.h"
#include "postproc/filter.h"
#include "scoring/matrix.h"
#include "sequence/alphabet.h"

namespace {

std::vector<std::uint8_t> codes(const std::string& s) {
  std::vector<std::uint8_t> v;
  for (char c : s) v.push_back(static_cast<std::uint8_t>(std::string(kAlphabet).find(c)));
  return v;
}

const std::string kMixed = "ACGTTGCATGCAAGCTTACGGATCCAGTCAGGTACCATGCAGTACGATCGATCGGCTAGC";

class Filter : public testing::Test {
 protected:
  feature* f = nullptr;
  run_options options;
  derived_values derived;

  void SetUp() override {
    derived.delta = 2;
    static feature* shared = InitFeature();  // one record for every test, as a strand reuses it
    f = shared;
    f->min_score = 10;
    for (auto& row : derived.tri_pair_freq)
      for (double& x : row) x = 1.0 / 4096;
  }

  // The filter's values as the run sets them, read when the test calls it.
  filter_params par() const {
    return make_filter_params(options, derived, derived.matrix.rows, derived.tri_pair_freq);
  }

  // An alignment of first-text [p, p + n) with second-text [q, q + n) as one tuple.
  static MA* gapless(int p, int q, int n, int score, int chunk2 = 0) {
    auto* a = static_cast<MA*>(std::calloc(1, sizeof(MA)));
    a->tuples = static_cast<tuple*>(std::malloc(sizeof(tuple)));
    *a->tuples = tuple{nullptr, q + n, q - p, n};
    a->left1 = p;
    a->right1 = p + n;
    a->left2 = q;
    a->right2 = q + n;
    a->score = score;
    a->entropy = 6.0f;
    a->chunk2 = chunk2;
    return a;
  }

  void set_list(std::vector<MA*> list) {
    for (std::size_t i = 0; i + 1 < list.size(); i++) list[i]->next = list[i + 1];
    f->alignments.head = list.empty() ? nullptr : list.front();
    f->alignments.tail = list.empty() ? nullptr : list.back();
  }
};

TEST_F(Filter, ScoreAtThresholdGoesWithoutStatistics) {
  auto t = codes(kMixed);
  MA* a = gapless(0, 0, 30, 10);
  a->stats[kTs] = 77;
  EXPECT_EQ(filter_alignment_with(f, par(), a, t.data(), t.data() + 0), 1);
  EXPECT_EQ(a->stats[kTs], 77);  // the statistics pass did not run
  EXPECT_EQ(a->entropy, 6.0f);
  a->score = 11;
  EXPECT_EQ(filter_alignment_with(f, par(), a, t.data(), t.data()), 0);
  EXPECT_EQ(a->stats[kTs], 0);
  EXPECT_LT(a->entropy, 6.0f);
  std::free(a->tuples);
  std::free(a);
}

TEST_F(Filter, PolyAHasNoEntropy) {
  auto t1 = codes(std::string(40, 'A'));
  auto t2 = codes(std::string(40, 'A'));
  MA* a = gapless(0, 0, 40, 50);
  options.entropy_min = 0.01;
  EXPECT_EQ(filter_alignment_with(f, par(), a, t1.data(), t2.data()), 1);
  EXPECT_EQ(a->entropy, 0.0f);
  options.entropy_min = 0.0;  // -e 0 keeps everything, entropy 0 included
  EXPECT_EQ(filter_alignment_with(f, par(), a, t1.data(), t2.data()), 0);
  std::free(a->tuples);
  std::free(a);
}

// Every aligned trinucleotide matches: only diagonal cells, so mutual_info = -H(pairs), the
// pairs being the first text's trinucleotides other than AAA.
TEST_F(Filter, AllMatchMutualInformation) {
  std::string s = kMixed + "AAAAC";
  auto t1 = codes(s), t2 = codes(s);
  MA* a = gapless(0, 0, static_cast<int>(s.size()), 50);
  options.entropy_min = 0.0;
  ASSERT_EQ(filter_alignment_with(f, par(), a, t1.data(), t2.data()), 0);
  std::map<std::string, int> pairs;
  int total = 0;
  for (std::size_t i = 0; i + 3 <= s.size(); i++) {
    if (s.compare(i, 3, "AAA") == 0) continue;
    pairs[s.substr(i, 3)]++;
    total++;
  }
  double h = 0;
  for (const auto& [word, n] : pairs) h -= double(n) / total * std::log2(double(n) / total);
  EXPECT_NEAR(a->mutual_info, -h, 1e-5);
  std::free(a->tuples);
  std::free(a);
}

TEST_F(Filter, ListKeepsSurvivorsInOrder) {
  // Second file of two chunks: a varied one and a poly-A one; alignments on chunk 1 must read
  // the poly-A text through its chunk start and be dropped.
  std::string second = kMixed + std::string(40, 'A');
  auto t1 = codes(kMixed), t2 = codes(second);
  int starts[2] = {0, static_cast<int>(kMixed.size())};
  options.entropy_min = 1.0;
  MA* low = gapless(0, 0, 30, 5);          // score too low
  MA* keep1 = gapless(0, 0, 30, 50);       // kept
  MA* poly = gapless(0, 0, 30, 50, 1);     // poly-A on the second text
  MA* keep2 = gapless(10, 10, 40, 50);     // kept
  MA* last_low = gapless(0, 0, 30, 10);    // at the threshold
  set_list({low, keep1, poly, keep2, last_low});
  EXPECT_EQ(filter_alignments_with(f, par(), t1.data(), t2.data(), starts), 0);
  EXPECT_EQ(f->alignments.head, keep1);
  EXPECT_EQ(keep1->next, keep2);
  EXPECT_EQ(keep2->next, nullptr);
  EXPECT_EQ(f->alignments.tail, keep2);
  for (MA* a : {keep1, keep2}) {
    std::free(a->tuples);
    std::free(a);
  }

  set_list({gapless(0, 0, 30, 1), gapless(0, 0, 30, 50, 1)});
  filter_alignments_with(f, par(), t1.data(), t2.data(), starts);
  EXPECT_EQ(f->alignments.head, nullptr);
  EXPECT_EQ(f->alignments.tail, nullptr);
}

TEST(TableEntropy, Bits) {
  int c[64] = {};
  EXPECT_EQ(table_entropy(c), 0.0);
  c[5] = 7;
  EXPECT_EQ(table_entropy(c), 0.0);
  c[1] = c[2] = c[3] = 7;
  EXPECT_DOUBLE_EQ(table_entropy(c), 2.0);
}

TEST(PairInformation, DiagonalObservedOffDiagonalExpected) {
  static int cells[64][64];
  int* rows[64];
  for (int i = 0; i < 64; i++) rows[i] = cells[i];
  static double freq[64][64];
  EXPECT_EQ(pair_information(rows, freq), 0.0);
  cells[1][1] = 1;
  cells[2][2] = 1;
  cells[3][4] = 6;  // off the diagonal: uses freq[3][4], whatever its count
  freq[3][4] = 0.25;
  freq[1][1] = 0.9;  // not read: the diagonal uses the observed share
  EXPECT_DOUBLE_EQ(pair_information(rows, freq), 2 * (0.125 * -3.0) + 0.25 * -2.0);
}

}  // namespace
