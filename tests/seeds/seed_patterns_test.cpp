// The seed set: normalisation with its warnings, measurement, ordering, refusals, key codes.
#include "seeds/seed_patterns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sequence/alphabet.h"

namespace {

constexpr auto kUnmasked = masked_codes(false);
constexpr auto kLowerMasked = masked_codes(true);

const std::string kInvalid =
    "* Warning : \"some Invalid chars in the seed : Silently replaced by \\'-\\'\" \n";
const std::string kEnds =
    "* Warning : \"chars Other than Full Matches ('#'/'1') at first/or/last position of the "
    "Seeds are Strongly Discouraged!!\" \n";

// Sets the seed list and returns what it wrote on stderr.
std::string set_quietly(seed_set* set, const std::string& arg, motif_status expected = kMotifsOk) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(set_motifs(set, arg.c_str()), expected) << arg;
  return testing::internal::GetCapturedStderr();
}

std::vector<std::uint8_t> codes(const char* letters) {
  std::vector<std::uint8_t> v;
  for (const char* c = letters; *c; ++c)
    v.push_back(static_cast<std::uint8_t>(std::strchr(kAlphabet, *c) - kAlphabet));
  return v;
}

std::string joined(int n) {
  std::string s = "#";
  for (int i = 1; i < n; ++i) s += ",#";
  return s;
}

class SeedPatterns : public testing::Test {
 protected:
  std::string set_quietly(const std::string& arg, motif_status expected = kMotifsOk) {
    return ::set_quietly(&seeds, arg, expected);
  }
  seed_set seeds = default_seed_set();
};

TEST_F(SeedPatterns, DefaultSet) {
  ASSERT_EQ(seeds.count, 2);
  EXPECT_STREQ(seeds.pattern[0], "###-#@-##@##");
  EXPECT_STREQ(seeds.pattern[1], "###--#-#--#-###");
  EXPECT_EQ(seeds.bitweight[0], 18);
  EXPECT_EQ(seeds.bitweight[1], 18);
  EXPECT_EQ(seeds.span[0], 12);
  EXPECT_EQ(seeds.span[1], 15);
  EXPECT_EQ(seeds.span_min, 12);
  EXPECT_EQ(seeds.span_max, 15);
}

// A set is a value: a copy owns its patterns, whatever happens to the original after.
TEST_F(SeedPatterns, CopiesAndMovesOwnTheirPatterns) {
  set_quietly("#@#,####");
  seed_set copy = seeds;
  seed_set assigned;
  assigned = copy;
  const seed_set& alias = assigned;
  assigned = alias;  // self-assignment keeps the patterns
  set_quietly("##");
  for (const seed_set* s : {&copy, &assigned}) {
    ASSERT_EQ(s->count, 2);
    EXPECT_STREQ(s->pattern[0], "#@#");
    EXPECT_STREQ(s->pattern[1], "####");
    EXPECT_EQ(s->span_max, 4);
    EXPECT_NE(s->pattern[0], seeds.pattern[0]);
  }
  seed_set moved = std::move(copy);
  EXPECT_EQ(copy.count, 0);
  ASSERT_EQ(moved.count, 2);
  EXPECT_STREQ(moved.pattern[1], "####");
  moved = default_seed_set();
  EXPECT_STREQ(moved.pattern[0], "###-#@-##@##");
}

TEST_F(SeedPatterns, NormalisationAndWarnings) {
  struct {
    const char* arg;
    const char* pattern;
    int bitweight;
    std::string err;
  } cases[] = {
      {"1TX0_#", "#@@--#", 6, ""},
      {"#1@TXx-_*0#", "##@@@@----#", 10, ""},     // every symbol
      {"#a#", "#-#", 4, kInvalid},               // one warning per invalid char
      {"#a?.#", "#---#", 4, kInvalid + kInvalid + kInvalid},
      {"@##", "@##", 5, kEnds},                  // once per end
      {"@#@", "@#@", 4, kEnds + kEnds},
      {"##x", "##@", 5, kEnds},
      {"-#", "-#", 2, kEnds},
      {"T", "@", 1, kEnds},                       // first and last: one position, one warning
      {"#b", "#-", 2, kInvalid + kEnds},          // the rewritten char is what is judged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    EXPECT_EQ(set_quietly(c.arg), c.err);
    ASSERT_EQ(seeds.count, 1);
    EXPECT_STREQ(seeds.pattern[0], c.pattern);
    EXPECT_EQ(seeds.bitweight[0], c.bitweight);
    EXPECT_EQ(seeds.span[0], static_cast<int>(std::strlen(c.pattern)));
    EXPECT_EQ(seeds.span_min, seeds.span[0]);
    EXPECT_EQ(seeds.span_max, seeds.span[0]);
  }
}

TEST_F(SeedPatterns, OrderedBySpan) {
  set_quietly("###-#,##");
  ASSERT_EQ(seeds.count, 2);
  EXPECT_STREQ(seeds.pattern[0], "##");
  EXPECT_STREQ(seeds.pattern[1], "###-#");
  EXPECT_EQ(seeds.bitweight[0], 4);
  EXPECT_EQ(seeds.bitweight[1], 8);
  EXPECT_EQ(seeds.span_min, 2);
  EXPECT_EQ(seeds.span_max, 5);

  // The exchange order is part of the result: equal spans need not keep their input order.
  set_quietly("#@#,###,##");
  EXPECT_STREQ(seeds.pattern[0], "##");
  EXPECT_STREQ(seeds.pattern[1], "###");
  EXPECT_STREQ(seeds.pattern[2], "#@#");
  set_quietly("#@#,###,##,#####,#");
  const char* expected[] = {"#", "##", "#@#", "###", "#####"};
  ASSERT_EQ(seeds.count, 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_STREQ(seeds.pattern[i], expected[i]) << i;
    EXPECT_EQ(seeds.span[i], static_cast<int>(std::strlen(expected[i])));
  }
  EXPECT_EQ(seeds.bitweight[2], 5);
  EXPECT_EQ(seeds.span_min, 1);
  EXPECT_EQ(seeds.span_max, 5);
}

TEST_F(SeedPatterns, SecondListReplacesTheFirst) {
  set_quietly("####,#-#,##@##");
  set_quietly("#@#");
  ASSERT_EQ(seeds.count, 1);
  EXPECT_STREQ(seeds.pattern[0], "#@#");
  EXPECT_EQ(seeds.span_min, 3);
  EXPECT_EQ(seeds.span_max, 3);
}

TEST_F(SeedPatterns, Refusals) {
  set_quietly(joined(32));
  EXPECT_EQ(seeds.count, 32);
  set_quietly(joined(33), kMotifsTooMany);
  set_quietly(joined(32) + ",", kMotifsTooMany);
  EXPECT_EQ(seeds.count, 32);  // a refused list leaves the set as it was
  struct {
    const char* arg;
    motif_status status;
  } cases[] = {
      {"--_-*0", kMotifsNoSymbol},
      {"", kMotifsNoSymbol},
      {"##,,##", kMotifsEmpty},
      {"##,", kMotifsEmpty},
      {",##", kMotifsEmpty},
      {"##,--", kMotifsNoMatch},
      {"##,abc", kMotifsNoMatch},
      {"###############", kMotifsOk},         // 30 bits
      {"#######@########", kMotifsTooHeavy},  // 31 bits
      {"##,1111111111111111", kMotifsTooHeavy},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    EXPECT_EQ(set_quietly(c.arg, c.status), "");  // refused before any warning
  }
}

TEST_F(SeedPatterns, FamiliesInstallCleanAtOneWeight) {
  ASSERT_GT(kSeedFamilyCount, 1);
  for (int f = 0; f < kSeedFamilyCount; ++f) {
    const seed_family& fam = kSeedFamilies[f];
    SCOPED_TRACE(fam.name);
    if (f > 0) {
      EXPECT_GT(fam.bitweight, kSeedFamilies[f - 1].bitweight);  // auto walks this order
    }
    EXPECT_EQ(find_seed_family(fam.name), &fam);
    testing::internal::CaptureStderr();
    seeds = family_seed_set(&fam);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // no normalisation warning
    EXPECT_EQ(seeds.family, &fam);
    ASSERT_GE(seeds.count, 2);
    for (int i = 0; i < seeds.count; ++i) {
      EXPECT_EQ(seeds.bitweight[i], fam.bitweight) << seeds.pattern[i];
      if (i > 0) {
        EXPECT_LE(seeds.span[i - 1], seeds.span[i]);
      }
    }
  }
  // A pattern list or the defaults drop the family.
  set_quietly("##");
  EXPECT_EQ(seeds.family, nullptr);
  seeds = family_seed_set(&kSeedFamilies[0]);
  seeds = default_seed_set();
  EXPECT_EQ(seeds.family, nullptr);
  EXPECT_EQ(seeds.count, 2);
}

TEST_F(SeedPatterns, FamilyNames) {
  EXPECT_EQ(find_seed_family("genome"), find_seed_family(kGenomeFamily));
  EXPECT_NE(find_seed_family("genome"), nullptr);
  for (const char* unknown : {"auto", "", "W22", "w22 ", "w2", "w23", "genomes", "###"})
    EXPECT_EQ(find_seed_family(unknown), nullptr) << unknown;
}

TEST_F(SeedPatterns, AutoChoiceFollowsInputSizes) {
  // Four seeds each: w16 gives 2^-14 chance hits per pair of positions, so n * 2^-14 per
  // position for two inputs of n letters, within the budget of 8 up to n = 2^17.
  struct {
    double n1, n2;
    const char* family;
  } cases[] = {
      {10000, 10000, "w16"},
      {131072, 131072, "w16"},      // exactly at the budget
      {131073, 131073, "w18"},
      {524288, 524288, "w18"},
      {2e6, 2e6, "w20"},
      {4e6, 4e6, "w22"},
      {8388608, 8388608, "w22"},
      {8388609, 8388609, "w24"},
      {32e6, 32e6, "w24"},
      {1e9, 1e9, "w24"},            // past every budget: the heaviest
      {1e5, 1e8, "w18"},            // the mean length divides: 2 * 1e13 / (1e5 + 1e8) letters
      {1e8, 1e5, "w18"},
      {0, 1e9, "w16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.n1) + " x " + std::to_string(c.n2));
    const seed_family* f = choose_seed_family(c.n1, c.n2);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name, c.family);
  }
  const seed_family* w22 = find_seed_family("w22");
  ASSERT_NE(w22, nullptr);
  EXPECT_DOUBLE_EQ(chance_hits_per_position(w22, 8e6, 8e6), 8e6 * 4 * std::ldexp(1.0, -22));
  EXPECT_DOUBLE_EQ(chance_hits_per_position(w22, 0, 0), 0.0);
}

TEST_F(SeedPatterns, KeyCodes) {
  struct {
    const char* pattern;
    const char* text;
    int pos;
    int key;
  } cases[] = {
      {"#", "A", 0, 0}, {"#", "C", 0, 1}, {"#", "G", 0, 2}, {"#", "T", 0, 3},
      {"#", "R", 0, 0}, {"#", "Y", 0, 1}, {"#", "U", 0, 3}, {"#", "g", 0, 2},
      {"@", "A", 0, 0}, {"@", "G", 0, 0}, {"@", "R", 0, 0},
      {"@", "C", 0, 1}, {"@", "T", 0, 1}, {"@", "Y", 0, 1}, {"@", "U", 0, 1},
      {"##", "CA", 0, 4},          // first position in the high bits
      {"##", "AC", 0, 1},
      {"#@-#", "ACGT", 0, 7},      // 0, then 1 bit 1, joker skipped, then 3
      {"#@-#", "AGGG", 0, 2},
      {"#@-#", "GGATTT", 2, 7},    // window at an offset: A T T T
      {"#-#", "ARC", 0, 1},        // an R on a joker is ignored
      {"#@-#", "ACNT", 0, -1},     // masked letter on a joker position
      {"#@-#", "NCGT", 0, -1},
      {"#@-#", "ACGT" "K", 1, -1}, // K in the last position
      {"#@-#", "ANNACGT", 3, 7},   // masked letters outside the window do not matter
      {"###", "ACW", 0, -1},
      {"###", "ACs", 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.text);
    set_quietly(c.pattern);
    const auto text = codes(c.text);
    EXPECT_EQ(motif_key(seeds, 0, kUnmasked.data(), text.data(), c.pos), c.key);
  }
}

TEST_F(SeedPatterns, KeyCodesOfMaskedLowercaseAndOverflow) {
  set_quietly("###");
  const auto lower = codes("aCg");
  EXPECT_EQ(motif_key(seeds, 0, kUnmasked.data(), lower.data(), 0), 0 * 16 + 1 * 4 + 2);
  EXPECT_EQ(motif_key(seeds, 0, kLowerMasked.data(), lower.data(), 0), -1);  // as -l masks

  // A 32-bit pattern (refused on the command line) whose code overflows has no key.
  seed_set heavy;
  heavy.append("################", 16);
  check_motifs(&heavy);
  const auto t = codes("TTTTTTTTTTTTTTTT");
  const auto a = codes("AAAAAAAAAAAAAAAC");
  EXPECT_EQ(motif_key(heavy, 0, kUnmasked.data(), t.data(), 0), -1);
  EXPECT_EQ(motif_key(heavy, 0, kUnmasked.data(), a.data(), 0), 1);
}

}  // namespace
