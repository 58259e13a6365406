#include "postproc/sort.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/feature.h"

namespace {

constexpr std::int32_t kLowBits = 0x7FFFFFFF;  // the bits the sort and the merges compare

// Stats slots read by the identity keys.
constexpr int kTs = 3;
constexpr int kTv = 4;
constexpr int kGapCols = 5;
constexpr int kGapCols1 = 6;
constexpr int kGapCols2 = 7;

// Truncation toward zero, saturated so that no float value is undefined to convert.
std::int32_t float_to_int(float x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0f) return 2147483647;
  if (x <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<std::int32_t>(x);
}

std::int32_t per_mille_identity(std::int64_t differences, std::int64_t length) {
  if (length == 0) return 0;
  return static_cast<std::int32_t>(1000 - (1000 * differences) / length);
}

std::int32_t masked_key(const MA* a, const sort_keys& k) { return alignment_key(a, k) & kLowBits; }

void append_run(MA_list* l, MA* first, MA* last) {
  if (l->tail) {
    l->tail->next = first;
  } else {
    l->head = first;
  }
  l->tail = last;
}

// The key a run of the grouped sort is classified by: its best (largest compared) key, so
// that a block whose best alignment is not its first one still ranks by that best.
std::int32_t run_key(const MA* first, const MA* last, const sort_keys& k) {
  std::int32_t best = masked_key(first, k);
  for (const MA* x = first; x != last;) {
    x = x->next;
    best = std::max(best, masked_key(x, k));
  }
  return best;
}

// One level of the radix sort over the null-terminated list from head.
MA_list radix_sort(MA* head, int bit, bool grouped, const sort_keys& k) {
  if (!head || (!grouped && !head->next)) {
    MA_list l{head, head};
    return l;
  }
  MA_list ones{nullptr, nullptr};
  MA_list zeros{nullptr, nullptr};
  MA* x = head;
  while (x) {
    MA* last = x;
    if (grouped) {
      while (last->next && alignment_chunk_key(last->next, k) == alignment_chunk_key(last, k)) {
        last = last->next;
      }
    }
    MA* after = last->next;
    const std::int32_t key = grouped ? run_key(x, last, k) : alignment_key(x, k);
    append_run((key & bit) ? &ones : &zeros, x, last);
    x = after;
  }
  if (ones.tail) ones.tail->next = nullptr;
  if (zeros.tail) zeros.tail->next = nullptr;
  if (bit > 1) {
    zeros = radix_sort(zeros.head, bit / 2, grouped, k);
    ones = radix_sort(ones.head, bit / 2, grouped, k);
  }
  if (!ones.head) return zeros;
  if (zeros.head) {
    ones.tail->next = zeros.head;
    ones.tail = zeros.tail;
  }
  return ones;
}

// Merges b into a; take_b(x, y) says whether the head y of b goes before the head x of a.
// The result's tail is the tail of the list whose rest was attached.
template <class TakeB>
MA_list merge_lists(MA_list a, MA_list b, TakeB take_b) {
  if (!a.head) return b;
  if (!b.head) return a;
  MA_list out{nullptr, nullptr};
  MA* x = a.head;
  MA* y = b.head;
  while (x && y) {
    if (take_b(x, y)) {
      append_run(&out, y, y);
      y = y->next;
    } else {
      append_run(&out, x, x);
      x = x->next;
    }
  }
  if (x) {
    out.tail->next = x;
    out.tail = a.tail;
  } else {
    out.tail->next = y;
    out.tail = b.tail;
  }
  return out;
}

// Inserts c (alignments of one chunk1) into l as a block, ordered by chunk1.
void insert_block(MA_list* l, MA_list c) {
  const int c1 = c.head->chunk1;
  if (l->tail->chunk1 < c1) {
    l->tail->next = c.head;
    l->tail = c.tail;
    return;
  }
  if (l->head->chunk1 > c.tail->chunk1 || l->head->chunk1 >= c1) {
    c.tail->next = l->head;
    l->head = c.head;
    return;
  }
  MA* prev = l->head;
  while (prev->next && prev->next->chunk1 < c1) prev = prev->next;
  c.tail->next = prev->next;
  prev->next = c.head;
  if (!c.tail->next) l->tail = c.tail;
}

}  // namespace

sort_keys make_sort_keys(const run_options& opt, const sequence_store* first) {
  sort_keys k;
  k.key = opt.sort_key;
  k.chunk_key = opt.sort_chunk_key;
  k.chunksize1 = first ? first->chunksize : nullptr;
  k.nbchunks1 = first ? first->nbchunks : 1;
  k.mode = opt.sort;
  k.order = opt.sort_order;
  return k;
}

std::int32_t alignment_key(const MA* a, const sort_keys& k) {
  const std::int32_t* s = a->stats;
  switch (k.key) {
    case 0:
      return a->score;
    case 1:
      return float_to_int(a->entropy * 1000.0f);
    case 2:
      return float_to_int(a->mutual_info * 1000.0f);
    case 3:
      return float_to_int(static_cast<float>(a->score) * a->entropy);
    case 4:
      if (a->reverse) return a->left1;
      return (k.chunksize1 ? k.chunksize1[a->chunk1] : 0) - a->right1;
    case 5:
      return 2147483647 - a->left2;
    case 6:
      return per_mille_identity(std::int64_t{s[kTs]} + s[kTv] + s[kGapCols],
                                std::int64_t{a->right2} - a->left2 + s[kGapCols1]);
    case 7:
      return per_mille_identity(std::int64_t{s[kTs]} + s[kTv] + s[kGapCols1],
                                std::llabs(std::int64_t{a->right1} - a->left1));
    case 8:
      return per_mille_identity(std::int64_t{s[kTs]} + s[kTv] + s[kGapCols2],
                                std::int64_t{a->right2} - a->left2);
    default:
      return a->score;
  }
}

std::int64_t alignment_chunk_key(const MA* a, const sort_keys& k) {
  switch (k.chunk_key) {
    case 4:
      return a->chunk1;
    case 5:
    case 6:
    case 7:
      return a->chunk2;
    case 8:
      // Unique for every (chunk1, chunk2) pair, so that different pairs never form one group.
      // In 64 bits: 5*10^4 records a side already pass an int.
      return std::int64_t{a->chunk2} * k.nbchunks1 + a->chunk1;
    default:
      return 0;
  }
}

void sort_MA_list_by(MA_list* list, int bit, int grouped, const sort_keys& k) {
  if (!list->head) return;
  if (list->tail) list->tail->next = nullptr;
  *list = radix_sort(list->head, bit, grouped != 0, k);
  list->tail->next = nullptr;
}

void sort_strand_list(feature* f, const sort_keys& k) {
  MA_list* l = &f->alignments;
  if (!l->head) return;
  if (k.mode < 20) {
    sort_MA_list_by(l, kSortTopBit, 0, k);
    return;
  }
  MA_list out{nullptr, nullptr};
  MA* x = l->head;
  while (x) {
    MA* last = x;
    while (last->next && last->next->chunk2 == x->chunk2) last = last->next;
    MA* after = last->next;
    last->next = nullptr;
    MA_list run{x, last};
    sort_MA_list_by(&run, kSortTopBit, 0, k);
    append_run(&out, run.head, run.tail);
    x = after;
  }
  out.tail->next = nullptr;
  *l = out;
}

MA_list MergeSort_forward_reverse(feature* forward, feature* reverse, const sort_keys& k) {
  MA_list fl = forward ? forward->alignments : MA_list{nullptr, nullptr};
  MA_list rl = reverse ? reverse->alignments : MA_list{nullptr, nullptr};
  // The reverse strand's alignment goes first unless the forward one is strictly before it.
  if (k.mode < 20) {
    return merge_lists(fl, rl, [&k](const MA* f, const MA* r) {
      return masked_key(f, k) <= masked_key(r, k);
    });
  }
  return merge_lists(fl, rl, [&k](const MA* f, const MA* r) {
    if (f->chunk2 != r->chunk2) return r->chunk2 < f->chunk2;
    return masked_key(f, k) <= masked_key(r, k);
  });
}

void sort_chunk_list(MA_list* chunk, const sort_keys& k) {
  // Tens digit 5 keeps the chunk list by increasing chunk2 for the merge by chunk2; its groups
  // are ordered by their best score once, at the end.
  if (k.order >= 6) sort_MA_list_by(chunk, kSortTopBit, 1, k);
  // Tens digit 4: inside its first-file block an alignment goes by its key alone, as with tens
  // digit 1; the final ordering then ranks the blocks by their first, the best.
  if (k.order == 4) sort_MA_list_by(chunk, kSortTopBit, 0, k);
}

void MergeSort_MALists(MA_list* result, MA_list chunk, const sort_keys& k) {
  if (!chunk.head) return;
  if (!result->head) {
    *result = chunk;
    return;
  }
  // On ties the alignment already in the result stays first.
  switch (k.order) {
    case 0:
      *result = merge_lists(*result, chunk, [&k](const MA* l, const MA* c) {
        return masked_key(c, k) > masked_key(l, k);
      });
      break;
    case 2:
    case 5:
      *result = merge_lists(*result, chunk, [&k](const MA* l, const MA* c) {
        if (l->chunk2 != c->chunk2) return c->chunk2 < l->chunk2;
        return masked_key(c, k) > masked_key(l, k);
      });
      break;
    default:
      insert_block(result, chunk);
      break;
  }
}

void add_chunk_alignments(MA_list* result, feature* forward, feature* reverse, const sort_keys& k) {
  MA_list chunk_list = MergeSort_forward_reverse(forward, reverse, k);
  sort_chunk_list(&chunk_list, k);
  MergeSort_MALists(result, chunk_list, k);
}

void final_ordering(MA_list* result, const sort_keys& keys) {
  if (keys.order < 4 || keys.order == 7) return;
  sort_keys k = keys;
  if (k.order == 6) k.chunk_key = 4;
  sort_MA_list_by(result, kSortTopBit, 1, k);
}
