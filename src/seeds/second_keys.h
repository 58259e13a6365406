// The windows of the second text filed by key, built once per run: for each seed pattern, the
// start of every window that lies within one chunk and has a key, grouped by key and in text
// order within a key. With it, the hits of a small first-text chunk are found from its own keys
// instead of by walking every position of the second text (see hit_replay.h).
//
// Keys are those of the scan (a masked letter anywhere in a window, joker positions included,
// leaves it without a key). Starts are positions in the whole second text.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "seeds/seed_set.h"

class second_index {
 public:
  // The windows of text[0 .. length - 1], cut into chunks of chunksize[c] letters from
  // chunkstart[c], for patterns[0 .. seed_count - 1] under the masked codes given.
  // An allocation failure ends the run with the allocation message.
  second_index(const std::uint8_t* text, int length, int nbchunks, const int* chunksize, const int* chunkstart,
               int seed_count, const char* const* patterns, const std::uint8_t* masked_codes);
  ~second_index();
  second_index(const second_index&) = delete;
  second_index& operator=(const second_index&) = delete;

  struct range {
    const std::uint32_t* begin;
    const std::uint32_t* end;
  };
  // Starts of the windows of pattern seed with key code, increasing.
  range windows(int seed, int code) const;
  // Asks for the directory entry that windows(seed, code) reads first.
  void prefetch(int seed, int code) const {
    __builtin_prefetch(seeds_[seed].dir + (static_cast<std::uint32_t>(code) >> seeds_[seed].shift));
  }

  int seed_count() const { return seed_count_; }
  // Windows filed for pattern seed.
  long long window_count(int seed) const { return seeds_[seed].count; }

 private:
  struct per_seed {
    int shift = 0;                    // key bits below the directory
    std::uint32_t* dir = nullptr;     // first entry of each directory bucket, then the end
    std::uint32_t* starts = nullptr;  // by key, then by start
    std::uint32_t* keys = nullptr;    // key of each entry (only when shift > 0)
    long long count = 0;              // entries
  };
  int seed_count_;
  per_seed seeds_[kMaxSeeds];
};

// The indexes of a second text, each built by the first scan that asks for it and shared by
// every later one with the same arguments, from any thread (the texts must not change while
// the cache holds their index). Its owner clears it, or lets it go, before the texts go: a
// later text may have the same address.
class second_index_cache {
 public:
  const second_index* get(const std::uint8_t* text, int length, int nbchunks, const int* chunksize,
                          const int* chunkstart, int seed_count, const char* const* patterns,
                          const std::uint8_t* masked_codes);
  // Frees every index.
  void clear();

 private:
  struct entry {
    const std::uint8_t* text;
    int length, nbchunks;
    const int* chunksize;
    const int* chunkstart;
    std::vector<const char*> patterns;
    const std::uint8_t* masked_codes;
    std::unique_ptr<second_index> index;
  };
  std::mutex lock_;
  std::vector<entry> built_;
};
