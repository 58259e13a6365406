#include "sequence/repeat_mask.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sequence/alphabet.h"

namespace {

std::vector<std::uint8_t> codes(const std::string& letters) {
  std::vector<std::uint8_t> v;
  for (char c : letters) v.push_back(static_cast<std::uint8_t>(std::string(kAlphabet).find(c)));
  return v;
}

std::string random_letters(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += "ACGT"[rng() & 3];
  return s;
}

std::string diverged(const std::string& s, int percent, std::mt19937* rng) {
  std::string out = s;
  for (char& c : out)
    if (static_cast<int>((*rng)() % 100) < percent) c = "ACGT"[(*rng)() & 3];
  return out;
}

long long lower_in(const std::vector<std::uint8_t>& t, std::size_t from, std::size_t to) {
  long long n = 0;
  for (std::size_t i = from; i < to; ++i) n += t[i] >= 16;
  return n;
}

long long mask(std::vector<std::vector<std::uint8_t>>* texts) {
  std::vector<std::uint8_t*> p;
  std::vector<int> sizes;
  for (auto& t : *texts) {
    p.push_back(t.data());
    sizes.push_back(static_cast<int>(t.size()));
  }
  return mask_repeats(p.data(), sizes.data(), static_cast<int>(texts->size()));
}

// Random text is left alone; a tandem repeat (any period, exact or diverged) and the copies of
// an interspersed repeat are masked, with the random text around them left alone.
TEST(RepeatMask, MasksRepeatsAndOnlyThem) {
  std::mt19937 rng(3);
  std::vector<std::vector<std::uint8_t>> plain = {codes(random_letters(300000, 1))};
  EXPECT_EQ(mask(&plain), 0);

  const std::string left = random_letters(20000, 2), right = random_letters(20000, 4);
  const std::string unit7 = random_letters(7, 5), unit50 = random_letters(50, 6);
  std::string exact, loose;
  while (exact.size() < 3000) exact += unit7;
  while (loose.size() < 5000) loose += diverged(unit50, 2, &rng);
  for (const std::string& repeat : {exact, loose}) {
    SCOPED_TRACE(repeat.substr(0, 20));
    std::vector<std::vector<std::uint8_t>> t = {codes(left + repeat + right)};
    const long long masked = mask(&t);
    EXPECT_GE(lower_in(t[0], left.size(), left.size() + repeat.size()), repeat.size() * 95 / 100);
    EXPECT_LE(masked - lower_in(t[0], left.size(), left.size() + repeat.size()), 2 * kRepeatWord);
  }

  // 60 copies of a 300-letter repeat, 5% diverged, between random spacers.
  const std::string family = random_letters(300, 7);
  std::string text;
  std::vector<std::size_t> starts;
  for (int i = 0; i < 60; ++i) {
    text += random_letters(500, 100 + i);
    starts.push_back(text.size());
    text += diverged(family, 5, &rng);
  }
  std::vector<std::vector<std::uint8_t>> t = {codes(text)};
  const long long masked = mask(&t);
  long long in_copies = 0;
  for (std::size_t s : starts) in_copies += lower_in(t[0], s, s + 300);
  EXPECT_GE(in_copies, 60 * 300 * 8 / 10);  // a word with a substitution may stay rare
  EXPECT_LE(masked - in_copies, 60 * 2 * kRepeatWord);
}

// Words are counted over every text given and on both strands; lower case letters stay as they
// are and letters other than bases end a word.
TEST(RepeatMask, CountsAcrossTextsAndStrands) {
  const std::string word = random_letters(kRepeatWord, 8);
  std::string revcomp;
  for (auto it = word.rbegin(); it != word.rend(); ++it)
    revcomp += "TGCA"[std::string("ACGT").find(*it)];
  auto copies = [&](const std::string& w, int n, unsigned seed) {
    std::string s;
    for (int i = 0; i < n; ++i) s += random_letters(40, seed + i) + w;
    return s + random_letters(40, seed + 999);
  };
  // 15 copies in each text: 30 in all, above the threshold; each text alone is below it.
  std::vector<std::vector<std::uint8_t>> one = {codes(copies(word, 15, 10))};
  EXPECT_EQ(mask(&one), 0);
  std::vector<std::vector<std::uint8_t>> two = {codes(copies(word, 15, 10)),
                                                codes(copies(revcomp, 15, 50))};
  EXPECT_EQ(mask(&two), 2 * 15 * kRepeatWord);

  // An N in the middle of each copy leaves no whole word; lower case copies stay lower case.
  const std::string broken = word.substr(0, 6) + "N" + word.substr(7);
  std::vector<std::vector<std::uint8_t>> n_text = {codes(copies(broken, 40, 90))};
  EXPECT_EQ(mask(&n_text), 0);
  std::string lower;
  for (char c : word) lower += static_cast<char>(c + 32);
  std::vector<std::vector<std::uint8_t>> lower_text = {codes(copies(lower, 40, 130))};
  const std::vector<std::uint8_t> before = lower_text[0];
  EXPECT_EQ(mask(&lower_text), 0);
  EXPECT_EQ(lower_text[0], before);
}

// Short texts count their words by sorting, long ones in a table of every code: a text with
// repeats masks the same letters either way (random letters after it add no frequent word, and
// the threshold stays at its minimum).
TEST(RepeatMask, ShortAndLongTextsMaskAlike) {
  std::mt19937 rng(11);
  const std::string unit = random_letters(9, 12), family = random_letters(120, 13);
  std::string text;
  for (int i = 0; i < 40; ++i) {
    text += random_letters(1200, 200 + i);
    text += i % 4 == 0 ? std::string(unit + unit + unit + unit) : diverged(family, 3, &rng);
  }
  ASSERT_LT(text.size(), 65536u);
  std::vector<std::vector<std::uint8_t>> short_text = {codes(text)};
  std::vector<std::vector<std::uint8_t>> long_text = {codes(text + random_letters(30000, 14))};
  const long long masked = mask(&short_text);
  EXPECT_GT(masked, 30 * 100);
  EXPECT_EQ(mask(&long_text) - lower_in(long_text[0], text.size(), long_text[0].size()), masked);
  long_text[0].resize(text.size());
  EXPECT_EQ(long_text[0], short_text[0]);
}

TEST(RepeatMask, ThresholdGrowsWithTheTexts) {
  EXPECT_EQ(repeat_threshold(0), static_cast<std::uint32_t>(kRepeatCountMin));
  EXPECT_EQ(repeat_threshold(10000000), static_cast<std::uint32_t>(kRepeatCountMin));
  EXPECT_GT(repeat_threshold(3000000000LL), 1000u);
}

}  // namespace
