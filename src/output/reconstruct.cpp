#include "output/reconstruct.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "align/kernels.h"
#include "core/messages.h"
#include "sequence/alphabet.h"

namespace {

constexpr std::int32_t kMinusInf = kMinusInfinity;

enum region_kind { kLeft = 0, kGap = 1, kRight = 2 };

// Function names of the three region operations of each pass, for the warnings.
constexpr const char* kRegionNames[3][3] = {
    {"left_alignment_SG_stats_Border", "alignment_SG_stats_Border",
     "right_alignment_SG_stats_Border"},
    {"display_left_alignment_SG_Border_noflush", "display_alignment_SG_Border_noflush",
     "display_right_alignment_SG_Border_noflush"},
    {"left_alignment_SG_PSL_Border", "alignment_SG_PSL_Border_noflush",
     "right_alignment_SG_PSL_Border"},
};
// Function names in the allocation failure of a move record (gap and right regions).
constexpr const char* kMoveAllocNames[3][3] = {
    {"", "alignment_SG_stats_Border", "right_alignment_SG_stats_Border"},
    {"", "display_alignment_SG_Border_noflush", "display_right_alignment_SG_Border_noflush"},
    {"", "alignment_SG_PSL_Border", "right_alignment_SG_PSL_Border_noflush"},
};

// Column moves of the traceback.
enum move : std::int32_t {
  kPair = 1,
  kGapAOpen = 2,  // gap column holding a base of the first segment, opening
  kGapAExt = 3,
  kGapBOpen = 4,  // gap column holding a base of the second segment, opening
  kGapBExt = 5,
};

// Sum clamped at minus infinity, so that unreachable cells never wrap around.
inline std::int32_t add(std::int32_t a, std::int32_t b) {
  std::int64_t s = std::int64_t{a} + b;
  return s < kMinusInf ? kMinusInf : static_cast<std::int32_t>(s);
}

// The banded affine-gap programme over one region. Segment A has la bases, A[u] at
// a0[astep * (u - 1)]; B likewise. Cells are stored by rows of the shorter segment's index,
// columns by o = (index in the longer) - (index in the shorter) over [lo, hi].
class band_dp {
 public:
  band_dp(const walk_costs& costs, const std::uint8_t* a0, int astep, int la,
          const std::uint8_t* b0, int bstep, int lb, bool wide)
      : matrix_(costs.matrix), open_(costs.gap_open), ext_(costs.gap_ext), a0_(a0), b0_(b0), astep_(astep), bstep_(bstep), a_longer_(la >= lb), ll_(std::max(la, lb)), ls_(std::min(la, lb)) {
    lo_ = -(costs.delta + 1);
    // A narrow band that would miss the far corner is widened to reach it.
    hi_ = (wide || ll_ - ls_ > costs.delta + 1 ? ll_ - ls_ : 0) + costs.delta + 1;
    width_ = hi_ - lo_ + 1;
    std::size_t cells = static_cast<std::size_t>(ls_ + 1) * static_cast<std::size_t>(width_);
    mt_ = static_cast<std::int32_t*>(
        xmalloc(2 * cells * sizeof(std::int32_t), "itable", "int_directtable"));
    in_ = mt_ + cells;
    std::fill(mt_, mt_ + 2 * cells, kMinusInf);
    fill();
  }
  ~band_dp() { std::free(mt_); }
  band_dp(const band_dp&) = delete;
  band_dp& operator=(const band_dp&) = delete;

  std::int32_t mt(int u, int v) const { return cell(mt_, u, v); }
  std::int32_t in(int u, int v) const { return cell(in_, u, v); }
  bool a_longer() const { return a_longer_; }

  std::int32_t score(int u, int v) const {
    const std::uint8_t* a = a0_ + static_cast<std::ptrdiff_t>(astep_) * (u - 1);
    const std::uint8_t* b = b0_ + static_cast<std::ptrdiff_t>(bstep_) * (v - 1);
    return a == b ? kMinusInf : matrix_[*a][*b];
  }

  // One traceback step from (u, v) in state *in_state (u, v > 0): returns the move of the
  // column left behind and updates u, v and the state; 0 when no predecessor matches
  // (warning kind in *bad).
  int step(int& u, int& v, bool& in_state, int& bad) const {
    if (!in_state) {
      std::int32_t here = mt(u, v), s = score(u, v);
      if (here == add(s, mt(u - 1, v - 1))) {
        in_state = false;
      } else if (here == add(s, in(u - 1, v - 1))) {
        in_state = true;
      } else {
        bad = 1;
        return 0;
      }
      --u;
      --v;
      return kPair;
    }
    std::int32_t here = in(u, v);
    const int open = open_, ext = ext_;
    // One base back on the longer segment, then on the shorter one.
    int lu = a_longer_ ? u - 1 : u, lv = a_longer_ ? v : v - 1;
    int su = a_longer_ ? u : u - 1, sv = a_longer_ ? v - 1 : v;
    int nu, nv;
    bool opens;
    if (here == add(open, mt(lu, lv))) {
      nu = lu, nv = lv, opens = true;
    } else if (here == add(open, mt(su, sv))) {
      nu = su, nv = sv, opens = true;
    } else if (here == add(ext, in(lu, lv))) {
      nu = lu, nv = lv, opens = false;
    } else if (here == add(ext, in(su, sv))) {
      nu = su, nv = sv, opens = false;
    } else {
      bad = 2;
      return 0;
    }
    bool base_of_a = nu == u - 1;
    u = nu;
    v = nv;
    in_state = !opens;
    if (base_of_a) return opens ? kGapAOpen : kGapAExt;
    return opens ? kGapBOpen : kGapBExt;
  }

 private:
  std::int32_t cell(const std::int32_t* t, int u, int v) const {
    int il = a_longer_ ? u : v, is = a_longer_ ? v : u;
    int o = il - is;
    if (is < 0 || il < 0 || o < lo_ || o > hi_) return kMinusInf;
    return t[static_cast<std::size_t>(is) * width_ + (o - lo_)];
  }

  void fill() {
    const int open = open_, ext = ext_;
    for (int is = 0; is <= ls_; ++is) {
      std::int32_t* mrow = mt_ + static_cast<std::size_t>(is) * width_;
      std::int32_t* irow = in_ + static_cast<std::size_t>(is) * width_;
      const std::int32_t* mprev = is > 0 ? mrow - width_ : nullptr;
      const std::int32_t* iprev = is > 0 ? irow - width_ : nullptr;
      for (int o = lo_; o <= hi_; ++o) {
        int il = is + o;
        if (il < 0) continue;
        if (il > ll_) break;
        int k = o - lo_;
        if (is == 0 && il == 0) {
          mrow[k] = 0;
          irow[k] = kMinusInf;
          continue;
        }
        if (is == 0 || il == 0) {  // an edge: the gap of the first (is + il) bases
          irow[k] = add(open, (is + il - 1) * ext);
          continue;
        }
        int u = a_longer_ ? il : is, v = a_longer_ ? is : il;
        std::int32_t diag_best = std::max(mprev[k], iprev[k]);
        mrow[k] = add(score(u, v), diag_best);
        // One back on the longer: same row, o - 1; on the shorter: previous row, o + 1.
        std::int32_t ml = k > 0 ? mrow[k - 1] : kMinusInf;
        std::int32_t gap_l = k > 0 ? irow[k - 1] : kMinusInf;
        std::int32_t ms = o < hi_ ? mprev[k + 1] : kMinusInf;
        std::int32_t gap_s = o < hi_ ? iprev[k + 1] : kMinusInf;
        irow[k] = std::max(std::max(add(open, ml), add(open, ms)),
                           std::max(add(ext, gap_l), add(ext, gap_s)));
      }
    }
  }

  const int* const* matrix_;
  int open_, ext_;
  const std::uint8_t* a0_;
  const std::uint8_t* b0_;
  int astep_, bstep_;
  bool a_longer_;
  int ll_, ls_;
  int lo_, hi_, width_;
  std::int32_t* mt_;
  std::int32_t* in_;
};

struct walker {
  const walk_costs& costs;
  const std::uint8_t* text1;
  const std::uint8_t* text2;
  walk_pass pass;
  column_sink& sink;

  void warn(region_kind r, int kind) const {
    print_warning("%s() %d", kRegionNames[static_cast<int>(pass)][r], kind);
  }

  // Gap and right regions: A = text1[b1, b1 + la), B = text2[b2, b2 + lb).
  void forward_region(region_kind r, int b1, int la, int b2, int lb) {
    if (la < 0 || lb < 0) return;
    if (la == 0 || lb == 0) {  // a single gap run, opened by its first column
      for (int i = 0; i < la; ++i) sink.gap1(b1 + i, i == 0);
      for (int i = 0; i < lb; ++i) sink.gap2(b2 + i, i == 0);
      return;
    }
    band_dp dp(costs, text1 + b1, 1, la, text2 + b2, 1, lb, r == kGap);
    auto* moves = static_cast<std::int32_t*>(
        xmalloc(sizeof(std::int32_t) * (static_cast<std::size_t>(la) + lb + 1), "bk",
                kMoveAllocNames[static_cast<int>(pass)][r]));
    int n = 0;
    int u = la, v = lb;
    bool in_state = !(dp.mt(u, v) >= dp.in(u, v));
    while (u > 0 && v > 0) {
      int bad = 0;
      int m = dp.step(u, v, in_state, bad);
      if (m == 0) {  // cannot happen with a consistent programme: give the region up
        warn(r, bad);
        std::free(moves);
        return;
      }
      moves[n++] = m;
    }
    // The rest of one segment: a gap whose leftmost column opens it.
    for (; u > 0; --u) moves[n++] = u == 1 ? kGapAOpen : kGapAExt;
    for (; v > 0; --v) moves[n++] = v == 1 ? kGapBOpen : kGapBExt;
    int cu = 0, cv = 0;
    for (int i = n - 1; i >= 0 && (cu < la || cv < lb); --i) {
      switch (moves[i]) {
        case kPair: sink.pair(b1 + cu++, b2 + cv++); break;
        case kGapAOpen: sink.gap1(b1 + cu++, true); break;
        case kGapAExt: sink.gap1(b1 + cu++, false); break;
        case kGapBOpen: sink.gap2(b2 + cv++, true); break;
        case kGapBExt: sink.gap2(b2 + cv++, false); break;
        default: warn(r, 3); break;
      }
    }
    std::free(moves);
  }

  // Left region ending at the anchor (e1, e2), exclusive: A[u] = text1[e1 - u],
  // B[v] = text2[e2 - v]. Traced from the corner towards the anchor, emitting as it goes.
  void left_region(int e1, int la, int e2, int lb) {
    if (la <= 0 || lb <= 0) return;
    sink.pair(e1 - la, e2 - lb);  // the corner pair
    int u = la - 1, v = lb - 1;
    if (u > 0 && v > 0) {
      band_dp dp(costs, text1 + e1 - 1, -1, la, text2 + e2 - 1, -1, lb, false);
      bool in_state = !(dp.mt(la, lb) >= dp.in(la, lb));
      while (u > 0 && v > 0) {
        int cu = u, cv = v, bad = 0;
        int m = dp.step(u, v, in_state, bad);
        switch (m) {
          case kPair: sink.pair(e1 - cu, e2 - cv); break;
          case kGapAOpen: sink.gap1(e1 - cu, true); break;
          case kGapAExt: sink.gap1(e1 - cu, false); break;
          case kGapBOpen: sink.gap2(e2 - cv, true); break;
          case kGapBExt: sink.gap2(e2 - cv, false); break;
          default:  // cannot happen with a consistent programme: give the rest up
            warn(kLeft, bad);
            return;
        }
      }
    }
    // The rest of one segment, just before the anchor; the column nearest the anchor opens.
    for (; u > 0; --u) sink.gap1(e1 - u, u == 1);
    for (; v > 0; --v) sink.gap2(e2 - v, v == 1);
  }
};

// Statistics sink: the stats counters, the three triplet registers and the four tables.
constexpr std::uint32_t kRegReset = 0xFC000000u;
constexpr std::uint32_t kRegMask = 0xFC00003Fu;

inline void push(std::uint32_t& reg, std::uint32_t v) { reg = ((reg << 2) | v) & kRegMask; }
inline bool valid(std::uint32_t reg) { return (reg & kRegReset) == 0; }

struct stats_sink final : column_sink {
  const std::uint8_t* text1;
  const std::uint8_t* text2;
  std::int32_t* st;
  feature* f;
  std::uint32_t r1 = kRegReset, r2 = kRegReset, rm = kRegReset;

  stats_sink(const std::uint8_t* t1, const std::uint8_t* t2, MA* ma, feature* feat)
      : text1(t1), text2(t2), st(ma->stats), f(feat) {}

  void pair(int p, int q) override {
    std::uint8_t x = text1[p], y = text2[q];
    int nx = normal_base(x), ny = normal_base(y);
    if (nx == ny) {
      push(rm, code_base[x]);
      if (valid(rm)) ++f->tri_count_match[rm];
    } else {
      ++st[kMutCodon1 + p % 3];
      ++st[kMutCodon2 + q % 3];
      rm = kRegReset;
      ++st[(nx ^ ny) == 2 ? kTs : kTv];
    }
    push(r1, code_base[x]);
    if (valid(r1)) ++f->tri_count1[r1];
    push(r2, code_base[y]);
    if (valid(r2)) ++f->tri_count2[r2];
    if (valid(r1) && valid(r2) && r1 != 0 && r2 != 0) ++f->tri_pair_count[r1][r2];
  }
  void gap1(int, bool opens) override {
    rm = kRegReset;
    ++st[kGapCols];
    ++st[kGapCols1];
    if (opens) ++st[kGapOpens1];
  }
  void gap2(int, bool opens) override {
    rm = kRegReset;
    ++st[kGapCols];
    ++st[kGapCols2];
    if (opens) ++st[kGapOpens2];
  }
};

}  // namespace

void column_sink::tuple_pairs(int p, int q, int length) {
  for (int i = 0; i < length; ++i) pair(p + i, q + i);
}

void walk_alignment(const walk_costs& costs, const std::uint8_t* text1, const std::uint8_t* text2,
                    int offset1, const MA* ma, int border, walk_pass pass, column_sink& sink) {
  const tuple* first = ma->tuples;
  if (!first) return;
  walker w{costs, text1, text2, pass, sink};
  auto begin1 = [offset1](const tuple* t) { return t->end_pos - t->diag - t->size + offset1; };
  auto begin2 = [](const tuple* t) { return t->end_pos - t->size; };
  auto end1 = [offset1](const tuple* t) { return t->end_pos - t->diag + offset1; };
  auto end2 = [](const tuple* t) { return t->end_pos; };

  if (border) {
    int l1 = ma->left1 + offset1;
    if (l1 < begin1(first) && begin2(first) - ma->left2 > 0)
      w.left_region(begin1(first), begin1(first) - l1, begin2(first),
                    begin2(first) - ma->left2);
  }
  const tuple* last = first;
  for (const tuple* t = first; t; t = t->next) {
    sink.tuple_pairs(begin1(t), begin2(t), t->size);
    last = t;
    if (border && t->next) {
      const tuple* n = t->next;
      w.forward_region(kGap, end1(t), begin1(n) - end1(t), end2(t), begin2(n) - end2(t));
    }
  }
  if (border) {
    int r1 = ma->right1 + offset1;
    if (end2(last) < ma->right2 && r1 - end1(last) > 0)
      w.forward_region(kRight, end1(last), r1 - end1(last), end2(last),
                       ma->right2 - end2(last));
  }
}

int MA_stats(const walk_costs& costs, const std::uint8_t* text1, const std::uint8_t* text2,
             int offset1, MA* ma, feature* f, int border) {
  stats_sink sink(text1, text2, ma, f);
  walk_alignment(costs, text1, text2, offset1, ma, border, walk_pass::kStats, sink);
  return 0;
}
