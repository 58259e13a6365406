/*
 * Handles table indices that several diagonals compete for, which the inline paths of the class
 * hand over. claim_slow reuses an entry, finds the diagonal in the side table, or takes the entry
 * over and passes a live holder to side_insert, which calls side_rebuild when room runs short.
 * They share the spill mark: it must be set on an index while a side entry has that index, because
 * word() looks no further without it.
 */
#include "seeds/diag_table.h"

#include <cstdlib>
#include <cstring>

#include "core/messages.h"

namespace {
constexpr int kSideShiftStart = 22;  // 1024 side slots at first

inline int word_end(std::uint32_t w) { return static_cast<int>(w >> 1) - 1; }
}  // namespace

diag_table::diag_table(int bits, int rho, int used_max)
    : mask_((std::uint32_t{1} << bits) - 1), rho_(rho), side_shift_(kSideShiftStart), used_max_(used_max) {
  const std::size_t n = std::size_t{mask_} + 1;
  hot_ = static_cast<entry*>(xcalloc(n + kPad, sizeof(entry), "last_tuple_pos_with_diag", "errmessage"));
  ptr_ = static_cast<tuple**>(xcalloc(n, sizeof(tuple*), "last_tuple_ptr_with_diag", "errmessage"));
  side_ = static_cast<side_entry*>(
      xmalloc(sizeof(side_entry) << (32 - side_shift_), "last_tuple_pos_with_diag", "errmessage"));
  std::memset(side_, 0xff, sizeof(side_entry) << (32 - side_shift_));
  used_ = used_max > 0 ? static_cast<std::uint32_t*>(
                             xmalloc(sizeof(std::uint32_t) * used_max, "last_chunk_diag_used", "\"Assemble\""))
                       : nullptr;
}

diag_table::~diag_table() {
  std::free(hot_);
  std::free(ptr_);
  std::free(side_);
  std::free(used_);
}

diag_table::side_entry* diag_table::side_lookup(std::uint32_t d) const {
  const std::uint32_t m = (std::uint32_t{1} << (32 - side_shift_)) - 1;
  // The probe stops only at a match or a free slot, so a free slot must exist; side_insert keeps
  // at most half the slots taken.
  for (std::uint32_t h = side_home(d);; h = (h + 1) & m) {
    if (side_[h].diag == d) return side_ + h;
    if (side_[h].diag == kEmpty) return nullptr;
  }
}

std::uint32_t diag_table::spilled_word(int d) const {
  const entry& h = hot_[index(d)];
  if ((h.diag & ~kSpilled) == static_cast<std::uint32_t>(d)) return h.word;
  const side_entry* s = side_lookup(static_cast<std::uint32_t>(d));
  return s ? s->word : 0;
}

diag_table::ref diag_table::spilled_find(int d) {
  side_entry* s = side_lookup(static_cast<std::uint32_t>(d));
  if (s == nullptr) return ref{nullptr, nullptr};
  return ref{&s->word, &s->ptr};
}

diag_table::ref diag_table::claim_slow(int d, int now) {
  const std::uint32_t i = index(d);
  const std::uint32_t ud = static_cast<std::uint32_t>(d);
  entry& h = hot_[i];
  const std::uint32_t held = h.diag & ~kSpilled;
  // claim() compares the diagonal with its mark included, so an entry that is d's own but marked
  // arrives here.
  if (held == ud && h.word != 0) return ref{&h.word, &ptr_[i]};
  if (h.diag & kSpilled) {
    if (side_entry* s = side_lookup(ud)) return ref{&s->word, &s->ptr};
  }
  // An empty entry is listed for clear(). An occupied one is saved only while live: with rho 100
  // and now 1000, an end of 900 is kept and 899 is overwritten.
  if (h.word == 0) {
    if (used_max_ > 0 && n_used_ < used_max_) used_[n_used_++] = i;
  } else if (held != ud && word_end(h.word) >= now - rho_) {
    side_insert(held, h.word, (h.word & 1) ? ptr_[i] : nullptr, now);  // still live: displaced, not lost
  }
  // The mark is read again after side_insert, which may have set it or, through a rebuild, cleared
  // it.
  h.diag = ud | (h.diag & kSpilled);
  h.word = 0;
  return ref{&h.word, &ptr_[i]};
}

void diag_table::side_insert(std::uint32_t d, std::uint32_t word, tuple* ptr, int now) {
  const std::size_t slots = std::size_t{1} << (32 - side_shift_);
  // With 1024 slots the 513th entry forces a rebuild at the same size; if more than 255 entries
  // survive that, a second rebuild doubles the table.
  if (2 * (side_count_ + 1) > slots) {
    side_rebuild(now, side_shift_);
    if (4 * (side_count_ + 1) > slots) side_rebuild(now, side_shift_ - 1);
  }
  const std::uint32_t m = (std::uint32_t{1} << (32 - side_shift_)) - 1;
  std::uint32_t h = side_home(d);
  while (side_[h].diag != kEmpty) h = (h + 1) & m;
  side_[h] = side_entry{d, word, ptr};
  ++side_count_;
  hot_[index(static_cast<int>(d))].diag |= kSpilled;
}

// Drops the dead side entries into a table of 2^(32 - shift) slots; marks follow what is kept.
void diag_table::side_rebuild(int now, int shift) {
  side_entry* old = side_;
  const std::size_t old_slots = std::size_t{1} << (32 - side_shift_);
  // All marks are cleared before any is set again: two side entries can share an index, and
  // dropping one must not wipe the mark of the other.
  for (std::size_t k = 0; k < old_slots; ++k)
    if (old[k].diag != kEmpty) hot_[index(static_cast<int>(old[k].diag))].diag &= ~kSpilled;
  const std::size_t slots = std::size_t{1} << (32 - shift);
  side_ = static_cast<side_entry*>(xmalloc(sizeof(side_entry) * slots, "last_tuple_pos_with_diag", "errmessage"));
  std::memset(side_, 0xff, sizeof(side_entry) * slots);
  side_shift_ = shift;
  side_count_ = 0;
  const std::uint32_t m = static_cast<std::uint32_t>(slots - 1);
  for (std::size_t k = 0; k < old_slots; ++k) {
    const side_entry& e = old[k];
    if (e.diag == kEmpty || word_end(e.word) < now - rho_) continue;
    std::uint32_t h = side_home(e.diag);
    while (side_[h].diag != kEmpty) h = (h + 1) & m;
    side_[h] = e;
    ++side_count_;
    hot_[index(static_cast<int>(e.diag))].diag |= kSpilled;
  }
  std::free(old);
}

void diag_table::clear() {
  const std::size_t n = std::size_t{mask_} + 1;
  // A full list may have missed claimed indices, so it serves only while it has room; otherwise
  // the whole table is zeroed.
  if (used_max_ > 0 && n_used_ < used_max_) {
    for (int k = 0; k < n_used_; ++k) hot_[used_[k]].word = 0;
  } else {
    std::memset(hot_, 0, sizeof(entry) * n);
  }
  n_used_ = 0;
  // The list path zeroes words and leaves the marks, so they are removed here through the side
  // entries.
  if (side_count_ > 0) {
    const std::size_t slots = std::size_t{1} << (32 - side_shift_);
    for (std::size_t k = 0; k < slots; ++k) {
      if (side_[k].diag == kEmpty) continue;
      hot_[index(static_cast<int>(side_[k].diag))].diag &= ~kSpilled;
      side_[k].diag = kEmpty;
    }
    side_count_ = 0;
  }
}
