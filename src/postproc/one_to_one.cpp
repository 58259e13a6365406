#include "postproc/one_to_one.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "align/assemble.h"
#include "core/feature.h"
#include "core/messages.h"
#include "output/hit.h"
#include "output/reconstruct.h"
#include "output/variants.h"
#include "postproc/filter.h"
#include "postproc/sort.h"
#include "scoring/setup.h"

namespace {

// Merged intervals of bases already kept on one genome; a position is record << 32 | offset.
class coverage {
 public:
  bool overlaps(std::int64_t b, std::int64_t e) const {
    auto it = parts_.upper_bound(b);
    if (it != parts_.begin() && std::prev(it)->second > b) return true;
    return it != parts_.end() && it->first < e;
  }
  // Marks in taken[0, e - b) the bases of [b, e) already kept.
  void mark(std::int64_t b, std::int64_t e, std::vector<char>& taken) const {
    taken.assign(static_cast<std::size_t>(e - b), 0);
    auto it = parts_.upper_bound(b);
    if (it != parts_.begin()) --it;
    for (; it != parts_.end() && it->first < e; ++it)
      for (std::int64_t x = std::max(b, it->first); x < std::min(e, it->second); ++x)
        taken[static_cast<std::size_t>(x - b)] = 1;
  }
  std::int64_t size() const {
    std::int64_t n = 0;
    for (const auto& [b, e] : parts_) n += e - b;
    return n;
  }
  void add(std::int64_t b, std::int64_t e) {
    if (b >= e) return;
    auto it = parts_.upper_bound(b);
    if (it != parts_.begin() && std::prev(it)->second >= b) --it;
    while (it != parts_.end() && it->first <= e) {
      b = std::min(b, it->first);
      e = std::max(e, it->second);
      it = parts_.erase(it);
    }
    parts_.emplace(b, e);
  }

 private:
  std::map<std::int64_t, std::int64_t> parts_;
};

std::int64_t at(int record, long offset) { return std::int64_t{record} << 32 | offset; }

// One column of an alignment: positions on the processed strand (p on the first text, q on
// the second), -1 where the column holds no base of that text; tuple and offset in it for
// tuple columns, tuple -1 otherwise.
struct column {
  int p, q;
  int tuple, offset;
};

struct column_list final : column_sink {
  std::vector<column> cols;
  int tuple_index = -1;
  void pair(int p, int q) override { cols.push_back({p, q, -1, 0}); }
  void tuple_pairs(int p, int q, int length) override {
    ++tuple_index;
    for (int i = 0; i < length; ++i) cols.push_back({p + i, q + i, tuple_index, i});
  }
  void gap1(int p, bool) override { cols.push_back({p, -1, -1, 0}); }
  void gap2(int q, bool) override { cols.push_back({-1, q, -1, 0}); }
};

// The strand's texts of an alignment, and what its pieces are scored and filtered with.
struct texts {
  const std::uint8_t* t1;
  const std::uint8_t* t2;
  long size1;
  const filter_params& filter;
  int min_score;  // a piece scoring no more would not be reported on its own (-E)
};

// The score an alignment of a first-file record must exceed to pass -E, as the run's filter
// and the E-values of the output reckon it.
class score_floors {
 public:
  explicit score_floors(const result_context& ctx) : ctx_(ctx), floor_(static_cast<std::size_t>(ctx.first.nbchunks), -1) {}
  int of(int chunk1) {
    int& f = floor_[static_cast<std::size_t>(chunk1)];
    if (f < 0) {
      const std::int64_t m = ctx_.opt.chunk != 0 ? ctx_.first.chunksize[chunk1] : search_space1(ctx_.opt, ctx_.first.size);
      int display = 0;
      chunk_thresholds(ctx_.opt, ctx_.der, m, search_space2(ctx_.opt, ctx_.second.size), &display, &f);
      f = std::max(f, 0);
    }
    return f;
  }

 private:
  const result_context& ctx_;
  std::vector<int> floor_;
};

texts texts_of(const result_context& ctx, const filter_params& filter, score_floors& floors, const MA* a) {
  return {ctx.text1(a->chunk1, a->reverse != 0), ctx.text2(a->chunk2),
          ctx.first.chunksize[a->chunk1], filter, floors.of(a->chunk1)};
}

// Forward-strand interval of the first genome that a covers.
std::pair<long, long> forward_span(const MA* a, long size1) {
  if (a->reverse) return {size1 - a->right1, size1 - a->left1};
  return {a->left1, a->right1};
}

MA* new_alignment() {
  MA* m = static_cast<MA*>(xmalloc(sizeof(MA), "MA", "cut_piece"));
  std::memset(m, 0, sizeof(MA));
  return m;
}

// Score of the columns [s, e] with the run's matrix and gap costs.
std::int32_t columns_score(const std::vector<column>& cols, std::size_t s, std::size_t e,
                           const texts& t) {
  std::int64_t score = 0;
  int last_kind = 0;  // 1 pair, 2 gap on the second text, 3 gap on the first text
  for (std::size_t i = s; i <= e; ++i) {
    const column& c = cols[i];
    int kind = c.p >= 0 && c.q >= 0 ? 1 : c.q < 0 ? 3 : 2;
    if (kind == 1) score += t.filter.costs.matrix[t.t1[c.p]][t.t2[c.q]];
    else score += kind == last_kind ? t.filter.costs.gap_ext : t.filter.costs.gap_open;
    last_kind = kind;
  }
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(score, 0, INT32_MAX));
}

// The piece of a over columns [s, e]: from a's own corner where keep_left (s is then 0),
// else from the tuple column s; likewise at the right end.
MA* cut_piece(const MA* a, const std::vector<column>& cols, std::size_t s, std::size_t e,
              bool keep_left, bool keep_right, const texts& t, feature* scratch) {
  std::vector<const tuple*> tuples;
  for (const tuple* x = a->tuples; x; x = x->next) tuples.push_back(x);
  const int first = keep_left ? 0 : cols[s].tuple;
  const int last = keep_right ? static_cast<int>(tuples.size()) - 1 : cols[e].tuple;
  MA* m = new_alignment();
  tuple** link = &m->tuples;
  for (int k = first; k <= last; ++k) {
    const tuple* x = tuples[static_cast<std::size_t>(k)];
    int begin = k == first && !keep_left ? cols[s].offset : 0;
    int end = k == last && !keep_right ? cols[e].offset + 1 : x->size;
    *link = CreateTuple(x->end_pos - (x->size - end), x->diag, end - begin);
    link = &(*link)->next;
  }
  const tuple* head = m->tuples;
  const tuple* tail = head;
  while (tail->next) tail = tail->next;
  m->left1 = keep_left ? a->left1 : head->end_pos - head->diag - head->size;
  m->left2 = keep_left ? a->left2 : head->end_pos - head->size;
  m->right1 = keep_right ? a->right1 : tail->end_pos - tail->diag;
  m->right2 = keep_right ? a->right2 : tail->end_pos;
  m->score = columns_score(cols, s, e, t);
  m->chunk1 = a->chunk1;
  m->chunk2 = a->chunk2;
  m->reverse = a->reverse;
  m->entropy = 6.0f;  // the largest: the statistics pass takes the smaller of its tables
  filter_alignment_with(scratch, t.filter, m, t.t1, t.t2);
  return m;
}

// Divergent columns, marked 1 in the result (empty when there is none): the pairs of any
// window of kDivergentWindow consecutive pairs with fewer than kDivergentIdentical identical
// ones (every pair when the alignment holds fewer than a window and is below that
// proportion), the gap columns between two such pairs, except where such windows span at
// most kDivergentIsland pairs inside the alignment; the end stretches of up to a window
// below that proportion; and every column of a gap run longer than kLongGap.
std::vector<char> divergent_columns(const std::vector<column>& cols, const texts& t) {
  const std::size_t n = cols.size();
  std::vector<char> identical(n, 0);
  std::vector<std::size_t> pairs;  // column index of each pair
  std::vector<int> same(1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const column& c = cols[i];
    if (c.p < 0 || c.q < 0) continue;
    const int x = normal_base(t.t1[c.p]);
    identical[i] = x == normal_base(t.t2[c.q]) && x != 6;
    pairs.push_back(i);
    same.push_back(same.back() + identical[i]);
  }
  std::vector<char> mask;
  auto mark = [&mask, n](std::size_t b, std::size_t e) {
    if (mask.empty()) mask.assign(n, 0);
    std::fill(mask.begin() + static_cast<std::ptrdiff_t>(b), mask.begin() + static_cast<std::ptrdiff_t>(e), 1);
  };
  const std::size_t m = pairs.size(), w = kDivergentWindow;
  if (m < w) {
    if (static_cast<std::size_t>(same[m]) * w < static_cast<std::size_t>(kDivergentIdentical) * m) mark(0, n);
    return mask;
  }
  // Windows below the floor, merged into runs of pairs [b, e). A short run with pairs of the
  // alignment on both sides stays: its flanks place it, as whole-genome aligners align
  // through such a stretch between two anchors.
  auto mark_run = [&](std::size_t b, std::size_t e) {
    if (b > 0 && e < m && e - b <= static_cast<std::size_t>(kDivergentIsland)) return;
    mark(pairs[b], pairs[e - 1] + 1);
  };
  std::size_t run_b = 0, run_e = 0;
  for (std::size_t k = 0; k + w <= m; ++k) {
    if (same[k + w] - same[k] >= kDivergentIdentical) continue;
    if (run_e > run_b && k <= run_e) {
      run_e = k + w;
    } else {
      if (run_e > run_b) mark_run(run_b, run_e);
      run_b = k, run_e = k + w;
    }
  }
  if (run_e > run_b) mark_run(run_b, run_e);
  // A diverged tail shorter than a window hides in the windows that hold well-aligned pairs
  // beside it: at each end, the stretch of at most a window's columns with the lowest score
  // (identical pairs W - I, other columns -I) goes when that score is negative, that is
  // when fewer than the floor's share of its columns are identical pairs.
  const std::size_t cap = std::min(n, w);
  const long gain = kDivergentWindow - kDivergentIdentical, loss = -kDivergentIdentical;
  long score = 0, lowest = 0;
  std::size_t cut = 0;
  for (std::size_t i = 0; i < cap; ++i) {
    score += identical[i] ? gain : loss;
    if (score < lowest) lowest = score, cut = i + 1;
  }
  if (cut > 0) mark(0, cut);
  score = 0, lowest = 0, cut = n;
  for (std::size_t i = n; i-- > n - cap;) {
    score += identical[i] ? gain : loss;
    if (score < lowest) lowest = score, cut = i;
  }
  if (cut < n) mark(cut, n);
  for (std::size_t i = 0; i < n;) {
    if (cols[i].p >= 0 && cols[i].q >= 0) {
      ++i;
      continue;
    }
    const bool first_text = cols[i].q < 0;
    std::size_t j = i;
    while (j < n && (cols[j].p < 0 || cols[j].q < 0) && (cols[j].q < 0) == first_text) ++j;
    if (j - i > static_cast<std::size_t>(kLongGap)) mark(i, j);
    i = j;
  }
  return mask;
}

// Cuts a where kept bases or divergent columns are: the pieces over its other columns, into
// out, those that would not pass -E on their own left out when significant_only. Returns true
// when a stays whole after all (nothing of it was taken).
bool cut_alignment(const MA* a, const texts& t, const std::vector<column>& cols,
                   const std::vector<char>& divergent, const coverage& kept1,
                   const coverage& kept2, bool significant_only, feature* scratch,
                   std::vector<MA*>& out) {
  if (cols.empty()) return false;
  const std::pair<long, long> span = forward_span(a, t.size1);
  const long fb = span.first, fe = span.second;  // a lambda below reads fb (clang 14 cannot capture bindings)
  std::vector<char> taken1, taken2;
  kept1.mark(at(a->chunk1, fb), at(a->chunk1, fe), taken1);
  kept2.mark(at(a->chunk2, a->left2), at(a->chunk2, a->right2), taken2);
  auto taken_p = [&](int p) {
    return taken1[static_cast<std::size_t>((a->reverse ? t.size1 - 1 - p : p) - fb)] != 0;
  };
  auto taken_q = [&](int q) { return taken2[static_cast<std::size_t>(q - a->left2)] != 0; };
  auto is_free_col = [&](const column& c) {
    return !(c.p >= 0 && taken_p(c.p)) && !(c.q >= 0 && taken_q(c.q));
  };
  auto is_free = [&](std::size_t i) { return (divergent.empty() || !divergent[i]) && is_free_col(cols[i]); };
  // Bases inside the corners that no column holds keep the original corner only when free.
  auto free_between = [&](int p0, int p1, int q0, int q1) {
    for (int p = p0; p < p1; ++p)
      if (taken_p(p)) return false;
    for (int q = q0; q < q1; ++q)
      if (taken_q(q)) return false;
    return true;
  };
  int p_lo = a->right1, q_lo = a->right2, p_hi = a->left1, q_hi = a->left2;
  for (const column& c : cols) {
    if (c.p >= 0) p_lo = std::min(p_lo, c.p), p_hi = std::max(p_hi, c.p + 1);
    if (c.q >= 0) q_lo = std::min(q_lo, c.q), q_hi = std::max(q_hi, c.q + 1);
  }
  const bool lead_free = free_between(a->left1, p_lo, a->left2, q_lo);
  const bool trail_free = free_between(p_hi, a->right1, q_hi, a->right2);

  const std::size_t n = cols.size();
  for (std::size_t i = 0; i < n;) {
    if (!is_free(i)) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j + 1 < n && is_free(j + 1)) ++j;
    const bool keep_left = i == 0 && lead_free, keep_right = j + 1 == n && trail_free;
    if (keep_left && keep_right) return true;
    std::size_t s = i, e = j;
    if (!keep_left)
      while (s < e && cols[s].tuple < 0) ++s;
    if (!keep_right)
      while (e > s && cols[e].tuple < 0) --e;
    const bool ends_ok = (keep_left || cols[s].tuple >= 0) && (keep_right || cols[e].tuple >= 0);
    long pairs = 0;
    for (std::size_t k = s; ends_ok && k <= e; ++k) pairs += cols[k].p >= 0 && cols[k].q >= 0;
    if (ends_ok && pairs >= kMinPiecePairs) {
      MA* m = cut_piece(a, cols, s, e, keep_left, keep_right, t, scratch);
      if (significant_only && m->score <= t.min_score) free_alignment(m);
      else out.push_back(m);
    }
    i = j + 1;
  }
  return false;
}

bool ranks_before(const MA* x, const MA* y) {
  if (x->score != y->score) return x->score > y->score;
  if (x->chunk1 != y->chunk1) return x->chunk1 < y->chunk1;
  if (x->chunk2 != y->chunk2) return x->chunk2 < y->chunk2;
  if (x->reverse != y->reverse) return x->reverse < y->reverse;
  if (x->left1 != y->left1) return x->left1 < y->left1;
  if (x->left2 != y->left2) return x->left2 < y->left2;
  if (x->right1 != y->right1) return x->right1 < y->right1;
  return x->right2 < y->right2;
}

// Links the alignments into a list ordered as a run orders its result: strand lists per
// first-file record sorted, merged, then the final ordering.
MA_list order_as_run(const sort_keys& keys, std::vector<MA*> all) {
  std::sort(all.begin(), all.end(), [](const MA* x, const MA* y) {
    if (x->chunk1 != y->chunk1) return x->chunk1 < y->chunk1;
    if (x->reverse != y->reverse) return x->reverse < y->reverse;
    if (x->chunk2 != y->chunk2) return x->chunk2 < y->chunk2;
    if (x->left2 != y->left2) return x->left2 < y->left2;
    return x->left1 < y->left1;
  });
  auto link = [&all](std::size_t b, std::size_t e) {
    MA_list l{nullptr, nullptr};
    for (std::size_t k = b; k < e; ++k) {
      all[k]->next = nullptr;
      if (l.tail) l.tail->next = all[k];
      else l.head = all[k];
      l.tail = all[k];
    }
    return l;
  };
  const borrowing_record forward(InitFeature());
  const borrowing_record backward(InitFeature());
  feature* fw = forward.get();
  feature* rv = backward.get();
  MA_list result{nullptr, nullptr};
  for (std::size_t i = 0; i < all.size();) {
    const std::int32_t c1 = all[i]->chunk1;
    std::size_t mid = i;
    while (mid < all.size() && all[mid]->chunk1 == c1 && !all[mid]->reverse) ++mid;
    std::size_t j = mid;
    while (j < all.size() && all[j]->chunk1 == c1) ++j;
    fw->alignments = link(i, mid);
    rv->alignments = link(mid, j);
    if (fw->alignments.head) sort_strand_list(fw, keys);
    if (rv->alignments.head) sort_strand_list(rv, keys);
    add_chunk_alignments(&result, fw, rv, keys);
    i = j;
  }
  final_ordering(&result, keys);
  return result;
}

// The span of an alignment on each genome: first record and forward-strand interval, second
// record and interval.
struct spans {
  std::int64_t b1, e1, b2, e2;
};

spans spans_of(const MA* a, long size1) {
  const auto [fb, fe] = forward_span(a, size1);
  return {at(a->chunk1, fb), at(a->chunk1, fe), at(a->chunk2, a->left2), at(a->chunk2, a->right2)};
}

using intervals = std::vector<std::pair<std::int64_t, std::int64_t>>;

void merge(intervals& v) {
  std::sort(v.begin(), v.end());
  std::size_t n = 0;
  for (const auto& x : v) {
    if (n > 0 && x.first <= v[n - 1].second) v[n - 1].second = std::max(v[n - 1].second, x.second);
    else v[n++] = x;
  }
  v.resize(n);
}

// A gap-free run of pairs of an alignment, on one genome: the interval [b, e) there (record
// << 32 | offset, forward strand) and how it pairs those bases: with the other genome's record
// `other`, on a strand, along a diagonal (second position minus first on the forward strand,
// or their sum on the reverse one). Two alignments pair a base alike when these agree.
struct run {
  std::int64_t b, e;
  int other;
  bool reverse;
  long diagonal;
  bool pairs_alike(const run& r) const {
    return other == r.other && reverse == r.reverse && diagonal == r.diagonal;
  }
};

// The runs of pairs of an alignment on each genome, sorted by start.
struct paired_bases {
  std::vector<run> first, second;
};

paired_bases paired_of(const MA* a, const std::vector<column>& cols, long size1) {
  paired_bases r;
  auto fwd = [&](int p) -> long { return a->reverse ? size1 - 1 - p : p; };
  for (std::size_t i = 0; i < cols.size();) {
    if (cols[i].p < 0 || cols[i].q < 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j + 1 < cols.size() && cols[j + 1].p == cols[j].p + 1 && cols[j + 1].q == cols[j].q + 1) ++j;
    const long p0 = fwd(cols[i].p), p1 = fwd(cols[j].p);
    const long diagonal = a->reverse ? cols[i].q + p0 : cols[i].q - p0;
    const bool rev = a->reverse != 0;
    r.first.push_back({at(a->chunk1, std::min(p0, p1)), at(a->chunk1, std::max(p0, p1) + 1), a->chunk2, rev, diagonal});
    r.second.push_back({at(a->chunk2, cols[i].q), at(a->chunk2, cols[j].q + 1), a->chunk1, rev, diagonal});
    i = j + 1;
  }
  auto by_start = [](const run& x, const run& y) { return x.b < y.b; };
  std::sort(r.first.begin(), r.first.end(), by_start);
  std::sort(r.second.begin(), r.second.end(), by_start);
  return r;
}

// Adds to the covers of both genomes (per pair of records, and of all) the bases of a outside
// its divergent columns: the span from the first to the last pair of each stretch of at least
// kMinPiecePairs pairs, its inner gaps included as an alignment's span includes them.
void cover(const MA* a, const std::vector<column>& cols, const std::vector<char>& divergent,
           long size1, std::pair<coverage, coverage>& pair, std::pair<coverage, coverage>& all) {
  auto fwd = [&](int p) -> long { return a->reverse ? size1 - 1 - p : p; };
  long pairs = 0, p_lo = 0, p_hi = 0, q_lo = 0, q_hi = 0;
  auto flush = [&] {
    if (pairs >= kMinPiecePairs) {
      const std::int64_t b1 = at(a->chunk1, p_lo), e1 = at(a->chunk1, p_hi + 1);
      const std::int64_t b2 = at(a->chunk2, q_lo), e2 = at(a->chunk2, q_hi + 1);
      pair.first.add(b1, e1), all.first.add(b1, e1);
      pair.second.add(b2, e2), all.second.add(b2, e2);
    }
    pairs = 0;
  };
  for (std::size_t i = 0; i < cols.size(); ++i) {
    if (!divergent.empty() && divergent[i]) {
      flush();
      continue;
    }
    const column& c = cols[i];
    if (c.p < 0 || c.q < 0) continue;
    const long p = fwd(c.p);
    if (pairs++ == 0) p_lo = p_hi = p, q_lo = q_hi = c.q;
    p_lo = std::min(p_lo, p), p_hi = std::max(p_hi, p);
    q_lo = std::min<long>(q_lo, c.q), q_hi = std::max<long>(q_hi, c.q);
  }
  flush();
}

// Appends to out the bases of [b, e) that the runs of a contender pair, except those that the
// kept alignment's runs pair alike. Runs of one alignment do not overlap on a genome.
void add_overlap(const std::vector<run>& contender, const std::vector<run>& kept, std::int64_t b,
                 std::int64_t e, intervals& out) {
  auto first_reaching = [](const std::vector<run>& v, std::int64_t x) {
    auto it = std::partition_point(v.begin(), v.end(), [x](const run& r) { return r.e <= x; });
    return it;
  };
  for (auto c = first_reaching(contender, b); c != contender.end() && c->b < e; ++c) {
    std::int64_t from = std::max(b, c->b);
    const std::int64_t to = std::min(e, c->e);
    for (auto k = first_reaching(kept, from); k != kept.end() && k->b < to && from < to; ++k) {
      if (!k->pairs_alike(*c)) continue;
      if (k->b > from) out.emplace_back(from, k->b);
      from = std::max(from, k->e);
    }
    if (from < to) out.emplace_back(from, to);
  }
}

// For each kept alignment, the bases of its spans that another alignment of order (not the
// one it comes from, parent[k] in order) pairs while scoring at least kDoubtShare tenths of
// it, other than as the kept one pairs them. paired(m) gives the runs of pairs of m.
template <typename Paired>
doubtful_bases find_doubts(const std::vector<const MA*>& order, const std::vector<spans>& span,
                           const std::vector<MA*>& kept, const std::vector<std::size_t>& parent,
                           const std::vector<spans>& kept_span, Paired paired) {
  // Per genome, the alignments' indices by span start, and the longest span, to find those
  // that reach into an interval.
  struct by_start {
    std::vector<std::size_t> idx;
    std::int64_t longest = 0;
  } g1, g2;
  for (std::size_t i = 0; i < order.size(); ++i) {
    g1.idx.push_back(i), g2.idx.push_back(i);
    g1.longest = std::max(g1.longest, span[i].e1 - span[i].b1);
    g2.longest = std::max(g2.longest, span[i].e2 - span[i].b2);
  }
  std::sort(g1.idx.begin(), g1.idx.end(), [&](std::size_t x, std::size_t y) { return span[x].b1 < span[y].b1; });
  std::sort(g2.idx.begin(), g2.idx.end(), [&](std::size_t x, std::size_t y) { return span[x].b2 < span[y].b2; });
  // Contender and kept alignment whose spans meet, on the first genome (0) or the second.
  struct meeting {
    std::size_t i, k;
    int genome;
  };
  std::vector<meeting> met;
  auto scan = [&](const by_start& g, std::int64_t spans::*b, std::int64_t spans::*e, std::size_t k,
                  int genome) {
    const std::int64_t kb = kept_span[k].*b, ke = kept_span[k].*e;
    const std::int64_t floor = std::int64_t{kept[k]->score} * kDoubtShare;
    auto hi = std::partition_point(g.idx.begin(), g.idx.end(),
                                   [&](std::size_t i) { return span[i].*b < ke; });
    for (auto it = hi; it != g.idx.begin();) {
      const std::size_t i = *--it;
      if (span[i].*b + g.longest <= kb) break;
      if (i == parent[k] || std::int64_t{order[i]->score} * 10 < floor || span[i].*e <= kb) continue;
      met.push_back({i, k, genome});
    }
  };
  for (std::size_t k = 0; k < kept.size(); ++k) {
    scan(g1, &spans::b1, &spans::e1, k, 0);
    scan(g2, &spans::b2, &spans::e2, k, 1);
  }
  std::sort(met.begin(), met.end(), [](const meeting& x, const meeting& y) { return x.i < y.i; });
  doubtful_bases d;
  std::vector<paired_bases> kept_runs(kept.size());
  std::vector<char> walked(kept.size(), 0);
  for (std::size_t m = 0; m < met.size();) {
    const paired_bases pb = paired(order[met[m].i]);
    for (const std::size_t i = met[m].i; m < met.size() && met[m].i == i; ++m) {
      const std::size_t k = met[m].k;
      if (!walked[k]) kept_runs[k] = paired(kept[k]), walked[k] = 1;
      const spans& ks = kept_span[k];
      if (met[m].genome == 0) add_overlap(pb.first, kept_runs[k].first, ks.b1, ks.e1, d.first);
      else add_overlap(pb.second, kept_runs[k].second, ks.b2, ks.e2, d.second);
    }
  }
  merge(d.first);
  merge(d.second);
  return d;
}

// The pairs of an alignment in column order: forward positions on both genomes, and the
// number of identical pairs before each one (one more entry at the end).
struct pair_list {
  std::vector<long> p, q;
  std::vector<int> same;
  // Identity in percent of the window of kRepeatWindow pairs centred on pair i, clipped at the
  // ends, and how many pairs it holds.
  std::pair<double, long> window(std::size_t i) const {
    const std::size_t half = kRepeatWindow / 2;
    const std::size_t b = i > half ? i - half : 0, e = std::min(p.size(), i + half + 1);
    return {100.0 * (same[e] - same[b]) / static_cast<double>(e - b), static_cast<long>(e - b)};
  }
};

pair_list pairs_of(const MA* a, const std::vector<column>& cols, const texts& t) {
  pair_list r;
  r.same.push_back(0);
  for (const column& c : cols) {
    if (c.p < 0 || c.q < 0) continue;
    const int x = normal_base(t.t1[c.p]);
    r.p.push_back(a->reverse ? t.size1 - 1 - c.p : c.p);
    r.q.push_back(c.q);
    r.same.push_back(r.same.back() + (x == normal_base(t.t2[c.q]) && x != 6));
  }
  return r;
}

// A SNP of a kept alignment: its pair's index there, positions on both genomes, and the
// identity of the kept alignment around it.
struct snp_site {
  std::size_t kept;
  long p, q;
  double identity;
};

// The SNPs of the kept alignments that another alignment of order (not the one each comes
// from) pairs otherwise, on either genome, and more identically around the base; as
// record << 32 | first-genome position, sorted. walk(m) gives the pairs of m.
template <typename Walk>
std::vector<std::int64_t> find_repeat_snps(const std::vector<const MA*>& order, const std::vector<spans>& span,
                                           const std::vector<MA*>& kept, const std::vector<std::size_t>& parent,
                                           Walk walk) {
  std::vector<snp_site> sites;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const pair_list pl = walk(kept[k]);
    for (std::size_t i = 0; i < pl.p.size(); ++i)
      if (pl.same[i + 1] == pl.same[i]) sites.push_back({k, pl.p[i], pl.q[i], pl.window(i).first});
  }
  // Alignments by span start on each genome, to find those that reach a base.
  std::vector<std::size_t> by1(order.size()), by2(order.size());
  std::int64_t longest1 = 0, longest2 = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    by1[i] = by2[i] = i;
    longest1 = std::max(longest1, span[i].e1 - span[i].b1);
    longest2 = std::max(longest2, span[i].e2 - span[i].b2);
  }
  std::sort(by1.begin(), by1.end(), [&](std::size_t x, std::size_t y) { return span[x].b1 < span[y].b1; });
  std::sort(by2.begin(), by2.end(), [&](std::size_t x, std::size_t y) { return span[x].b2 < span[y].b2; });
  struct query {
    std::size_t contender, site;
    int genome;
  };
  std::vector<query> queries;
  auto reach = [&](const std::vector<std::size_t>& by, std::int64_t longest, std::int64_t spans::*b,
                   std::int64_t spans::*e, std::int64_t x, std::size_t s, int genome) {
    auto hi = std::partition_point(by.begin(), by.end(), [&](std::size_t i) { return span[i].*b <= x; });
    for (auto it = hi; it != by.begin();) {
      const std::size_t i = *--it;
      if (span[i].*b + longest <= x) break;
      if (i != parent[sites[s].kept] && span[i].*e > x) queries.push_back({i, s, genome});
    }
  };
  for (std::size_t s = 0; s < sites.size(); ++s) {
    const MA* a = kept[sites[s].kept];
    reach(by1, longest1, &spans::b1, &spans::e1, at(a->chunk1, sites[s].p), s, 0);
    reach(by2, longest2, &spans::b2, &spans::e2, at(a->chunk2, sites[s].q), s, 1);
  }
  std::sort(queries.begin(), queries.end(), [](const query& x, const query& y) {
    return x.contender != y.contender ? x.contender < y.contender : x.site < y.site;
  });
  std::vector<char> flagged(sites.size(), 0);
  for (std::size_t m = 0; m < queries.size();) {
    const std::size_t c = queries[m].contender;
    const MA* o = order[c];
    const pair_list pl = walk(o);
    // Pair indices by position on each genome, to find the pair holding a base.
    std::vector<std::size_t> idx1(pl.p.size()), idx2(pl.p.size());
    for (std::size_t i = 0; i < idx1.size(); ++i) idx1[i] = idx2[i] = i;
    std::sort(idx1.begin(), idx1.end(), [&](std::size_t x, std::size_t y) { return pl.p[x] < pl.p[y]; });
    for (; m < queries.size() && queries[m].contender == c; ++m) {
      const snp_site& st = sites[queries[m].site];
      const MA* a = kept[st.kept];
      if (flagged[queries[m].site]) continue;
      const bool first = queries[m].genome == 0;
      if (first ? o->chunk1 != a->chunk1 : o->chunk2 != a->chunk2) continue;
      const std::vector<long>& key = first ? pl.p : pl.q;
      const std::vector<std::size_t>& idx = first ? idx1 : idx2;  // idx2 is in q order already
      const long x = first ? st.p : st.q;
      auto it = std::lower_bound(idx.begin(), idx.end(), x, [&](std::size_t i, long v) { return key[i] < v; });
      if (it == idx.end() || key[*it] != x) continue;
      const std::size_t j = *it;
      const bool alike = o->chunk1 == a->chunk1 && o->chunk2 == a->chunk2 && pl.p[j] == st.p && pl.q[j] == st.q;
      if (alike) continue;
      const std::pair<double, long> w = pl.window(j);
      if (2 * w.second >= kRepeatWindow && w.first >= st.identity + kRepeatLead) flagged[queries[m].site] = 1;
    }
  }
  std::vector<std::int64_t> out;
  for (std::size_t s = 0; s < sites.size(); ++s)
    if (flagged[s]) out.push_back(at(kept[sites[s].kept]->chunk1, sites[s].p));
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace

one_to_one_set find_one_to_one(const result_context& ctx, const MA* head) {
  const filter_params filter =
      make_filter_params(ctx.opt, ctx.der, ctx.matrix, ctx.tri_pair_freq);
  score_floors floors(ctx);
  std::vector<const MA*> order;
  for (const MA* a = head; a; a = a->next) order.push_back(a);
  std::sort(order.begin(), order.end(), ranks_before);
  one_to_one_set set;
  coverage kept1, kept2;
  const owned_record record(InitFeature());
  feature* scratch = record.get();
  scratch->min_score = -1;
  std::vector<MA*> cut;
  column_list walk;
  // The columns of a over texts t, in walk (reused from one alignment to the next).
  auto walk_columns = [&](const MA* a, const texts& t) -> const std::vector<column>& {
    walk.cols.clear();
    walk.tuple_index = -1;
    walk_alignment(filter.costs, t.t1, t.t2, 0, a, 1, walk_pass::kPsl, walk);
    return walk.cols;
  };
  std::vector<spans> span;
  std::vector<std::size_t> parent;
  std::vector<spans> kept_span;
  std::map<std::pair<int, int>, std::pair<coverage, coverage>> pair_cover;
  std::pair<coverage, coverage> all_cover;
  std::vector<MA*> diverged;  // stretches left out of the set, in the order of their alignments
  for (const MA* a : order) {
    const texts t = texts_of(ctx, filter, floors, a);
    span.push_back(spans_of(a, t.size1));
    const auto [fb, fe] = forward_span(a, t.size1);
    cut.clear();
    walk_columns(a, t);
    const std::vector<char> divergent = divergent_columns(walk.cols, t);
    cover(a, walk.cols, divergent, t.size1, pair_cover[{a->chunk1, a->chunk2}], all_cover);
    if (divergent.empty() && !kept1.overlaps(at(a->chunk1, fb), at(a->chunk1, fe)) &&
        !kept2.overlaps(at(a->chunk2, a->left2), at(a->chunk2, a->right2))) {
      cut.push_back(const_cast<MA*>(a));
    } else if (cut_alignment(a, t, walk.cols, divergent, kept1, kept2, true, scratch, cut)) {
      cut.push_back(const_cast<MA*>(a));
    } else {
      for (MA* m : cut) set.pieces.push_back(m);
      // The diverged stretches of an alignment that keeps a piece: the free runs of its
      // divergent columns, cut as the pieces are.
      if (!cut.empty() && !divergent.empty()) {
        std::vector<char> rest(divergent.size());
        for (std::size_t i = 0; i < rest.size(); ++i) rest[i] = !divergent[i];
        std::vector<MA*> stretches;
        if (cut_alignment(a, t, walk.cols, rest, kept1, kept2, false, scratch, stretches))
          stretches.push_back(cut_piece(a, walk.cols, 0, walk.cols.size() - 1, true, true, t, scratch));
        diverged.insert(diverged.end(), stretches.begin(), stretches.end());
      }
    }
    for (MA* m : cut) {
      const auto [b, e] = forward_span(m, t.size1);
      kept1.add(at(m->chunk1, b), at(m->chunk1, e));
      kept2.add(at(m->chunk2, m->left2), at(m->chunk2, m->right2));
      set.kept.push_back(m);
      parent.push_back(span.size() - 1);
      kept_span.push_back(spans_of(m, t.size1));
    }
  }
  // Kept pieces that came later may hold bases of the stretches, and the stretches of two
  // alignments may meet: each is cut to what neither the set nor an earlier stretch holds.
  for (MA* d : diverged) {
    const texts t = texts_of(ctx, filter, floors, d);
    walk_columns(d, t);
    cut.clear();
    if (cut_alignment(d, t, walk.cols, {}, kept1, kept2, false, scratch, cut)) cut.push_back(d);
    else free_alignment(d);
    for (MA* m : cut) {
      const auto [b, e] = forward_span(m, t.size1);
      kept1.add(at(m->chunk1, b), at(m->chunk1, e));
      kept2.add(at(m->chunk2, m->left2), at(m->chunk2, m->right2));
      const aligned_hit h = make_hit(ctx, m);
      for (variant& v : hit_variants(h))
        set.notes.diverged.push_back({m->chunk1, m->chunk2, h.strand(), std::move(v)});
      free_alignment(m);
    }
  }
  for (const auto& [key, c] : pair_cover)
    set.notes.pair_aligned[key] = {static_cast<long>(c.first.size()), static_cast<long>(c.second.size())};
  set.notes.first_aligned = static_cast<long>(all_cover.first.size());
  set.notes.second_aligned = static_cast<long>(all_cover.second.size());
  set.notes.doubts = find_doubts(order, span, set.kept, parent, kept_span, [&](const MA* a) {
    const texts t = texts_of(ctx, filter, floors, a);
    return paired_of(a, walk_columns(a, t), t.size1);
  });
  set.notes.repeat_snps = find_repeat_snps(order, span, set.kept, parent, [&](const MA* a) {
    const texts t = texts_of(ctx, filter, floors, a);
    return pairs_of(a, walk_columns(a, t), t);
  });
  return set;
}

comparison_notes keep_one_to_one(const result_context& ctx, MA_list* list) {
  one_to_one_set set = find_one_to_one(ctx, list->head);
  std::vector<MA*> kept = set.kept;
  std::sort(kept.begin(), kept.end());
  for (MA* a = list->head; a;) {
    MA* next = a->next;
    if (!std::binary_search(kept.begin(), kept.end(), a)) free_alignment(a);
    a = next;
  }
  *list = order_as_run(make_sort_keys(ctx.opt, &ctx.first), std::move(set.kept));
  return std::move(set.notes);
}
