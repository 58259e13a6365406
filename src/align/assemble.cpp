/*
 * Walks a linked list of tuples with an open run, first to last, and its score acc, and decides at
 * each step how the tuple behind it relates to the run. Joins are priced by link and made final by
 * trim; a finished run goes to close, which frees it or passes it to CreateMA. The strand's
 * threshold in feature is shared state: a candidate may raise it, and later ones must then pass
 * the higher value. The remaining functions manage alignment lists, measure entropy, and apply and
 * report the raises.
 */
#include "align/assemble.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "align/kernels.h"
#include "core/feature.h"
#include "core/messages.h"
#include "core/progress.h"
#include "core/options.h"
#include "core/derived_values.h"
#include "seeds/search_context.h"

namespace {

using std::int64_t;

constexpr double kLn2 = 0.6931471805599453;

// A null pred means that the run starts at the head. The splice reads last->next, so it must come
// before that link is cleared; the null then lets the run be freed or stored by itself.
void cut_run(tuple_list* tl, tuple* pred, tuple* last) {
  if (pred)
    pred->next = last->next;
  else
    tl->head = last->next;
  last->next = nullptr;
}

// One call of Assemble: the texts, the strand and the run parameters it reads.
class chain_walk {
 public:
  chain_walk(const search_context& run, tuple_list* tl, const std::uint8_t* A, int n1, const std::uint8_t* B,
             int n2, feature* f)
      : tl_(tl), A_(A), n1_(n1), B_(B), n2_(n2), f_(f), off_(f->diag_offset),
        costs_{run.matrix, run.options.gap_open, run.options.gap_ext, run.derived.delta},
        rho_(run.derived.rho), lag_(run.derived.lag), xdrop_(run.options.xdrop),
        matrix_max_(run.derived.matrix_max), span_min_(run.derived.seeds.span_min),
        entropy_min_(run.options.entropy_min), limit_(run.options.ungapped_limit) {}

  // Ends because a walk that returns true has freed a tuple. Alignments stored before the restart
  // are already off the list, so they are not built twice.
  void run() {
    while (walk_once()) {
    }
  }

 private:
  int begin1(const tuple* t) const { return end1(t) - t->size; }
  // With end_pos 500, diag 120, off_ 20 and size 30 the tuple covers 370..400 in A and 470..500 in
  // B, so moving end_pos alone shifts it in both texts.
  int end1(const tuple* t) const { return t->end_pos - t->diag + off_; }
  int begin2(const tuple* t) const { return t->end_pos - t->size; }
  int end2(const tuple* t) const { return t->end_pos; }
  int score(const tuple* t) const { return ungapped_score(costs_, A_, begin1(t), B_, begin2(t), t->size); }
  int gap1(const tuple* a, const tuple* b) const { return begin1(b) - end1(a); }
  int gap2(const tuple* a, const tuple* b) const { return begin2(b) - end2(a); }
  bool within_rho(const tuple* a, const tuple* b) const {
    return gap1(a, b) <= rho_ && gap2(a, b) <= rho_;
  }
  // Read afresh for each test, since record_candidate_score can raise it in the middle of a walk.
  int threshold() const { return f_->min_score_display.load(std::memory_order_relaxed); }

  // Cost of joining b after a; floor is the ungapped score the bridge may lose below -X.
  int64_t link(const tuple* a, const tuple* b, int floor) const {
    const int g1 = gap1(a, b);
    const int g2 = gap2(a, b);
    if (g1 < 0 || g2 < 0) {
      // An overlap is priced without a bridge: gaps of -3 and 2 give 5 * gap_ext - 3 * matrix_max_
      // + gap_open.
      const int64_t c = std::abs(static_cast<int64_t>(g1) - g2) * costs_.gap_ext +
                        static_cast<int64_t>(std::min(g1, g2)) * matrix_max_ + costs_.gap_open;
      return std::max<int64_t>(c, kMinusInfinity);
    }
    return band_bridge(costs_, A_, end1(a), g1, B_, end2(a), g2, xdrop_ + floor, f_);
  }

  void drop_run(tuple* pred, tuple* first, tuple* last) {
    cut_run(tl_, pred, last);
    release_tuples(f_, first);
  }

  // b ends before a begins on one of the texts: the pair cannot be ordered.
  bool unorderable(const tuple* a, const tuple* b) const {
    return end2(b) < begin2(a) || end1(b) < begin1(a);
  }

  // RESOLVE_OVERLAPS of a followed by b.
  void trim(tuple* a, tuple* b) const {
    if (begin1(b) >= end1(a) && begin2(b) >= end2(a)) return;
    // Both tuples lose the same length: overlaps of 3 and 5 with span_min_ 4 cut 5, so sizes 20
    // and 12 become 15 and 7. a keeps its start and b its end; one shorter than the cut stays in
    // the chain with size 0.
    const int cut = std::max({end1(a) - begin1(b), end2(a) - begin2(b), span_min_});
    b->size = std::max(b->size - cut, 0);
    const int old_begin2 = begin2(a);
    a->size -= cut;
    a->end_pos -= cut;
    if (a->size < 0) {
      a->size = 0;
      a->end_pos = old_begin2;
    }
  }

  // Warns about an unorderable pair (a, b) and frees `victim`; the walk then restarts.
  void drop_unorderable(const tuple* a, const tuple* b, tuple* victim) {
    print_warning_on(f_->progress != nullptr ? f_->progress->line : nullptr, "negative gap size in RESOLVE_OVERLAPS");
    print_tuple(a);
    print_tuple(b);
    std::fflush(nullptr);
    tuple* pred = nullptr;
    for (tuple* t = tl_->head; t != victim; t = t->next) pred = t;
    cut_run(tl_, pred, victim);
    release_tuple(f_, victim);
  }

  // Extends chain c1..c2 (score S) at both ends, tests it and stores it or drops it.
  void close(tuple* c1, tuple* c2, int64_t S, tuple* pred) {
    const int lag = lag_;
    const int X = xdrop_;
    const int b1 = begin1(c1), b2 = begin2(c1), e1 = end1(c2), e2 = end2(c2);
    const int room_l1 = std::min(b1, lag), room_l2 = std::min(b2, lag);
    const int room_r1 = std::min(std::max(n1_ - e1, 0), lag);
    const int room_r2 = std::min(std::max(n2_ - e2, 0), lag);
    // Away from the borders all four rooms equal lag. With lag 100 and 40 letters before the chain
    // in A, room_l1 is 40 and both ends get the banded extension.
    const bool near_border = b1 < lag || b2 < lag || n1_ - e1 < lag || n2_ - e2 < lag;

    int ls = 0, l1 = b1, l2 = b2, rs = 0, r1 = e1, r2 = e2;
    if (near_border) {
      band_extend_left(costs_, A_, b1, room_l1, B_, b2, room_l2, X, &ls, &l1, &l2, f_);
      band_extend_right(costs_, A_, e1, room_r1, B_, e2, room_r2, X, &rs, &r1, &r2, f_);
    } else {
      hop_extend_left(costs_, A_, b1, room_l1, B_, b2, room_l2, X, &ls, &l1, &l2);
      hop_extend_right(costs_, A_, e1, room_r1, B_, e2, room_r2, X, &rs, &r1, &r2);
    }
    int total = static_cast<int>(S + ls + rs);
    // Recorded before the test, so a candidate that triggers a raise fails itself: a total of 100
    // lifts the threshold to 127 and is dropped.
    record_candidate_score(f_, total, limit_);
    if (total <= threshold()) return drop_run(pred, c1, c2);
    const double ent1 = trinucleotide_entropy(A_, l1, r1 - l1);
    if (ent1 <= entropy_min_) return drop_run(pred, c1, c2);
    const double ent2 = trinucleotide_entropy(B_, l2, r2 - l2);
    if (ent2 <= entropy_min_) return drop_run(pred, c1, c2);

    if (!near_border) {
      // The greedy pass only selects; the stored alignment is the banded one.
      ls = 0, l1 = b1, l2 = b2, rs = 0, r1 = e1, r2 = e2;
      // The kernels start from the score passed in and leave the ends alone when nothing improves,
      // hence the reset. The entropies stay those of the greedy stretches.
      band_extend_left(costs_, A_, b1, room_l1, B_, b2, room_l2, X, &ls, &l1, &l2, f_);
      band_extend_right(costs_, A_, e1, room_r1, B_, e2, room_r2, X, &rs, &r1, &r2, f_);
      total = static_cast<int>(S + ls + rs);
    }
    CreateMA(l1, l2, r1, r2, ls, rs, tl_, pred, c1, c2, total, std::min(ent1, ent2), f_);
  }

  // One walk from the head of the list; true when it must start again (unorderable pair).
  bool walk_once() {
    tuple* first = tl_->head;
    int head_score = 0;  // most lists hold one or two tuples: score the head once
    // A chain must begin with a positive score; from there acc never falls, as each later step
    // accepts only a score at least as high.
    while (first && (head_score = score(first)) <= 0) {
      tl_->head = first->next;
      release_tuple(f_, first);
      first = tl_->head;
    }
    if (!first) return false;

    tuple* last = first;
    tuple* prev = nullptr;
    int64_t acc = head_score;
    int64_t prev_acc = 0;
    for (;;) {
      tuple* next = last->next;
      if (!next) {
        close(first, last, acc, nullptr);
        return false;
      }
      const int s = score(next);
      const int64_t g = link(last, next, s);
      const int64_t total = acc + g + s;

      // The join must beat both parts alone: with acc 50 and s 30, a link of -10 gives 70 and
      // joins, one of -35 gives 45 and does not.
      if (total > std::max<int64_t>(acc, s)) {
        // Look ahead for a later tuple that joins better directly than through next.
        tuple* jump = nullptr;
        for (tuple* nn = next->next; nn && within_rho(last, nn); nn = nn->next) {
          const int sn = score(nn);
          if (sn <= s) continue;
          const int64_t direct = link(last, nn, sn) + sn;
          if (direct <= 0) continue;
          // With g -10, s 20, a link of -15 from next to nn and sn 40, via is 35; a direct link of
          // -4 gives 36, so next is bypassed. The first such tuple is taken, not the best.
          const int64_t via = g + s + link(next, nn, sn) + sn;
          if (direct > via) {
            jump = nn;
            break;
          }
        }
        if (jump) {
          if (unorderable(last, jump)) {
            drop_unorderable(last, jump, !prev || last->size > jump->size ? next : last);
            return true;
          }
          trim(last, jump);
          release_tuples(f_, next, jump);
          last->next = jump;
          continue;
        }
        if (unorderable(last, next)) {
          drop_unorderable(last, next, !prev || last->size > next->size ? next : last);
          return true;
        }
        // total was computed before this cut and is not rescored; the overlap price in link stands
        // for the lost letters.
        trim(last, next);
        prev = last;
        prev_acc = acc;
        acc = total;
        last = next;
        continue;
      }

      // next replaces last.
      if (prev && within_rho(prev, next)) {
        // prev_acc is the chain's score without last. With prev_acc 60, acc 75, s 30 and a link of
        // -10 the exchange gives 80, so last goes; prev stays, and the new last can be replaced in
        // turn.
        const int64_t g2 = link(prev, next, s);
        if (prev_acc + g2 + s >= std::max<int64_t>(acc, s)) {
          if (unorderable(prev, next)) {
            drop_unorderable(prev, next, last);
            return true;
          }
          trim(prev, next);
          prev->next = next;
          release_tuple(f_, last);
          acc = prev_acc + g2 + s;
          last = next;
          continue;
        }
      }

      // next is skipped.
      tuple* nn = next->next;
      if (nn && within_rho(last, nn)) {
        const int64_t c = link(last, nn, s);
        const int sn = score(nn);
        if (acc + c + sn >= std::max<int64_t>(acc, sn)) {
          if (unorderable(last, nn)) {
            drop_unorderable(last, nn, !prev || last->size > nn->size ? next : last);
            return true;
          }
          trim(last, nn);
          last->next = nn;
          release_tuple(f_, next);
          prev = last;
          prev_acc = acc;
          acc = acc + c + sn;
          last = nn;
          continue;
        }
      }

      if (acc > s) {
        // The chain stays open; next stands alone.
        if (s <= threshold()) {
          last->next = next->next;
          release_tuple(f_, next);
        } else {
          // Passing last as predecessor makes the cut move last->next past next, so the open chain
          // meets the following tuple in the next round.
          close(next, next, s, last);
        }
        continue;
      }

      // first is the list head whenever a chain ends, hence the null predecessor; cutting the run
      // makes next the new head.
      if (acc <= threshold())
        drop_run(nullptr, first, last);
      else
        close(first, last, acc, nullptr);
      first = last = next;
      acc = s;
      prev = nullptr;
    }
  }

  tuple_list* tl_;
  const std::uint8_t* A_;
  int n1_;
  const std::uint8_t* B_;
  int n2_;
  feature* f_;
  int off_;
  const kernel_costs costs_;
  const int rho_, lag_, xdrop_, matrix_max_, span_min_;
  const double entropy_min_;
  const int limit_;
};

}  // namespace

int Assemble(const search_context& run, tuple_list* tl, const std::uint8_t* A, int n1, const std::uint8_t* B,
             int n2, feature* f) {
  chain_walk(run, tl, A, n1, B, n2, f).run();
  return 0;
}

MA* CreateMA(int left1, int left2, int right1, int right2, int left_score, int right_score,
             tuple_list* tl, tuple* pred, tuple* first, tuple* last, int score, double entropy,
             feature* f) {
  // Zeroed memory supplies the null next link that the tail append relies on.
  auto* ma = static_cast<MA*>(xcalloc(1, sizeof(MA), "ma", "CreateMA"));
  ma->left1 = left1;
  ma->left2 = left2;
  ma->right1 = right1;
  ma->right2 = right2;
  ma->left_score = left_score;
  ma->right_score = right_score;
  ma->score = score;
  ma->entropy = static_cast<float>(entropy);
  ma->chunk1 = f->chunk1;
  ma->chunk2 = f->chunk2;
  ma->reverse = static_cast<std::int8_t>(f->reverse);

  cut_run(tl, pred, last);
  ma->tuples = first;
  // cut_run has ended the run with a null, so only the moved tuples change; end_pos - diag is then
  // the end in A.
  for (tuple* t = first; t; t = t->next) t->diag -= f->diag_offset;

  if (f->alignments.tail)
    f->alignments.tail->next = ma;
  else
    f->alignments.head = ma;
  f->alignments.tail = ma;
  ++f->counters.align_detected;
  return ma;
}

void free_alignment(MA* a) {
  release_tuples(nullptr, a->tuples);
  std::free(a);
}

void append_MA_list(MA_list* to, MA_list* from) {
  if (!from->head) return;
  if (to->tail)
    to->tail->next = from->head;
  else
    to->head = from->head;
  to->tail = from->tail;
  *from = MA_list{nullptr, nullptr};
}

void free_MA_list(MA_list* l) {
  for (MA* m = l->head; m;) {
    MA* n = m->next;
    free_alignment(m);
    m = n;
  }
  *l = MA_list{nullptr, nullptr};
}

// ACGTA holds three different trinucleotides at 1/3 each, giving log2(3), about 1.58 bits; a
// single repeated letter gives 0.
double trinucleotide_entropy(const std::uint8_t* text, int p, int L) {
  if (L < 3) return 0.0;
  // A C G T R Y N U -> 0 1 2 3 0 1 0 3; the other codes count as A; lower case as upper.
  static constexpr int kTwoBits[16] = {0, 1, 2, 3, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0};
  int count[64] = {};
  int a = kTwoBits[text[p] & 15];
  int b = kTwoBits[text[p + 1] & 15];
  for (int i = 2; i < L; ++i) {
    const int c = kTwoBits[text[p + i] & 15];
    ++count[16 * a + 4 * b + c];
    a = b;
    b = c;
  }
  const double n = L - 2;
  double sum = 0.0;
  for (int k = 0; k < 64; ++k) {
    if (count[k] == 0) continue;
    const double q = count[k] / n;
    sum += q * (std::log(q) / kLn2);
  }
  return -sum;
}

// For positive t, 100 gives 7 (top 127) and 127 gives 8 (top 255). The cast precedes the addition
// so that the largest int does not overflow.
int first_raising_bits(int t) { return t > 0 ? std::bit_width(static_cast<unsigned>(t) + 1) : 0; }

void record_candidate_score(feature* f, int score, int limit) {
  const int k = score > 0 ? std::bit_width(static_cast<unsigned>(score)) : 0;
  const int top = static_cast<int>((std::int64_t{1} << k) - 1);
  // before excludes this candidate: with limit 3 the first three of a bit length pass and the
  // fourth raises.
  const int before = f->TUcount[k]++;
  if (before < limit) return;
  int t = f->min_score_display.load(std::memory_order_relaxed);
  if (t >= top) return;
  // A failed exchange reloads t, so the loop also ends once another thread has set top or more,
  // and the threshold is never lowered.
  while (t < top && !f->min_score_display.compare_exchange_weak(t, top)) {
  }
  ++f->raises;
  f->raised_bits |= std::uint32_t{1} << k;
}

void write_raise_warnings(std::uint32_t bits, progress_line* progress) {
  if (bits == 0) return;
  std::fputs("\n", stderr);
  print_warning_on(progress, "-O limit reached => increasing score threshold");
  for (int k = 0; k < 32; ++k)
    if (bits >> k & 1)
      std::fprintf(stderr, "  the ungapped score threshold is now set to %ld\n",
                   static_cast<long>((std::int64_t{1} << k) - 1));
  std::fputs("  alignments that score below it are no longer found; a larger -O keeps them, at the "
             "cost of memory and time\n",
             stderr);
}
