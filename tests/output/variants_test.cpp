// Variants from alignment rows: indels left-aligned as VCF normalisers align them, across the
// mismatches before them (which move or join the indel, keeping the same two sequences), runs
// of one text merging on the way, and the query positions on both strands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/variants.h"

namespace {

// "pos ref alt qpos" per variant, 0-based.
std::vector<std::string> described(const std::string& t, const std::string& q, long q_first = 0,
                                   long q_step = 1) {
  std::vector<std::string> out;
  for (const variant& v : row_variants(t, q, 0, q_first, q_step))
    out.push_back(std::to_string(v.pos) + " " + v.ref + " " + v.alt + " " + std::to_string(v.query_pos));
  return out;
}

struct rows_case {
  const char* name;
  std::string t, q;
  std::vector<std::string> want;
};

TEST(RowVariants, IndelsShiftLeftAsFarAsTheReferenceAllows) {
  const std::vector<rows_case> cases = {
      {"deletion in a repeat", "CAGAGAT", "CAGA--T", {"0 CAG C 0"}},
      {"insertion in a repeat", "CAGAG--T", "CAGAGAGT", {"0 C CAG 0"}},
      // The deletion reaches the SNP's base: both records sit on it, neither can move.
      {"deletion up to a SNP", "CAGGT", "CTG-T", {"1 A T 1", "1 AG A 1"}},
      // Passing the mismatch moves it behind the deletion (the same query either way).
      {"deletion across a SNP", "CAGAGT", "CTG--T", {"0 CAG C 0", "3 A T 1"}},
      // Passing the mismatch makes it a match and its query base the first inserted one.
      {"insertion absorbs a SNP", "GCA--T", "GCTGAT", {"1 C CTG 1"}},
      {"deletions of one repeat merge", "GAAAAAC", "GA-AA-C", {"0 GAA G 0"}},
      {"insertions of one repeat merge", "GA-AA-C", "GAAAAAC", {"0 G GAA 0"}},
      {"no shift past the first pair", "AAC", "A-C", {"0 AA A 0"}},
      // The deletion stops at the insertion; both are anchored on the C, paired with query 1.
      {"deletion after an insertion", "GC-AAC", "GCTA-C", {"1 C CT 1", "1 CA C 1"}},
      {"nothing to shift", "GACTGA", "GTC-GA", {"1 A T 1", "2 CT C 2"}},
  };
  for (const rows_case& c : cases) EXPECT_EQ(described(c.t, c.q), c.want) << c.name;
}

TEST(RowVariants, QueryPositionsOnTheReverseStrand) {
  // The query runs backwards from position 20: the anchor of the shifted deletion is paired
  // with query base 20, the SNP that moved behind it with 19.
  EXPECT_EQ(described("CAGAGT", "CTG--T", 20, -1), (std::vector<std::string>{"0 CAG C 20", "3 A T 19"}));
}

}  // namespace
