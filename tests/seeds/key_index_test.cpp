// The key index: window keys, both layouts, excluded codes, trimming and rebuilds in one record.
#include "seeds/key_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "seeds/seed_patterns.h"
#include "seeds_fixture.h"

namespace {

using seeds_test::encode;
using seeds_test::kLowerMasked;
using seeds_test::kUnmasked;
using seeds_test::random_dna;

// The windows of code c, read through the lookup contract.
std::vector<int> lookup(const feature* f, int seed, list_view list, int c) {
  std::vector<int> v;
  int k, kend;
  f->keys.directory[seed].bounds(c, &k, &kend);
  if (k < 0) return v;
  for (int i = k; i != kend && list[i] >= 0; ++i) v.push_back(list[i]);
  return v;
}

int weight_of(const char* pattern) {
  int w = 0;
  for (const char* c = pattern; *c; ++c) w += *c == '#' ? 2 : *c == '@' ? 1 : 0;
  return w;
}

// Whether a key can come from a window whose non-joker letters are all x or y: decoded position
// by position, a '#' must read x or y and an '@' the purine/pyrimidine bit of one of them.
bool key_from_letters(const char* pattern, int key, int x, int y) {
  int bit = weight_of(pattern);
  for (const char* c = pattern; *c; ++c) {
    if (*c == '#') {
      bit -= 2;
      int v = (key >> bit) & 3;
      if (v != x && v != y) return false;
    } else if (*c == '@') {
      bit -= 1;
      int v = (key >> bit) & 1;
      if (v != (x & 1) && v != (y & 1)) return false;
    }
  }
  return true;
}

bool excluded_code(const char* pattern, int key) {
  int w = weight_of(pattern);
  for (int x = 0; x < 4; ++x)
    for (int y = x; y < 4; ++y)
      if ((x == y ? w >= 12 : w >= 16) && key_from_letters(pattern, key, x, y)) return true;
  return false;
}

// Window ends by key, as the index should file them without trimming.
std::map<int, std::vector<int>> expected_groups(const char* pattern, const std::vector<std::uint8_t>& text) {
  seed_key_plan plan;
  make_key_plan(pattern, static_cast<int>(std::strlen(pattern)), &plan);
  std::map<int, std::vector<int>> groups;
  for (int b = 0; b + plan.span <= static_cast<int>(text.size()); ++b) {
    int key = direct_key(plan, kUnmasked.data(), text.data(), b);
    if (key >= 0 && !excluded_code(pattern, key)) groups[key].push_back(b + plan.span);
  }
  return groups;
}

void expect_index(const feature* f, int seed, list_view list, const char* pattern,
                  const std::map<int, std::vector<int>>& groups) {
  int n = 1 << weight_of(pattern);
  for (int c = 0; c < n; ++c) {
    auto it = groups.find(c);
    std::vector<int> want = it == groups.end() ? std::vector<int>{} : it->second;
    ASSERT_EQ(lookup(f, seed, list, c), want) << "code " << c;
  }
}

class KeyIndex : public testing::Test {
 protected:
  void SetUp() override {
    f = seeds_test::new_feature();
  }
  void TearDown() override {
    for (position_list& l : lists) free_list(&l);
    seeds_test::free_feature(f);
  }
  list_view build(const std::vector<std::uint8_t>& text, const char* pattern, int seed = 0, double trim = 0.001,
                  feature* into = nullptr) {
    lists.push_back(build_key_list(text.data(), static_cast<int>(text.size()), seed, pattern, kUnmasked.data(), trim, &(into ? into : f)->keys, &(into ? into : f)->counters));
    return lists.back().view();
  }
  feature* f = nullptr;
  std::vector<position_list> lists;
};

TEST(KeyPlan, PackedKeysEqualLetterByLetterKeys) {
  const seed_set seeds = default_seed_set();
  const char* patterns[] = {"###-#@-##@##", "###--#-#--#-###", "#@#", "@", "##", "#-#-#@@@-##",
                            "#######-------------------@----#"};
  std::string s = random_dna(3000, 7);
  for (int i = 0; i < 3000; i += 37) s[i] = 'N';
  for (int i = 5; i < 3000; i += 53) s[i] = "RYU"[i % 3];
  std::vector<std::uint8_t> text = encode(s);
  for (const char* p : patterns) {
    SCOPED_TRACE(p);
    for (int frame : {static_cast<int>(std::strlen(p)), 32}) {
      seed_key_plan plan;
      make_key_plan(p, frame, &plan);
      ASSERT_TRUE(plan.packed);
      key_history h(kUnmasked.data());
      for (int q = 0; q < frame - 1; ++q) push_letter(&h, text[q]);
      for (int b = 0; b + frame <= static_cast<int>(text.size()); ++b) {
        push_letter(&h, text[b + frame - 1]);
        ASSERT_EQ(packed_key(plan, h), direct_key(plan, kUnmasked.data(), text.data(), b)) << "window " << b;
      }
    }
  }
  // The seed set's own key rule agrees.
  for (int seed = 0; seed < 2; ++seed) {
    seed_key_plan plan;
    make_key_plan(seeds.pattern[seed], seeds.span[seed], &plan);
    for (int b = 0; b + plan.span <= static_cast<int>(text.size()); ++b)
      ASSERT_EQ(direct_key(plan, kUnmasked.data(), text.data(), b), motif_key(seeds, seed, kUnmasked.data(), text.data(), b));
  }
}

TEST_F(KeyIndex, TextShorterThanTheSpanGivesAnEmptyIndex) {
  const list_view list = build(encode("ACGTACGTACG"), "###-#@-##@##");
  EXPECT_EQ(f->keys.keycode_first_list_count[0], 0);
  expect_index(f, 0, list, "###-#@-##@##", {});
  const list_view empty = build(encode(""), "####", 1);
  EXPECT_EQ(f->keys.keycode_first_list_count[1], 0);
  expect_index(f, 1, empty, "####", {});
}

TEST_F(KeyIndex, RepeatedWindowsShareOneGroupInRecordOrder) {
  // ACGT = 0,1,2,3 -> 27; the 13 windows come in four codes met in the order ACGT CGTA GTAC TACG.
  const list_view list = build(encode("ACGTACGTACGTACGT"), "####");
  ASSERT_EQ(f->keys.keycode_first_list_count[0], 4);
  EXPECT_EQ(std::vector<int>(f->keys.keycode_first_list_pos[0], f->keys.keycode_first_list_pos[0] + 4),
            (std::vector<int>{27, 0b01101100, 0b10110001, 0b11000110}));
  EXPECT_EQ(std::vector<int>(list.ints, list.ints + 17),
            (std::vector<int>{4, 8, 12, 16, -1, 5, 9, 13, -1, 6, 10, 14, -1, 7, 11, 15, -1}));
  EXPECT_EQ(f->keys.keycode_first[0][27], 0);
  EXPECT_EQ(lookup(f, 0, list, 27), (std::vector<int>{4, 8, 12, 16}));
  EXPECT_EQ(lookup(f, 0, list, 0), std::vector<int>{});
}

TEST_F(KeyIndex, MaskedLettersAndLowComplexityWindowsAreNotFiled) {
  struct Case {
    const char* name;
    const char* pattern;
    std::string text;
    bool lowercase_masked;
    std::vector<int> filed;  // every window end filed, in text order
  };
  const std::vector<Case> cases = {
      // The N sits on the joker of the window GNT: no key either.
      {"N on a joker", "#-#", "ACGNTGA", false, {3, 7}},
      {"R and Y read as A and C", "#@#", "RYAC", false, {3, 4}},
      {"lowercase kept without -l", "##", "AcG", false, {2, 3}},
      {"lowercase masked with -l", "##", "AcGT", true, {4}},
      // 12 bits: the homopolymers go, two-letter windows stay.
      {"homopolymer at 12 bits", "######", "AAAAAAACACACA", false, {8, 9, 10, 11, 12, 13}},
      // The @ reads T as C: CCCCCCT has the all-C code; TCCCCCC does not.
      {"homopolymer at 13 bits, transition", "######@", "TCCCCCCT", false, {7}},
      // 16 bits and more: two-letter windows go too, also through the '@' reading.
      {"A run, default seed", "###--#-#--#-###", std::string(20, 'A'), false, {}},
      {"AC alternation, default seed", "###--#-#--#-###", "ACACACACACACACACACAC", false, {}},
      {"two letters on '#', a third on '@'", "###-#@-##@##", "ACACAGACACAC", false, {}},
      {"three letters", "###-#@-##@##", "ACGCACACACAC", false, {12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint8_t* masked = c.lowercase_masked ? kLowerMasked.data() : kUnmasked.data();
    feature* g = seeds_test::new_feature();
    std::vector<std::uint8_t> text = encode(c.text);
    position_list built = build_key_list(text.data(), static_cast<int>(text.size()), 0, c.pattern, masked, 0.001, &g->keys, &g->counters);
    const list_view list = built.view();
    std::vector<int> filed;
    for (int i = 0; i < g->keys.keycode_first_list_count[0]; ++i)
      for (int p : lookup(g, 0, list, g->keys.keycode_first_list_pos[0][i])) filed.push_back(p);
    std::sort(filed.begin(), filed.end());
    EXPECT_EQ(filed, c.filed);
    free_list(&built);
    seeds_test::free_feature(g);
  }
}

TEST_F(KeyIndex, TrimmingRemovesCodesAboveTheThresholdClass) {
  // ACGT is met twice, the six other codes once.
  std::vector<std::uint8_t> text = encode("ACGTACGTGGA");
  struct Case {
    double trim;
    int removed;
  };
  // -t 0: x = N, no class reaches it. Default: x < N, still above the 7 codes met.
  // -t 100 > sqrt(256): x < 0, class 0 suffices, codes met twice or more go.
  for (Case c : {Case{0.0, 0}, Case{0.001, 0}, Case{100.0, 1}}) {
    SCOPED_TRACE(c.trim);
    feature* g = seeds_test::new_feature();
    position_list built = build_key_list(text.data(), static_cast<int>(text.size()), 0, "####", kUnmasked.data(), c.trim, &g->keys, &g->counters);
    const list_view list = built.view();
    EXPECT_EQ(g->counters.keys_removed, c.removed);
    EXPECT_EQ(lookup(g, 0, list, 27), c.removed ? std::vector<int>() : (std::vector<int>{4, 8}));
    EXPECT_EQ(lookup(g, 0, list, 0b01101100), std::vector<int>{5});  // CGTA
    free_list(&built);
    seeds_test::free_feature(g);
  }
}

TEST_F(KeyIndex, FullRecordListGivesTheCodeOrderedLayout) {
  // Far more than 16384 distinct codes; the three codes of a long ACG repeat fill their blocks
  // past what 16-bit offsets can tell.
  std::string acg;
  for (int i = 0; i < 70000; ++i) acg += "ACG";
  const std::vector<std::uint8_t> text =
      encode(random_dna(30000, 11) + acg + std::string(30, 'A') + "ACACACACACACACACACAC");
  struct Case {
    const char* pattern;
    bool blocks;  // starts in blocks rather than an int per code
  };
  for (Case c : {Case{"###--#-#--#-###", false}, Case{"###########", true}}) {
    SCOPED_TRACE(c.pattern);
    const int n = 1 << weight_of(c.pattern);
    ASSERT_EQ(n >= kKeyBlocksFrom, c.blocks);
    feature* g = seeds_test::new_feature();
    const list_view list = build(text, c.pattern, 0, 0.001, g);
    ASSERT_EQ(g->keys.keycode_first_list_count[0], kKeyFirstListMax);
    const auto groups = expected_groups(c.pattern, text);
    expect_index(g, 0, list, c.pattern, groups);
    int filed = 0;
    for (auto& grp : groups) filed += static_cast<int>(grp.second.size());
    EXPECT_EQ(list[filed], -1);
    // Groups follow code order with no separators.
    const key_directory& dir = g->keys.directory[0];
    auto start = [&](int code) { return dir.first ? dir.first[code] : static_cast<int>(dir.start(code)); };
    EXPECT_EQ(dir.first == nullptr, c.blocks);
    if (c.blocks) {
      EXPECT_NE(dir.wide, nullptr);
    }
    EXPECT_EQ(start(n), c.blocks ? filed : filed + 1);
    for (int code = 0; code < n; ++code) ASSERT_LE(start(code), start(code + 1));
    seeds_test::free_feature(g);
  }
}

TEST_F(KeyIndex, LargeTrimOnTheFullLayoutRemovesEveryRepeatedCode) {
  std::vector<std::uint8_t> text = encode(random_dna(60000, 5));
  const char* pattern = "###-#@-##@##";
  const list_view list = build(text, pattern, 0, 1000.0);
  auto groups = expected_groups(pattern, text);
  int repeated = 0;
  for (auto& g : groups) {
    if (g.second.size() >= 2) {
      ++repeated;
      g.second.clear();
    }
  }
  ASSERT_GT(repeated, 0);
  EXPECT_EQ(f->counters.keys_removed, repeated);
  expect_index(f, 0, list, pattern, groups);
}

TEST_F(KeyIndex, RebuildInTheSameRecordEqualsAFreshBuild) {
  const char* pattern = "###-#@-##@##";
  const int n = 1 << 18;
  std::vector<std::vector<std::uint8_t>> texts = {
      encode(random_dna(30000, 1)),                     // full record list
      encode(random_dna(200, 2) + std::string(40, 'A')),  // short list, after a full one
      encode(random_dna(2000, 3)),                      // 256 codes or more: sorted clearing
      encode(random_dna(100, 4)),                       // short list after a short list
      encode(std::string(50, 'A') + random_dna(30000, 5)),  // full again
      encode(random_dna(500, 6)),
  };
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    const list_view again = build(texts[i], pattern);
    feature* fresh = seeds_test::new_feature();
    const list_view once = build(texts[i], pattern, 0, 0.001, fresh);
    ASSERT_EQ(f->keys.keycode_first_list_count[0], fresh->keys.keycode_first_list_count[0]);
    // The counts are left at zero (or given back) for the next build.
    if (const int* count = f->keys.keycode_count) {
      EXPECT_EQ(std::count(count, count + n, 0), n);
    }
    expect_index(f, 0, again, pattern, expected_groups(pattern, texts[i]));
    expect_index(fresh, 0, once, pattern, expected_groups(pattern, texts[i]));
    seeds_test::free_feature(fresh);
  }
}

}  // namespace

namespace {

// Heavier seeds keep packed lists: the width follows the text length, with the last window
// end (the length itself) still told from the end mark.
TEST_F(KeyIndex, PackedListsAroundAPowerOfTwo) {
  const char* pattern = "###########";
  struct Case {
    int length;
    int bits;
  };
  for (Case c : {Case{32766, 15}, Case{32767, 16}, Case{32768, 16}}) {
    SCOPED_TRACE(c.length);
    const std::vector<std::uint8_t> text = encode(random_dna(c.length, 40 + c.length % 7));
    feature* g = seeds_test::new_feature();
    const list_view list = build(text, pattern, 0, 0.001, g);
    ASSERT_EQ(list.ints, nullptr);
    EXPECT_EQ(list.packed.bits, c.bits);
    const auto groups = expected_groups(pattern, text);
    expect_index(g, 0, list, pattern, groups);
    // The last window ends at the length, the largest entry of the list.
    seed_key_plan plan;
    make_key_plan(pattern, static_cast<int>(std::strlen(pattern)), &plan);
    const int last = direct_key(plan, kUnmasked.data(), text.data(), c.length - plan.span);
    ASSERT_GE(last, 0);
    EXPECT_EQ(lookup(g, 0, list, last).back(), c.length);
    seeds_test::free_feature(g);
  }
}

// A dense text: most 60-code blocks would need 32-bit starts, so 16-bit offsets are taken.
TEST_F(KeyIndex, DenseTextTakesSixteenBitOffsets) {
  const char* pattern = "###########";
  constexpr int kPeriod = 25000, kCopies = 300;
  const std::string piece = random_dna(kPeriod, 41);
  std::string s;
  s.reserve(static_cast<std::size_t>(kPeriod) * kCopies);
  for (int i = 0; i < kCopies; ++i) s += piece;
  const std::vector<std::uint8_t> text = encode(s);
  const list_view list = build(text, pattern, 0, 0.0);
  const key_directory& dir = f->keys.directory[0];
  ASSERT_EQ(dir.first, nullptr);
  EXPECT_EQ(dir.shift, 1u);
  // The text repeats with its period: window b has the key of window b mod kPeriod.
  seed_key_plan plan;
  make_key_plan(pattern, static_cast<int>(std::strlen(pattern)), &plan);
  std::map<int, std::vector<int>> groups;
  for (int b = 0; b + plan.span <= static_cast<int>(text.size()); ++b) {
    const int key = direct_key(plan, kUnmasked.data(), text.data(), b % kPeriod);
    if (key >= 0 && !excluded_code(pattern, key)) groups[key].push_back(b + plan.span);
  }
  for (const auto& g : groups) ASSERT_EQ(lookup(f, 0, list, g.first), g.second) << "code " << g.first;
  int empty = 0;
  for (int c = 0; c < (1 << 22); c += 97) {
    if (groups.count(c)) continue;
    ASSERT_EQ(lookup(f, 0, list, c), std::vector<int>{}) << "code " << c;
    ++empty;
  }
  EXPECT_GT(empty, 0);
}

// A heavier seed on a text of few codes keeps an int list in record order, like a lighter one.
TEST_F(KeyIndex, HeavySeedOnFewCodesKeepsTheRecordOrder) {
  const char* pattern = "###########";
  const std::vector<std::uint8_t> text = encode(random_dna(3000, 42) + std::string(40, 'A'));
  const list_view list = build(text, pattern);
  ASSERT_NE(list.ints, nullptr);
  EXPECT_NE(f->keys.directory[0].first, nullptr);
  EXPECT_LT(f->keys.keycode_first_list_count[0], kKeyFirstListMax);
  expect_index(f, 0, list, pattern, expected_groups(pattern, text));
  // Built again in the same record over a full text: packed, and still right.
  const std::vector<std::uint8_t> full = encode(random_dna(30000, 43));
  const list_view packed = build(full, pattern);
  ASSERT_EQ(packed.ints, nullptr);
  expect_index(f, 0, packed, pattern, expected_groups(pattern, full));
}

}  // namespace
