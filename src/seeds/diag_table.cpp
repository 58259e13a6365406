#include "seeds/diag_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"

namespace {
constexpr std::size_t kPruneFrom = 1024;  // side entries before the first sweep of dead ones

inline int word_end(std::uint32_t w) { return static_cast<int>(w >> 1) - 1; }
}  // namespace

diag_table::diag_table(int bits, int rho, int used_max)
    : mask_((std::uint32_t{1} << bits) - 1), rho_(rho), prune_at_(kPruneFrom), used_max_(used_max) {
  const std::size_t n = std::size_t{mask_} + 1;
  hot_ = static_cast<entry*>(xcalloc(n, sizeof(entry), "last_tuple_pos_with_diag", "errmessage"));
  ptr_ = static_cast<tuple**>(xcalloc(n, sizeof(tuple*), "last_tuple_ptr_with_diag", "errmessage"));
  spilled_ = static_cast<std::uint8_t*>(xcalloc(n, 1, "last_tuple_pos_with_diag", "errmessage"));
  used_ = used_max > 0 ? static_cast<std::uint32_t*>(
                             xmalloc(sizeof(std::uint32_t) * used_max, "last_chunk_diag_used", "\"Assemble\""))
                       : nullptr;
}

diag_table::~diag_table() {
  std::free(hot_);
  std::free(ptr_);
  std::free(spilled_);
  std::free(used_);
}

std::uint32_t diag_table::spilled_word(int d) const {
  auto it = side_.find(d);
  return it == side_.end() ? 0 : it->second.word;
}

diag_table::ref diag_table::spilled_find(int d) {
  auto it = side_.find(d);
  if (it == side_.end()) return ref{nullptr, nullptr};
  return ref{&it->second.word, &it->second.ptr};
}

diag_table::ref diag_table::claim_slow(int d, int now) {
  const std::uint32_t i = index(d);
  if (spilled_[i]) {
    auto it = side_.find(d);
    if (it != side_.end()) return ref{&it->second.word, &it->second.ptr};
  }
  entry& e = hot_[i];
  if (e.word == 0) {
    if (used_max_ > 0 && n_used_ < used_max_) used_[n_used_++] = i;
  } else if (word_end(e.word) >= now - rho_) {
    // Still live: displaced, not lost. Node addresses of the map are stable.
    if (side_.size() >= prune_at_) prune(now);
    side_[e.diag] = side_entry{e.word, ptr_[i]};
    spilled_[i] = 1;
  }
  e.diag = d;
  e.word = 0;
  return ref{&e.word, &ptr_[i]};
}

void diag_table::prune(int now) {
  for (auto it = side_.begin(); it != side_.end();) {
    if (word_end(it->second.word) < now - rho_)
      it = side_.erase(it);
    else
      ++it;
  }
  std::memset(spilled_, 0, std::size_t{mask_} + 1);
  for (const auto& kv : side_) spilled_[index(kv.first)] = 1;
  prune_at_ = std::max(kPruneFrom, 2 * side_.size());
}

void diag_table::clear() {
  const std::size_t n = std::size_t{mask_} + 1;
  if (used_max_ > 0 && n_used_ < used_max_) {
    for (int k = 0; k < n_used_; ++k) hot_[used_[k]].word = 0;
  } else {
    std::memset(hot_, 0, sizeof(entry) * n);
  }
  n_used_ = 0;
  if (!side_.empty()) {
    side_.clear();
    std::memset(spilled_, 0, n);
    prune_at_ = kPruneFrom;
  }
}
