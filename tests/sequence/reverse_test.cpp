/*
 * Checks the reverse complement, its code table, the seed mask and the dot shares against results
 * written out by hand. The first test goes from FASTA text through the loader and back to letters,
 * so it depends on loading as well as on complementing; the others call their function or read the
 * table directly.
 */
#include "sequence/reverse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "sequence/alphabet.h"
#include "sequence/loader.h"
#include "sequence_fixtures.h"

namespace {

std::string letters_of(const std::uint8_t* codes, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kAlphabet[codes[i]];
  return s;
}

// The letters are copied out before either buffer is released: the reversed codes go back through
// free, the store through free_store.
std::string reverse_text(const std::string& fasta) {
  sequence_store* st = CreateDataFromText("f.fa", reinterpret_cast<const std::uint8_t*>(fasta.data()),
                                          fasta.size(), kStoreLettersMax, 1);
  std::uint8_t* rev = CreateDataReverseComplement(st->data, st->size, st->nbchunks, st->chunksize,
                                                  st->chunkstart);
  std::string s = letters_of(rev, st->size);
  std::free(rev);
  free_store(st);
  return s;
}

TEST(ReverseComplement, IupacInBothCasesAndChunksInPlace) {
  EXPECT_EQ(reverse_text("ACGTN"), "NACGT");
  EXPECT_EQ(reverse_text("aCgU"), "AcGt");
  EXPECT_EQ(reverse_text("RKSWMB"), "VKWSMY");
  EXPECT_EQ(reverse_text("ryswkmbdhvn"), "nbdhvkmwsry");
  EXPECT_EQ(reverse_text(">a\nAAC\n>b\nGT\n"), "GTTAC");  // GTT at 0, AC at 3
}

TEST(ReverseComplement, ComplementTableIsAnInvolutionExceptU) {
  for (int c = 0; c < kCodeCount; ++c) {
    SCOPED_TRACE(kAlphabet[c]);
    EXPECT_EQ(code_complement[c] & 16, c & 16);  // case kept
    // U is left out because it complements to A, and A goes back to T, so code 7 does not return
    // to itself.
    if ((c & 15) != 7) {
      EXPECT_EQ(code_complement[code_complement[c]], c);
    }
  }
  EXPECT_EQ(kAlphabet[code_complement[7]], 'A');
  EXPECT_EQ(kAlphabet[code_complement[23]], 'a');
}

TEST(LowercaseMask, OnlyUpperCaseBasesStaySeedable) {
  auto seedable = [](bool lower_case) {
    const auto masked = masked_codes(lower_case);
    std::string s;
    for (const char* p = "ACGTacgtNnRyUuKw"; *p; ++p)
      s += masked[std::strchr(kAlphabet, *p) - kAlphabet] ? '-' : '+';
    return s;
  };
  // The signs line up with the letters above: without the lower case option N, n, K and w are
  // masked, while R, y, U and u stay seedable.
  EXPECT_EQ(seedable(false), "++++++++--++++--");
  EXPECT_EQ(seedable(true), "++++------+-+---");
}

// The expected shares are differences of running totals rounded up, so they add up to the whole
// bar. For sizes 999, 1, 1000 and 80 dots, the totals 39.96, 40 and 80 round to 40, 40 and 80,
// which leaves 40, 0 and 40.
TEST(DotsTable, SharesOfTheBarRoundedUp) {
  struct dots_case {
    const char* name;
    int reverse;
    std::vector<int> sizes, dots;
  } cases[] = {
      {"both strands: 40 dots", 2, {10, 10, 20}, {10, 10, 20}},
      {"one strand: 80 dots", 0, {1, 999}, {1, 79}},
      {"reverse only: 80 dots", 1, {5, 5}, {40, 40}},
      {"too small for a dot", 0, {999, 1, 1000}, {40, 0, 40}},
      // W x S passes 2^31: the products need 64 bits.
      {"large file", 0, {2000000000, 100000000, 47483647}, {75, 4, 1}},
  };
  for (const dots_case& c : cases) {
    SCOPED_TRACE(c.name);
    int* dots = ComputeDotsTable(static_cast<int>(c.sizes.size()), c.sizes.data(), c.reverse);
    EXPECT_EQ(std::vector<int>(dots, dots + c.sizes.size()), c.dots);
    std::free(dots);
  }
}

}  // namespace
