#include "sequence/repeat_mask.h"

#include <algorithm>
#include <cstdlib>

#include "core/messages.h"
#include "sequence/alphabet.h"

namespace {

constexpr std::uint32_t kWordCodes = std::uint32_t{1} << (2 * kRepeatWord);
constexpr std::uint32_t kWordMask = kWordCodes - 1;

// 2-bit base of a letter that takes part in words (A, C, G, T, U either case), or -1.
int word_base(std::uint8_t code) {
  const int upper = code & 15;
  if (upper < 4) return upper;
  return upper == 7 ? 3 : -1;
}

// Walks the words of a text: f(start, canonical code) for every position whose word has only
// bases; a word and its reverse complement share the smaller code.
template <class F>
void for_each_word(const std::uint8_t* text, int size, F f) {
  std::uint32_t fwd = 0, rev = 0;
  int run = 0;
  for (int i = 0; i < size; ++i) {
    const int b = word_base(text[i]);
    if (b < 0) {
      run = 0;
      continue;
    }
    fwd = ((fwd << 2) | static_cast<std::uint32_t>(b)) & kWordMask;
    rev = (rev >> 2) | (static_cast<std::uint32_t>(3 - b) << (2 * (kRepeatWord - 1)));
    if (++run >= kRepeatWord) f(i - kRepeatWord + 1, std::min(fwd, rev));
  }
}

}  // namespace

std::uint32_t repeat_threshold(long long words) {
  // Canonical words take about half the codes; 16 times the mean keeps random texts clear.
  const double mean = static_cast<double>(words) / (kWordCodes / 2);
  return static_cast<std::uint32_t>(std::max<double>(kRepeatCountMin, 16 * mean));
}

namespace {

// Marks the letters of every word that frequent(code) calls frequent; returns those newly masked.
template <class Frequent>
long long mask_frequent(std::uint8_t* const* texts, const int* sizes, int count, Frequent frequent) {
  long long masked = 0;
  for (int t = 0; t < count; ++t) {
    std::uint8_t* text = texts[t];
    int covered_to = 0;  // letters before it are masked already
    for_each_word(text, sizes[t], [&](int start, std::uint32_t w) {
      if (!frequent(w)) return;
      for (int i = std::max(start, covered_to); i < start + kRepeatWord; ++i) {
        if (text[i] < 16) {
          text[i] = static_cast<std::uint8_t>(text[i] + 16);
          ++masked;
        }
      }
      covered_to = start + kRepeatWord;
    });
  }
  return masked;
}

// Up to this many words are counted by sorting their codes: a table of every code is 32 MB to
// set up and free on each call, which short texts (a read, a fuzzed input) would barely touch.
constexpr long long kSortedWordsMax = 1 << 16;

}  // namespace

long long mask_repeats(std::uint8_t* const* texts, const int* sizes, int count) {
  long long most_words = 0;
  for (int t = 0; t < count; ++t) most_words += std::max(sizes[t] - kRepeatWord + 1, 0);
  if (most_words <= kSortedWordsMax) {
    auto* codes = static_cast<std::uint32_t*>(
        xmalloc(sizeof(std::uint32_t) * static_cast<std::size_t>(std::max<long long>(most_words, 1)),
                "repeat_counts", "mask_repeats"));
    std::size_t words = 0;
    for (int t = 0; t < count; ++t)
      for_each_word(texts[t], sizes[t], [&](int, std::uint32_t w) { codes[words++] = w; });
    const std::uint32_t limit = std::min<std::uint32_t>(repeat_threshold(static_cast<long long>(words)), 0xfffe);
    std::sort(codes, codes + words);
    // The codes met more often than the limit, kept in order at the front.
    std::size_t frequent = 0;
    for (std::size_t i = 0, j; i < words; i = j) {
      for (j = i + 1; j < words && codes[j] == codes[i]; ++j) {
      }
      if (j - i > limit) codes[frequent++] = codes[i];
    }
    long long masked = 0;
    if (frequent > 0)
      masked = mask_frequent(texts, sizes, count,
                             [&](std::uint32_t w) { return std::binary_search(codes, codes + frequent, w); });
    std::free(codes);
    return masked;
  }

  auto* counts = static_cast<std::uint16_t*>(
      xcalloc(kWordCodes, sizeof(std::uint16_t), "repeat_counts", "mask_repeats"));
  long long words = 0;
  for (int t = 0; t < count; ++t)
    for_each_word(texts[t], sizes[t], [&](int, std::uint32_t w) {
      ++words;
      if (counts[w] != 0xffff) ++counts[w];
    });
  const std::uint32_t limit = std::min<std::uint32_t>(repeat_threshold(words), 0xfffe);
  const long long masked = mask_frequent(texts, sizes, count, [&](std::uint32_t w) { return counts[w] > limit; });
  std::free(counts);
  return masked;
}
