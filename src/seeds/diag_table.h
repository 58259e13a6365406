// The scan's per-diagonal state: for each diagonal, the end of its last hit in the second text
// and, when there is one, the tuple that holds that end. Only diagonals whose last end lies
// within rho of the scan position matter, a few thousand at a time, so the state lives in a
// small direct-mapped table (diagonal modulo its size) that stays in the cache; the probes of
// neighbouring diagonals read neighbouring entries. A live entry displaced by another diagonal
// of the same index is kept exactly in a side map, looked at only for indices that have spilled.
//
// Words: (end + 1) * 2 + flag, 0 for no hit; the flag says the entry's tuple pointer is set.
// An entry is dead, and may be dropped, once its end is below now - rho, where now is the scan
// position of the hit being handled: no later hit reads such an end as anything but absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

struct tuple;

class diag_table {
 public:
  // 2^bits entries; rho as in the scan. used_max: indices listed for a cheap clear (0: none).
  diag_table(int bits, int rho, int used_max);
  ~diag_table();
  diag_table(const diag_table&) = delete;
  diag_table& operator=(const diag_table&) = delete;

  // Where one diagonal's state is kept (both null: the diagonal has none).
  struct ref {
    std::uint32_t* word;
    tuple** ptr;
  };

  // The word of diagonal d (0: none).
  std::uint32_t word(int d) const {
    const std::uint32_t i = index(d);
    if (hot_[i].diag == d && hot_[i].word != 0) return hot_[i].word;
    return spilled_[i] ? spilled_word(d) : 0;
  }
  // The state of diagonal d, which has a word.
  ref find(int d) {
    const std::uint32_t i = index(d);
    if (hot_[i].diag == d && hot_[i].word != 0) return ref{&hot_[i].word, &ptr_[i]};
    return spilled_find(d);
  }
  // The state of diagonal d, made when it has none; now: the scan position of the hit.
  ref claim(int d, int now) {
    const std::uint32_t i = index(d);
    if (hot_[i].diag == d && hot_[i].word != 0) return ref{&hot_[i].word, &ptr_[i]};
    return claim_slow(d, now);
  }
  void prefetch(int d) const { __builtin_prefetch(hot_ + index(d)); }

  // Forgets every diagonal.
  void clear();

  std::size_t spilled_count() const { return side_.size(); }

 private:
  struct entry {
    std::int32_t diag;
    std::uint32_t word;
  };
  struct side_entry {
    std::uint32_t word;
    tuple* ptr;
  };

  std::uint32_t index(int d) const { return static_cast<std::uint32_t>(d) & mask_; }
  std::uint32_t spilled_word(int d) const;
  ref spilled_find(int d);
  ref claim_slow(int d, int now);
  void prune(int now);

  std::uint32_t mask_;
  int rho_;
  entry* hot_;
  tuple** ptr_;
  std::uint8_t* spilled_;  // per index: some diagonal of this index may be in side_
  std::unordered_map<std::int32_t, side_entry> side_;
  std::size_t prune_at_;
  std::uint32_t* used_;    // indices claimed since the last clear
  int n_used_ = 0;
  int used_max_;
};
