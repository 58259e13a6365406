#include "seeds/hit_scan.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "align/assemble.h"
#include "core/feature.h"
#include "core/messages.h"
#include "core/derived_values.h"
#include "core/options.h"
#include "core/progress.h"
#include "core/threads.h"
#include "seeds/diag_table.h"
#include "seeds/hit_growth.h"
#include "seeds/hit_replay.h"
#include "seeds/key_index.h"
#include "seeds/search_context.h"
#include "core/search_index.h"
#include "seeds/second_keys.h"
#include "seeds/tuple.h"
#include "seeds/tuple_lists.h"

namespace {

constexpr int kPipelinePeriod = 32768;  // positions between two hand-overs to the assembly
constexpr int kUsedSlotsMax = 16384;    // slots listed per chunk before a whole clear

enum class variant { self, reverse, chunks };

// The hooks of a run's scan: ctx is the run's search_context.
void pipeline_hook(int p, int total, feature* f, void* ctx) {
  const search_context& run = *static_cast<const search_context*>(ctx);
  note_hit_growth(run, p, f);
  pipeline_step(run, p, total, f);
}
void final_hook(const std::uint8_t* A, int lenA, const std::uint8_t* B, int lenB, feature* f, void* ctx) {
  const search_context& run = *static_cast<const search_context*>(ctx);
  note_scan_end(run, lenB, f);
  final_step(run, A, lenA, B, lenB, f);
}
void idle_hook(int p, int total, feature* f, void*) { show_progress(p, total, f); }

// A first-text chunk at most this share of the second text may replay its hits.
constexpr int kReplayShare = 4;
// Events up to the next step below which a replayed scan costs less than an assembly thread's
// start: the step's batch is then assembled at once.
constexpr int kLightEvents = 2048;

void add_time(feature* f, long* field) {
  long now = thread_cpu_ticks();
  *field += now - f->clock_mark;
  f->clock_mark = now;
}

tuple* new_tuple(tuple_pool* pool, int end_pos, int diag, int size) {
  tuple* t = pool->spare;
  if (t)
    pool->spare = t->next;
  else
    t = static_cast<tuple*>(xmalloc(sizeof(tuple), "__tuple_tmp__", "CreateTuple"));
  t->next = nullptr;
  t->end_pos = end_pos;
  t->diag = diag;
  t->size = size;
  return t;
}

// Tuple fields the assembly sub-thread may read while the list is in reach of the scan.
inline void store_end(tuple* t, int end_pos, int size) {
  std::atomic_ref<std::int32_t>(t->size).store(size, std::memory_order_relaxed);
  std::atomic_ref<std::int32_t>(t->end_pos).store(end_pos, std::memory_order_release);
}
inline void link_tuple(tuple* after, tuple* t) {
  std::atomic_ref<tuple*>(after->next).store(t, std::memory_order_release);
}

// State of one call of a scan variant.
struct scan_state {
  const scan_setup* s;
  feature* f;
  seed_key_plan plans[kMaxSeeds];
  int spans[kMaxSeeds];
  key_directory dirs[kMaxSeeds];  // list bounds of each pattern's codes
  list_view lists[kMaxSeeds];  // listcompress of each pattern
  bool packed;            // keys read from a packed history of frame letters
  int frame;
  std::uint32_t mask;
  diag_table* diags;      // last end and tuple of each live diagonal
  int diag_bits;          // its size, for the tables of record groups
  tuple_pool pool;        // blocks the assembly gave back, for reuse
  bool owns_index;        // lists built by this scan into f->keys (not given, nor a group's borrowed ones)
};

void append_list(feature* f, tuple_pool* pool, tuple* head) {
  tuple_list* l = pool->spare_lists;
  if (l)
    pool->spare_lists = l->next;
  else
    l = static_cast<tuple_list*>(xmalloc(sizeof(tuple_list), "_tl_tmp", "CreateTupleList"));
  l->next = nullptr;
  l->head = head;
  tuple_list* last = f->tuple_lists_last.load(std::memory_order_relaxed);
  std::atomic_ref<tuple_list*>(last->next).store(l, std::memory_order_release);
  f->tuple_lists_last.store(l, std::memory_order_release);
}

void begin_scan(scan_state& st, const scan_setup& s, feature* f, const std::uint8_t* A, int lenA, int offset,
                bool chunked) {
  st.s = &s;
  st.f = f;
  st.owns_index = s.keys == nullptr;
  st.pool = tuple_pool{};
  f->tuple_spares = &st.pool;
  f->clock_mark = thread_cpu_ticks();
  f->growth_started = false;
  if (f->tuple_lists == nullptr) {
    tuple_list* sentinel = CreateTupleList();
    f->tuple_lists = sentinel;
    f->tuple_lists_last.store(sentinel, std::memory_order_release);
  }
  f->diag_offset = offset;
  f->scan_threshold = f->min_score_display.load(std::memory_order_acquire);

  long long reach = static_cast<long long>(lenA) + s.rho + s.delta + 32772;
  std::uint64_t mask = 1;
  while (static_cast<long long>(mask) <= reach) mask = mask * 2 + 1;
  st.mask = static_cast<std::uint32_t>(mask);

  st.frame = 0;
  for (int i = 0; i < s.seed_count; ++i) {
    st.spans[i] = static_cast<int>(std::strlen(s.patterns[i]));
    st.frame = std::max(st.frame, st.spans[i]);
  }
  st.packed = true;
  for (int i = 0; i < s.seed_count; ++i) {
    make_key_plan(s.patterns[i], st.frame, &st.plans[i]);
    st.packed = st.packed && st.plans[i].packed;
  }
  if (st.owns_index) build_key_tables(A, lenA, s.seed_count, s.patterns, s.masked_codes, s.trim, &f->keys, &f->counters);
  const key_tables& keys = st.owns_index ? f->keys : *s.keys;
  for (int i = 0; i < s.seed_count; ++i) {
    st.dirs[i] = keys.directory[i];
    st.lists[i] = keys.lists[i].view();
  }

  // The live diagonals grow with the hits per position, that is with the length of A: about
  // one entry for every 32 letters of A, and no more than the diagonals could ever need.
  int bits = s.diag_bits > 0 ? std::clamp(s.diag_bits, 1, 30) : diag_table_bits(lenA);
  while (bits > 1 && (std::uint64_t{1} << (bits - 1)) > mask) --bits;
  st.diag_bits = bits;
  st.diags = new diag_table(bits, s.rho, chunked ? kUsedSlotsMax : 0);
  add_time(f, &f->counters.time_preproc);
}

inline int slot_end(std::uint32_t word) { return static_cast<int>(word >> 1) - 1; }

void end_scan(scan_state& st) {
  delete st.diags;
  if (st.owns_index) st.f->keys.release_lists();
  st.f->tuple_spares = nullptr;
  free_pool(&st.pool);
  add_time(st.f, &st.f->counters.time_preproc);
}

// One text B scanned against the index of A; V fixes the hit filter, the probe range and the
// single-hit bound.
template <variant V>
class scanner {
 public:
  scanner(scan_state& st, const std::uint8_t* A, int lenA, const std::uint8_t* B, int lenB)
      : st_(st), s_(*st.s), f_(st.f), A_(A), lenA_(lenA), B_(B), lenB_(lenB), O_(st.f->diag_offset) {}

  // The seeds' directories are of one layout (they usually are), or of both: the lookups of
  // the scan loop are chosen once here, not on every position.
  void run(int chunk_start, int total) {
    bool ints = true, blocks = true;
    for (int si = 0; si < s_.seed_count; ++si) (st_.dirs[si].first ? blocks : ints) = false;
    if (ints)
      scan<layout::ints>(chunk_start, total);
    else if (blocks)
      scan<layout::blocks>(chunk_start, total);
    else
      scan<layout::mixed>(chunk_start, total);
  }

  // The same hits from plan's events [ev, ev_end) (this chunk's, in scan order), with the
  // hand-overs at the same positions. Where a hand-over would have nothing to do (no list in
  // the chain, no assembly running), idle draws the progress instead: most chunks of a small
  // first text make no list, and a step costs a thread start as soon as one is there.
  void replay(const std::uint64_t* ev, const std::uint64_t* ev_end, const replay_group* groups, int chunk_start,
              int total) {
    int step = 0;
    for (; ev != ev_end; ++ev) {
      // Groups and their windows are met in no useful order: fetched a few events ahead.
      __builtin_prefetch(groups + (ev[kReplayAhead] & 0xffffffffu));
      const replay_group& near = groups[ev[kReplayAhead / 2] & 0xffffffffu];
      __builtin_prefetch(st_.lists[near.seed].address(near.first));
      const int p = static_cast<int>(*ev >> 32) - chunk_start;
      for (; step < p; step += kPipelinePeriod) hand_over(step, chunk_start, total, ev, ev_end);
      const replay_group& g = groups[*ev & 0xffffffffu];
      collect_list(st_.lists[g.seed], g.first, g.end, p, st_.spans[g.seed]);
      while (queued_ > kLag) pop();
    }
    for (; step < lenB_; step += kPipelinePeriod) hand_over(step, chunk_start, total, ev, ev_end);
    f_->light_interval = 0;
    f_->scan_pos.store(lenB_ - 1, std::memory_order_relaxed);
    drain();
    if (nothing_to_hand_over())
      idle(chunk_start + lenB_ - 1, total);
    else
      s_.hooks.final(A_, lenA_, B_, lenB_, f_, s_.hooks.ctx);
  }

 private:
  static constexpr int kAhead = 16;  // positions between a key and its lookup
  static constexpr int kNear = 8;    // positions between the list prefetch and the lookup
  static constexpr int kRing = 32;   // power of two above kAhead

  enum class layout { ints, blocks, mixed };  // of every seed's directory

  template <layout L>
  void scan(int chunk_start, int total) {
    const int count = s_.seed_count;
    // Keys are computed kAhead positions before their hits are looked up: the code table entry
    // is prefetched then, and the list head kNear positions before, once that entry is in.
    key_history ahead(s_.masked_codes);
    if (st_.packed)
      for (int q = 0; q < st_.frame - 1; ++q) push_letter(&ahead, q < lenB_ ? B_[q] : 0);
    for (int p = 0; p < kAhead && p < lenB_; ++p) compute_keys<L>(p, ahead);
    for (int p = 0; p < kNear && p < lenB_; ++p) prefetch_lists<L>(p);
    for (int p = 0; p < lenB_; ++p) {
      f_->scan_pos.store(p, std::memory_order_relaxed);
      if (p + kAhead < lenB_) compute_keys<L>(p + kAhead, ahead);
      if (p + kNear < lenB_) prefetch_lists<L>(p + kNear);
      const int* bounds = bounds_[p & (kRing - 1)];
      for (int si = 0; si < count; ++si) {
        if constexpr (L == layout::ints)
          collect(st_.lists[si].ints, bounds[2 * si], bounds[2 * si + 1], p, st_.spans[si]);
        else
          collect_list(st_.lists[si], bounds[2 * si], bounds[2 * si + 1], p, st_.spans[si]);
      }
      while (queued_ > kLag) pop();
      if ((p & (kPipelinePeriod - 1)) == 0) {
        drain();
        s_.hooks.pipeline(chunk_start + p, total, f_, s_.hooks.ctx);
      }
    }
    drain();
    s_.hooks.final(A_, lenA_, B_, lenB_, f_, s_.hooks.ctx);
  }

  template <layout L>
  static void prefetch_code(const key_directory& dir, int key) {
    if constexpr (L == layout::ints)
      dir.int_prefetch(key);
    else if constexpr (L == layout::blocks)
      dir.block_prefetch(key);
    else
      dir.prefetch(key);
  }
  template <layout L>
  static void code_bounds(const key_directory& dir, int key, int* k, int* kend) {
    if constexpr (L == layout::ints)
      dir.int_bounds(key, k, kend);
    else if constexpr (L == layout::blocks)
      dir.block_bounds(key, k, kend);
    else
      dir.bounds(key, k, kend);
  }

  // Keys of every pattern at position p (-1: none), the packed history advanced to p first.
  template <layout L>
  void compute_keys(int p, key_history& h) {
    if (st_.packed) {
      const int q = p + st_.frame - 1;
      push_letter(&h, q < lenB_ ? B_[q] : 0);  // past the end only windows of longer spans read it
    }
    int* keys = keys_[p & (kRing - 1)];
    for (int si = 0; si < s_.seed_count; ++si) {
      int key = -1;
      if (p <= lenB_ - st_.spans[si])
        key = st_.packed ? packed_key(st_.plans[si], h) : direct_key(st_.plans[si], s_.masked_codes, B_, p);
      keys[si] = key;
      if (key >= 0) prefetch_code<L>(st_.dirs[si], key);
    }
  }
  // The list bounds of position p read from the code table, and the list head prefetched. The
  // bounds are kept for the lookup: a loop of prefetches alone may be optimised away.
  template <layout L>
  void prefetch_lists(int p) {
    const int* keys = keys_[p & (kRing - 1)];
    int* bounds = bounds_[p & (kRing - 1)];
    for (int si = 0; si < s_.seed_count; ++si) {
      int k = -1, kend = -1;
      if (keys[si] >= 0) {
        code_bounds<L>(st_.dirs[si], keys[si], &k, &kend);
        if (k >= 0 && k != kend) {
          const list_view& l = st_.lists[si];
          if (l.ints) {
            const int* head = l.ints + k;
            __builtin_prefetch(head);
            // The group's second line too when it reaches one (in the code-order layouts the
            // group ends at kend; a record-order bound says nothing, and costs a prefetch).
            const int in_line = 16 - static_cast<int>((reinterpret_cast<std::uintptr_t>(head) & 63) >> 2);
            if (kend - k > in_line) __builtin_prefetch(head + in_line);
          } else {
            const auto head = reinterpret_cast<std::uintptr_t>(l.packed.address(k));
            __builtin_prefetch(l.packed.address(k));
            if ((head ^ reinterpret_cast<std::uintptr_t>(l.packed.address(kend - 1))) >> 6)
              __builtin_prefetch(reinterpret_cast<const void*>((head | 63) + 1));
          }
        }
      }
      bounds[2 * si] = k;
      bounds[2 * si + 1] = kend;
    }
  }
  bool nothing_to_hand_over() const { return !f_->assembly_running && f_->tuple_lists->next == nullptr; }
  // The step at p; [ev, ev_end) are the chunk's events still to replay.
  void hand_over(int p, int chunk_start, int total, const std::uint64_t* ev, const std::uint64_t* ev_end) {
    f_->scan_pos.store(p, std::memory_order_relaxed);
    drain();
    if (nothing_to_hand_over()) {
      idle(chunk_start + p, total);
      return;
    }
    const std::uint64_t next = static_cast<std::uint64_t>(chunk_start + p + kPipelinePeriod) << 32;
    f_->light_interval = std::lower_bound(ev, ev_end, next) - ev <= kLightEvents;
    s_.hooks.pipeline(chunk_start + p, total, f_, s_.hooks.ctx);
  }
  void idle(int p, int total) {
    if (s_.hooks.idle) s_.hooks.idle(p, total, f_, s_.hooks.ctx);
  }

  bool keep(int G, int e) const {
    if constexpr (V == variant::self) return G < e - s_.tandem;
    if constexpr (V == variant::reverse) return G < lenA_ - e;
    return true;
  }
  int lo(int e) const { return V == variant::self ? 0 : e; }
  int hi(int p) const { return p + (V == variant::self ? 0 : lenA_); }
  int single_bound(int p, int e) const { return (V == variant::chunks ? e : p) - s_.rho; }

  void record(int d, tuple* t, int end, int p) {
    const diag_table::ref r = st_.diags->claim(d, p);
    if (t) *r.ptr = t;
    *r.word = (static_cast<std::uint32_t>(end + 1) << 1) | (t != nullptr);
  }

  void hit(int G, int e, int p, int w) {
    const int d = e - G + O_;
    // A hit that ends inside the tuple its own diagonal holds changes nothing: d, the first
    // probe, qualifies, and the walk stops at once on that tuple, which ends at the slot's end
    // and lies on d. Most of a pattern's hits in a match fall behind a longer pattern's.
    {
      const std::uint32_t own = st_.diags->word(d);
      if ((own & 1) && slot_end(own) >= e) {
        ++n_single_;
        return;
      }
    }
    const int lmin = std::max(e - s_.rho, 0);
    const int lower = lo(e), upper = hi(p);
    const int probes = 2 * s_.delta + 1;
    // A branch-free look at the whole neighbourhood gives the qualifying diagonals; the first
    // in probe order is taken. Probes are made one by one only at the ends of the diagonal
    // range or where a displaced diagonal may be involved.
    const std::int64_t found = d - s_.delta >= lower && d + s_.delta <= upper
                                   ? st_.diags->near(d - s_.delta, probes, lmin, G - s_.rho - O_)
                                   : -1;
    if (found > 0) {
      for (int j = 0;; ++j) {
        const int k = s_.delta_shift[j] + s_.delta;
        if ((found >> k) & 1) {
          const int dj = d + s_.delta_shift[j];
          double_hit(dj, slot_end(st_.diags->near_word(dj)), d, e, p, w);
          ++n_single_;
          return;
        }
      }
    }
    for (int j = found >= 0 ? probes : 0; j < probes; ++j) {
      const int dj = std::clamp(d + s_.delta_shift[j], lower, upper);
      const int L = slot_end(st_.diags->word(dj));
      if (L >= lmin && L - (dj - O_) >= G - s_.rho) {
        double_hit(dj, L, d, e, p, w);
        ++n_single_;
        return;
      }
    }
    const int L = slot_end(st_.diags->word(d));
    if (!(s_.hit_criterion == 1 && (L < 0 || L < single_bound(p, e)) && single_hit(G, e, d, p)))
      record(d, nullptr, e, p);
    ++n_single_;
  }

  void double_hit(int dj, int L, int d, int e, int p, int w) {
    const diag_table::ref r = st_.diags->find(dj);
    tuple* t = (*r.word & 1) ? *r.ptr : nullptr;
    if (t == nullptr) {
      // The earlier hit was alone; its pattern is not kept, the shortest span stands for it.
      ++n_chains_;
      t = new_tuple(&st_.pool, L, dj, s_.span_min);
      append_list(f_, &st_.pool, t);
      *r.ptr = t;
      *r.word |= 1;
    }
    for (;;) {
      if (t->diag == d && e - t->end_pos <= w + 1) {
        const int grow = e - t->end_pos;
        if (grow >= 0) {
          store_end(t, e, t->size + grow);
          record(d, t, e, p);  // keeps the slot's tuple in step with its end
        }
        return;
      }
      if (t->next == nullptr) break;
      t = t->next;
    }
    tuple* n = new_tuple(&st_.pool, e, d, w);
    link_tuple(t, n);
    record(d, n, e, p);
  }

  // Ungapped X-drop extension of a lone hit both ways; a tuple when it scores above the threshold.
  bool single_hit(int G, int e, int d, int p) {
    int* const* M = s_.matrix;
    const int X = s_.xdrop;
    int best = 0, r = e;
    if (e < lenB_ && G < lenA_) {
      int score = 0;
      for (int t = 0;; ++t) {
        score += M[A_[G + t]][B_[e + t]];
        if (score > best) {
          best = score;
          r = e + t + 1;
        } else if (score < -(X + best)) {
          break;
        }
        if (e + t + 1 >= lenB_ || G + t + 1 >= lenA_) break;
      }
    }
    int best_left = 0, l = e;
    if (e > 0 && G > 0) {
      int score = 0;
      for (int t = 1;; ++t) {
        score += M[A_[G - t]][B_[e - t]];
        if (score > best_left) {
          best_left = score;
          l = e - t;
        } else if (score < -(X + best_left)) {
          break;
        }
        if (e - t == 0 || G - t == 0) break;
      }
    }
    ++n_tests_;
    if (best + best_left <= f_->scan_threshold) return false;
    ++n_exts_;
    ++n_chains_;
    tuple* t = new_tuple(&st_.pool, r, d, r - l);
    record(d, t, r, p);
    append_list(f_, &st_.pool, t);
    return true;
  }

  // Hits wait in a queue, in scan order, kLag deep once a position is done, while the probed
  // entries are loaded: the entries of unrelated diagonals are cache misses, and a queue lets
  // many of them be in flight at once.
  struct pending_hit {
    int G, p, w;
  };
  static constexpr int kLag = 32;
  static constexpr int kQueue = 128;  // power of two, room for kLag and the first kBatch of a list
  static constexpr int kBatch = kListPad;

  // The hits of one list (from index k, up to index kend or the first end that is negative or
  // filtered out) appended to the queue. The first kBatch entries are read and queued without
  // a branch, the tail of the queue moving only for the hits; list lengths vary too much for
  // the exits of a plain loop to be predicted.
  void collect_list(const list_view& l, int k, int kend, int p, int w) {
    if (l.ints)
      collect(l.ints, k, kend, p, w);
    else if (k != kend)  // code order: an empty group's entries belong to other codes, unread
      collect(l.packed, k, kend, p, w);
  }
  template <class List>
  void collect(const List& list, int k, int kend, int p, int w) {
    while (queued_ > kQueue - kBatch) pop();
    const int e = p + w;
    const int start = k < 0 ? 0 : k;
    unsigned alive = k >= 0;
    for (int j = 0; j < kBatch; ++j) {
      const int G = list[start + j];
      alive &= static_cast<unsigned>(start + j != kend) & static_cast<unsigned>(G >= 0) &
               static_cast<unsigned>(keep(G, e));
      queue_[(head_ + queued_) & (kQueue - 1)] = pending_hit{G, p, w};
      queued_ += static_cast<int>(alive);
    }
    if (!alive) return;
    for (int idx = start + kBatch; idx != kend; ++idx) {
      const int G = list[idx];
      if (G < 0 || !keep(G, e)) break;
      if (queued_ == kQueue) pop();
      queue_[(head_ + queued_) & (kQueue - 1)] = pending_hit{G, p, w};
      ++queued_;
    }
  }
  // The oldest hit handled, the entries of one kLag places behind it prefetched.
  void pop() {
    if (queued_ > kLag) {
      const pending_hit& n = queue_[(head_ + kLag) & (kQueue - 1)];
      const int d = n.p + n.w - n.G + O_;
      st_.diags->prefetch(d - s_.delta);
      st_.diags->prefetch(d + s_.delta);
    }
    const pending_hit o = queue_[head_];
    head_ = (head_ + 1) & (kQueue - 1);
    --queued_;
    hit(o.G, o.p + o.w, o.p, o.w);
  }
  // Also hands the counts over: kept here between two hand-overs, since the record's counters
  // share cache lines with fields the assembly thread writes.
  void drain() {
    while (queued_ > 0) pop();
    f_->counters.single_hit += n_single_;
    f_->counters.single_hit_tests += n_tests_;
    f_->counters.single_hit_exts += n_exts_;
    f_->counters.chains_built += n_chains_;
    n_single_ = n_tests_ = n_exts_ = n_chains_ = 0;
  }

  int keys_[kRing][kMaxSeeds];
  int bounds_[kRing][2 * kMaxSeeds];  // first and end index of each pattern's list
  pending_hit queue_[kQueue];
  int head_ = 0;
  int queued_ = 0;
  int n_single_ = 0, n_tests_ = 0, n_exts_ = 0, n_chains_ = 0;
  scan_state& st_;
  const scan_setup& s_;
  feature* f_;
  const std::uint8_t* A_;
  int lenA_;
  const std::uint8_t* B_;
  int lenB_;
  int O_;
};

// The chunked scan from replayed hits, when they are few enough (or replay is forced): chunks
// with hits replay them, runs of chunks without one draw the progress of their last position.
bool replay_chunks(scan_state& st, const std::uint8_t* A, int lenA, const std::uint8_t* B, int lenB, int nbchunks,
                   const int* chunksize, const int* chunkstart) {
  const scan_setup& s = *st.s;
  feature* f = st.f;
  long long budget = 0;
  for (int si = 0; si < s.seed_count; ++si) budget += s.second->window_count(si);
  budget = s.replay > 0 ? budget : budget / 2;
  replay_plan plan;
  if (!plan_replay(*s.second, A, lenA, s.seed_count, s.patterns, s.masked_codes, st.dirs, st.lists, budget, &plan))
    return false;
  add_time(f, &f->counters.time_preproc);
  const std::uint64_t* ev = plan.events;
  const std::uint64_t* const ev_end = plan.events + plan.event_count;
  int c = 0;
  while (c < nbchunks) {
    int next = nbchunks;  // chunk of the next hit
    if (ev != ev_end) {
      const int start = static_cast<int>(*ev >> 32);
      next = static_cast<int>(std::upper_bound(chunkstart + c, chunkstart + nbchunks, start) - chunkstart) - 1;
    }
    if (next > c) {
      if (s.hooks.idle) s.hooks.idle(chunkstart[next - 1] + chunksize[next - 1] - 1, lenB, f, s.hooks.ctx);
      c = next;
      if (c == nbchunks) break;
    }
    const std::uint64_t chunk_end = static_cast<std::uint64_t>(chunkstart[c] + chunksize[c]) << 32;
    const std::uint64_t* ev_chunk = ev;
    while (ev != ev_end && *ev < chunk_end) ++ev;
    f->chunk2 = c;
    st.diags->clear();
    f->scan_threshold = f->min_score_display.load(std::memory_order_acquire);
    scanner<variant::chunks>(st, A, lenA, B + chunkstart[c], chunksize[c])
        .replay(ev_chunk, ev, plan.groups, chunkstart[c], lenB);
    ++c;
  }
  release_replay(&plan);
  add_time(f, &f->counters.time_hits);
  return true;
}

// Runs a scan's body; one that fails first waits for the assembly threads it started, so that
// none of them outlives the error on the scan's record.
template <class Body>
void joining_on_error(feature* f, Body body) {
  try {
    body();
  } catch (...) {
    abandon_assembly(f);
    throw;
  }
}

// Chunks first..last-1 of the second text, scanned in turn.
struct chunk_range {
  const std::uint8_t* A;
  int lenA;
  const std::uint8_t* B;
  int lenB;
  const int* chunksize;
  const int* chunkstart;
  int first, last;
};

void scan_range(scan_state& st, const chunk_range& r) {
  feature* f = st.f;
  for (int c = r.first; c < r.last; ++c) {
    f->chunk2 = c;
    st.diags->clear();
    // Every earlier list has been assembled by the chunk's final step: nothing raises it now.
    f->scan_threshold = f->min_score_display.load(std::memory_order_acquire);
    add_time(f, &f->counters.time_preproc);
    scanner<variant::chunks>(st, r.A, r.lenA, r.B + r.chunkstart[c], r.chunksize[c]).run(r.chunkstart[c], r.lenB);
  }
}

// A group of consecutive second-file records scanned on a thread of its own, on a record of
// its own that borrows the unit's index. It starts from the unit's first threshold with its
// -O counts at zero and writes no raise: the unit takes its results only where the scan in
// turn would have made no raise before the group's end.
struct scan_group {
  scan_state* unit;
  feature* g;
  chunk_range range;
  pthread_t thread;
  std::exception_ptr error;  // what the group's scan threw, for the unit's thread
};

void* group_entry(void* arg) {
  auto* job = static_cast<scan_group*>(arg);
  const scan_state& u = *job->unit;
  feature* g = job->g;
  scan_state st;
  st.s = u.s;
  st.f = g;
  st.owns_index = false;
  st.pool = tuple_pool{};
  g->tuple_spares = &st.pool;
  g->clock_mark = thread_cpu_ticks();
  g->growth_started = false;
  if (g->tuple_lists == nullptr) {
    tuple_list* sentinel = CreateTupleList();
    g->tuple_lists = sentinel;
    g->tuple_lists_last.store(sentinel, std::memory_order_release);
  }
  st.packed = u.packed;
  st.frame = u.frame;
  st.mask = u.mask;
  for (int i = 0; i < u.s->seed_count; ++i) {
    st.plans[i] = u.plans[i];
    st.spans[i] = u.spans[i];
    st.dirs[i] = u.dirs[i];
    st.lists[i] = u.lists[i];
  }
  st.diag_bits = u.diag_bits;
  try {
    st.diags = new diag_table(u.diag_bits, u.s->rho, kUsedSlotsMax);
    add_time(g, &g->counters.time_preproc);
    joining_on_error(g, [&] { scan_range(st, job->range); });
    end_scan(st);
  } catch (...) {
    job->error = std::current_exception();
  }
  give_threads(u.f->threads, 1);
  return nullptr;
}

feature* group_record(feature* f, int i, int threshold) {
  feature*& g = f->groups[i];
  if (!g) g = InitFeature();
  g->chunk_text = f->chunk_text;
  g->chunk_length = f->chunk_length;
  g->reverse = f->reverse;
  g->chunk1 = f->chunk1;
  g->chunk2 = 0;
  g->diag_offset = f->diag_offset;
  g->scan_pos = 0;
  g->min_score_display.store(threshold);
  g->scan_threshold = threshold;
  g->min_score = f->min_score;
  g->raises = 0;
  g->raised_bits = 0;
  g->stop = f->stop;
  g->threads = f->threads;
  g->alignments = MA_list{nullptr, nullptr};
  for (int b = 0; b < 32; ++b) g->TUcount[b] = 0;
  g->counters.reset();
  g->progress_quiet = 1;
  g->progress_p = 0;
  g->progress_total = 1;
  return g;
}

// Splits the records over the unit's share of the thread budget (groups do not count as units
// there, so that every unit gets its share) when no record outweighs a share: groups of about the same length, the first scanned here. Group results are taken in
// record order; from the first group whose speculation fails (an -O raise, here or there),
// the remaining records are scanned again in turn on this thread.
void scan_in_groups(scan_state& st, const chunk_range& all) {
  feature* f = st.f;
  const int n = all.last - all.first;
  long total = 0, longest = 1;
  for (int c = all.first; c < all.last; ++c) {
    total += all.chunksize[c];
    longest = std::max<long>(longest, all.chunksize[c]);
  }
  const long fit = total / longest;
  const int want = static_cast<int>(std::min<long>({assembly_share(f->threads), kScanGroups - 1, n - 1, fit - 1}));
  const int extra = want > 0 ? try_take_threads(f->threads, want) : 0;
  if (extra == 0) return scan_range(st, all);
  const int count = extra + 1;
  // Group g ends once the groups so far hold g / count of the letters, each keeping a record
  // at least and leaving one for each group after it.
  int bounds[kScanGroups + 1];
  bounds[0] = all.first;
  int c = all.first;
  long sum = 0;
  for (int g = 1; g < count; ++g) {
    sum += all.chunksize[c++];
    while (c < all.last - (count - g) && sum + all.chunksize[c] <= total * g / count) sum += all.chunksize[c++];
    bounds[g] = c;
  }
  bounds[count] = all.last;
  const int threshold = f->min_score_display.load();
  const int limit = st.s->run->options.ungapped_limit;
  scan_group jobs[kScanGroups];
  int started = 1;
  // The groups' threads are joined before any error leaves here; the first group's error (in
  // record order) is the unit's.
  auto join_groups = [&] {
    for (int g = 1; g < started; ++g) pthread_join(jobs[g].thread, nullptr);
  };
  try {
    for (int g = 1; g < count; ++g) {
      jobs[g].unit = &st;
      jobs[g].g = group_record(f, g, threshold);
      jobs[g].range = all;
      jobs[g].range.first = bounds[g];
      jobs[g].range.last = bounds[g + 1];
      start_thread(&jobs[g].thread, group_entry, &jobs[g], std::size_t{8} << 20);
      started = g + 1;
    }
    chunk_range own = all;
    own.last = bounds[1];
    scan_range(st, own);
  } catch (...) {
    give_threads(f->threads, count - started);  // the tokens of the groups never started
    join_groups();
    throw;
  }
  join_groups();
  for (int g = 1; g < count; ++g)
    if (jobs[g].error) std::rethrow_exception(jobs[g].error);
  int redo = all.last;
  for (int g = 1; g < count; ++g) {
    feature* w = jobs[g].g;
    bool holds = redo == all.last && f->raises == 0 && w->raises == 0;
    for (int b = first_raising_bits(threshold); holds && b < 32; ++b)
      if (w->TUcount[b] > 0 && static_cast<long>(f->TUcount[b]) + w->TUcount[b] > limit) holds = false;
    if (!holds) {
      if (redo == all.last) redo = bounds[g];
      free_MA_list(&w->alignments);
      f->counters.add_times(w->counters);
      continue;
    }
    append_MA_list(&f->alignments, &w->alignments);
    for (int b = 0; b < 32; ++b) f->TUcount[b] += w->TUcount[b];
    f->counters.add(w->counters);
    show_progress(w->progress_p, w->progress_total, f);
  }
  if (redo < all.last) {
    chunk_range rest = all;
    rest.first = redo;
    scan_range(st, rest);
  }
}

}  // namespace

scan_setup scan_setup_from(const search_context& run) {
  const seed_set& seeds = run.derived.seeds;
  scan_setup s;
  s.seed_count = seeds.count;
  s.patterns = seeds.pattern;
  s.span_min = seeds.span_min;
  s.rho = run.derived.rho;
  s.delta = run.derived.delta;
  s.delta_shift = run.derived.delta_shift.data();
  s.xdrop = run.options.xdrop;
  s.hit_criterion = run.options.hit_criterion;
  s.tandem = run.options.tandem;
  s.trim = run.options.trim;
  s.matrix = run.matrix;
  s.masked_codes = run.derived.code_masked.data();
  s.hooks = scan_hooks{pipeline_hook, final_hook, const_cast<search_context*>(&run), idle_hook};
  s.run = &run;
  return s;
}

namespace {

// The setup of the unit's scan: with the first text's key tables made beforehand, its chunk's.
scan_setup unit_setup(const search_context& run, const feature* f) {
  scan_setup s = scan_setup_from(run);
  if (run.keys != nullptr) s.keys = run.keys->of(f->chunk1, f->reverse);
  return s;
}

}  // namespace

void scan_self(const search_context& run, const std::uint8_t* A, int n, feature* f) {
  scan_self_with(unit_setup(run, f), A, n, f);
}

void scan_reverse(const search_context& run, const std::uint8_t* A, const std::uint8_t* B, int n, feature* f) {
  scan_reverse_with(unit_setup(run, f), A, B, n, f);
}

void scan_chunks(const search_context& run, const std::uint8_t* A, int lenA, const std::uint8_t* B, int lenB,
                 int nbchunks, char**, const int* chunksize, const int* chunkstart, feature* f) {
  scan_setup s = unit_setup(run, f);
  if (run.shared && static_cast<long long>(lenA) * kReplayShare <= lenB)
    s.second = run.shared->second_keys.get(B, lenB, nbchunks, chunksize, chunkstart, s.seed_count, s.patterns,
                                           s.masked_codes);
  scan_chunks_with(s, A, lenA, B, lenB, nbchunks, chunksize, chunkstart, f);
}

void scan_self_with(const scan_setup& s, const std::uint8_t* A, int n, feature* f) {
  scan_state st;
  begin_scan(st, s, f, A, n, 0, false);
  joining_on_error(f, [&] { scanner<variant::self>(st, A, n, A, n).run(0, n); });
  end_scan(st);
}

void scan_reverse_with(const scan_setup& s, const std::uint8_t* A, const std::uint8_t* B, int n, feature* f) {
  scan_state st;
  begin_scan(st, s, f, A, n, n, false);
  joining_on_error(f, [&] { scanner<variant::reverse>(st, A, n, B, n).run(0, n); });
  end_scan(st);
}

void scan_chunks_with(const scan_setup& s, const std::uint8_t* A, int lenA, const std::uint8_t* B, int lenB,
                      int nbchunks, const int* chunksize, const int* chunkstart, feature* f) {
  scan_state st;
  begin_scan(st, s, f, A, lenA, lenA, true);
  joining_on_error(f, [&] {
    if (s.second && s.replay >= 0 && replay_chunks(st, A, lenA, B, lenB, nbchunks, chunksize, chunkstart))
      return;
    const chunk_range all{A, lenA, B, lenB, chunksize, chunkstart, 0, nbchunks};
    if (s.hooks.pipeline == pipeline_hook && s.run)
      scan_in_groups(st, all);
    else
      scan_range(st, all);
  });
  end_scan(st);
}
