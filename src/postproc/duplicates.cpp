/*
 * Duplicates are found by sorting indices instead of the list, which brings equal regions together
 * while the list order stays known. All but the first of each group are marked, then one pass in
 * the old order frees the marked alignments and relinks the rest.
 */
#include "postproc/duplicates.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "align/assemble.h"

namespace {

// A tuple of references into the alignment, valid only while it lives; the score is left out.
auto region(const MA* a) {
  return std::tie(a->reverse, a->chunk1, a->chunk2, a->left1, a->right1, a->left2, a->right2);
}

}  // namespace

int drop_duplicate_alignments(MA_list* list) {
  std::vector<MA*> order;
  for (MA* a = list->head; a; a = a->next) order.push_back(a);
  if (order.size() < 2) return 0;
  std::vector<std::size_t> rank(order.size());
  for (std::size_t i = 0; i < rank.size(); ++i) rank[i] = i;
  // Same region together, the one to keep first: higher score, then earlier in the list.
  std::sort(rank.begin(), rank.end(), [&](std::size_t x, std::size_t y) {
    const MA* a = order[x];
    const MA* b = order[y];
    if (region(a) != region(b)) return region(a) < region(b);
    if (a->score != b->score) return a->score > b->score;
    return x < y;
  });
  std::vector<char> drop(order.size(), 0);
  int dropped = 0;
  // Comparing neighbours is enough: of three equal regions at ranks 4, 5 and 6, the last two are
  // dropped.
  for (std::size_t i = 1; i < rank.size(); ++i)
    if (region(order[rank[i]]) == region(order[rank[i - 1]])) {
      drop[rank[i]] = 1;
      ++dropped;
    }
  if (dropped == 0) return 0;
  MA* last = nullptr;
  list->head = nullptr;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (drop[i]) {
      free_alignment(order[i]);
      continue;
    }
    (last ? last->next : list->head) = order[i];
    last = order[i];
  }
  // Each group keeps its first member, so last is never null here; its old next may point to a
  // freed alignment.
  last->next = nullptr;
  list->tail = last;
  return dropped;
}
