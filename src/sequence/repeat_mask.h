// Masking of repeats before seeding (-R): every letter covered by a 12-letter word that occurs
// far more often than in random texts of the same size, on either strand, over all the texts
// given, is turned into its lower case code; the lower case mask then keeps seeds off it. This
// catches tandem repeats of any period, low-complexity stretches and high-copy interspersed
// repeats alike, which make the hits of a comparison grow with the square of their copies.
#pragma once

#include <cstdint>

constexpr int kRepeatWord = 12;      // letters of a counted word
constexpr int kRepeatCountMin = 20;  // a word met more often than this may be masked

// The count above which a word is masked, for `words` counted words: at least kRepeatCountMin,
// and far above what random texts give.
std::uint32_t repeat_threshold(long long words);

// Masks texts[0..count-1] (sizes[i] codes each) in place; returns the letters newly masked.
long long mask_repeats(std::uint8_t* const* texts, const int* sizes, int count);
