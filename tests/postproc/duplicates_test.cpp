// Alignments that cover the same stretches of both texts are kept once.
#include "postproc/duplicates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "driver/generated_inputs.h"
#include "support/test_support.h"

namespace {

// Builds a record with a single gapless tuple that spans the whole alignment. The tuple stores its
// end on the second text and its diagonal as second minus first position: alignment(100, 200, 50,
// 40) gets end_pos 250, diag 100 and size 50. calloc leaves next null, so a lone record already
// ends a list.
MA* alignment(int left1, int left2, int length, int score, int chunk2 = 0, int reverse = 0) {
  auto* a = static_cast<MA*>(std::calloc(1, sizeof(MA)));
  a->tuples = static_cast<tuple*>(std::malloc(sizeof(tuple)));
  *a->tuples = tuple{nullptr, left2 + length, left2 - left1, length};
  a->left1 = left1;
  a->right1 = left1 + length;
  a->left2 = left2;
  a->right2 = left2 + length;
  a->score = score;
  a->chunk2 = chunk2;
  a->reverse = static_cast<std::int8_t>(reverse);
  return a;
}

// low, best and tie share region, chunk2 and strand. Score 70 beats 40, and of two equal scores
// the earlier record stays, so low and tie go. Survivors keep their own places, which puts best
// after other.
TEST(DuplicateAlignments, KeepsTheBestOfEachRegionInListOrder) {
  MA* low = alignment(100, 200, 50, 40);
  MA* other = alignment(100, 200, 51, 40);  // one letter longer: another region
  MA* best = alignment(100, 200, 50, 70);
  MA* chunk = alignment(100, 200, 50, 40, 1);
  MA* strand = alignment(100, 200, 50, 40, 0, 1);
  MA* tie = alignment(100, 200, 50, 70);
  MA* last = alignment(0, 0, 20, 30);
  const std::vector<MA*> given = {low, other, best, chunk, strand, tie, last};
  MA_list list{given.front(), given.back()};
  for (size_t i = 0; i + 1 < given.size(); ++i) given[i]->next = given[i + 1];
  EXPECT_EQ(drop_duplicate_alignments(&list), 2);
  std::vector<MA*> kept;
  for (MA* a = list.head; a; a = a->next) kept.push_back(a);
  EXPECT_EQ(kept, (std::vector<MA*>{other, best, chunk, strand, last}));
  EXPECT_EQ(list.tail, last);
  MA_list one{last, last};  // nothing to compare: left as it is
  last->next = nullptr;
  EXPECT_EQ(drop_duplicate_alignments(&one), 0);
  EXPECT_EQ(one.head, last);
  for (MA* a : kept) {
    std::free(a->tuples);
    std::free(a);
  }
}

// Tandem units and interspersed copies of a few elements against a mutated copy: with -M 1
// chains of different tuples extend to the same stretches, which came out as repeated rows.
TEST(DuplicateAlignments, RepeatRichPairPrintsEachAlignmentOnce) {
  static const std::string dir = [] {
    // The fixed seed gives the same sequences in each run.
    gen::splitmix64 g(10);
    std::string elements[4];
    for (auto& e : elements) e = gen::random_dna(g, 300 + g.below(1500));
    std::string a;
    while (a.size() < 10000) {
      // Kinds 0-2 append a mutated tandem repeat, 3-6 a mutated copy of one of the four elements,
      // and 7-9 fresh random sequence.
      const uint32_t kind = g.below(10);
      if (kind < 3) {
        const std::string unit = gen::random_dna(g, 2 + g.below(50));
        std::string t;
        for (uint32_t i = 0, n = 5 + g.below(60); i < n; ++i) t += unit;
        a += gen::mutate(g, t, 50, 5);
      } else if (kind < 7) {
        a += gen::mutate(g, elements[g.below(4)], 150, 10);
      } else {
        a += gen::random_dna(g, 100 + g.below(2000));
      }
    }
    // The last piece may overshoot, so the text is cut to its exact length.
    a.resize(10000);
    temp_file("dup_a.fa", gen::fasta_record("a", a));
    temp_file("dup_b.fa", gen::fasta_record("b", gen::mutate(g, a, 80, 10)));
    return temp_dir();
  }();
  for (const char* mask : {"-M", "-R"}) {
    SCOPED_TRACE(mask);
    std::vector<std::string> options = {"-M", "1"};
    // The first pass runs with -M 1 alone; the second adds -R to it.
    if (std::string(mask) == "-R") options.push_back("-R");
    auto run = [&](const char* format) {
      std::vector<std::string> args = options;
      for (const char* s : {"-q", "-d", format}) args.push_back(s);
      args.push_back(dir + "/dup_a.fa");
      args.push_back(dir + "/dup_b.fa");
      const run_result r = run_drav(args);
      EXPECT_EQ(r.status, 0) << r.err;
      return r.out;
    };
    // blast6: one row per alignment; the region is both names and the four positions.
    std::set<std::vector<std::string>> regions;
    std::istringstream rows(run("blast6"));
    int count = 0;
    for (std::string line; std::getline(rows, line); ++count) {
      std::vector<std::string> cols;
      std::istringstream fields(line);
      for (std::string c; std::getline(fields, c, '\t');) cols.push_back(c);
      ASSERT_EQ(cols.size(), 12u) << line;
      EXPECT_TRUE(regions.insert({cols[0], cols[1], cols[6], cols[7], cols[8], cols[9]}).second) << line;
    }
    // Without a lower bound, empty output would pass the uniqueness checks.
    EXPECT_GT(count, 30);
    // MAF: no block twice.
    std::set<std::string> blocks;
    const std::string maf = run("maf");
    for (size_t at = maf.find("\na "); at != std::string::npos;) {
      // A block runs up to the next blank line. If there is none, end is npos, substr takes the
      // rest and the loop stops. Otherwise the search resumes at end, because the second newline
      // there is the one that precedes the next block's "a " line.
      const size_t end = maf.find("\n\n", at + 1);
      EXPECT_TRUE(blocks.insert(maf.substr(at, end - at)).second) << maf.substr(at, end - at);
      at = end == std::string::npos ? end : maf.find("\na ", end);
    }
    // Both formats must report the same number of alignments for the same options.
    EXPECT_EQ(static_cast<int>(blocks.size()), count);
  }
}

}  // namespace
