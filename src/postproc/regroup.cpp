/*
 * Merges neighbouring alignments of a strand by dynamic linking under a sliding window.
 * regroup_alignments_with runs main_regroup over each chunk2 group; a pass gives each alignment a
 * queue entry and a tree holder that point at each other, and grouping_test fills the holders'
 * link tables through test_pair. Links are kept in pairs, customer on one side and producer on the
 * other, so code that drops one side has to drop its mirror too. window_deleter takes holders from
 * the queue head and either retires them or hands them to merge, which puts a new holder in place.
 * Absorbed alignments stay in the strand's list, without tuples, until the sweep that ends the
 * pass.
 */
#include "postproc/regroup.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/feature.h"
#include "core/messages.h"
#include "seeds/tuple.h"

namespace {

constexpr std::int64_t kAreaLimit = 131072;      // distance and area limit of a link
constexpr std::int64_t kJunctionLimit = 524288;  // gap area beyond which a junction is refused

// Tuple geometry inside an MA (diagonal offset already removed).
std::int64_t end2(const tuple* t) { return t->end_pos; }
// Positions are half-open: a tuple covers begin up to but not including end, so two tuples that
// touch have a gap of 0 and a negative gap means overlap.
std::int64_t begin2(const tuple* t) { return std::int64_t{t->end_pos} - t->size; }
std::int64_t end1(const tuple* t) { return std::int64_t{t->end_pos} - t->diag; }
std::int64_t begin1(const tuple* t) { return end1(t) - t->size; }

// x ends at or after u on both texts.
bool ends_at_or_after(const tuple* x, const tuple* u) {
  // This is only a partial order: when x ends later on one text and earlier on the other, the
  // answer is false in both directions.
  return end1(x) >= end1(u) && end2(x) >= end2(u);
}

// The tree key of an alignment. It is recomputed from right1 and right2 at each lookup, so these
// must not change while the alignment's holder is in T.
std::int32_t end_diagonal(const MA* a) { return a->right1 - a->right2; }

std::int32_t clamp32(std::int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

// Estimated cost of bridging gap1 letters on the first text and gap2 on the second.
std::int64_t link_cost(std::int64_t gap1, std::int64_t gap2, const regroup_params& par) {
  const std::int64_t low = gap1 < gap2 ? gap1 : gap2;
  // Both cases lower the score: a gap costs matrix_max per letter of the shorter side, an overlap
  // twice that. With open -8, ext -2 and matrix_max 5, gaps 10 and 4 give -8 - 12 - 20 = -40; gaps
  // -3 and 1 give -8 - 8 - 30 = -46.
  const std::int64_t m = low < 0 ? 2 * std::int64_t{par.matrix_max} : -std::int64_t{par.matrix_max};
  return par.gap_open + std::llabs(gap1 - gap2) * par.gap_ext + m * low;
}

// ---- Lists of prod_and_cust (the queue and the holder lists of the tree nodes).

bool list_contains(const pac_list* l, const prod_and_cust* e) {
  // Membership is judged from the neighbours' pointers alone, without walking the list. It relies
  // on list_unlink clearing prev and next.
  const bool before = e->prev ? e->prev->next == e : l->head == e;
  const bool after = e->next ? e->next->prev == e : l->tail == e;
  return before && after;
}

void list_unlink(pac_list* l, prod_and_cust* e) {
  if (e->prev) {
    e->prev->next = e->next;
  } else {
    l->head = e->next;
  }
  if (e->next) {
    e->next->prev = e->prev;
  } else {
    l->tail = e->prev;
  }
  e->prev = nullptr;
  e->next = nullptr;
}

// After the entries with a right2 not above e's; new alignments mostly end last, so the
// search starts at the tail.
void list_insert_by_right2(pac_list* l, prod_and_cust* e) {
  prod_and_cust* after = l->tail;
  while (after && after->ma->right2 > e->ma->right2) after = after->prev;
  e->prev = after;
  e->next = after ? after->next : l->head;
  if (after) {
    after->next = e;
  } else {
    l->head = e;
  }
  if (e->next) {
    e->next->prev = e;
  } else {
    l->tail = e;
  }
}

prod_and_cust* queue_push_and_sort_MA(pac_list* l, MA* a) {
  // The zeroed entry has no link tables, which is what a queue entry needs; main_regroup and merge
  // give tables to holders afterwards.
  auto* e = static_cast<prod_and_cust*>(
      xcalloc(1, sizeof(prod_and_cust), "new_list_MA", "\"queue_push_and_sort_MA\""));
  e->ma = a;
  list_insert_by_right2(l, e);
  return e;
}

void queue_extract_MA(pac_list* l, prod_and_cust* e) {
  if (!list_contains(l, e)) {
    print_warning("queue_extract_MA() : missing MA in the queue");
    return;
  }
  list_unlink(l, e);
}

prod_and_cust* new_data(avl_node* node, MA* a) {
  auto* e = static_cast<prod_and_cust*>(xcalloc(1, sizeof(prod_and_cust), "first", "\"new_data()\""));
  e->ma = a;
  // Both ends are set directly, so the node must be one that avl_insert has just created; on a
  // node with holders this would lose them.
  node->holders.head = e;
  node->holders.tail = e;
  return e;
}

void free_holder(prod_and_cust* h) {
  // Either table may be null: queue entries have none, and merge moves one out of each old holder
  // before freeing it.
  std::free(h->customer);
  std::free(h->producer);
  std::free(h);
}

// ---- Link tables.

void move_up(MA_table* t, int i) {
  // The strict comparison leaves an earlier link ahead of a later one with the same score.
  while (i > 0 && t->score[i - 1] < t->score[i]) {
    std::int32_t s = t->score[i - 1];
    t->score[i - 1] = t->score[i];
    t->score[i] = s;
    prod_and_cust* p = t->partner[i - 1];
    t->partner[i - 1] = t->partner[i];
    t->partner[i] = p;
    --i;
  }
}

void remove_at(MA_table* t, int i) {
  for (int j = i + 1; j < t->count; ++j) {
    t->score[j - 1] = t->score[j];
    t->partner[j - 1] = t->partner[j];
  }
  --t->count;
}

bool table_MA_delete(MA_table* t, const prod_and_cust* partner) {
  for (int i = 0; i < t->count; ++i) {
    if (t->partner[i] == partner) {
      remove_at(t, i);
      return true;
    }
  }
  print_warning("table_MA_delete() element not found");
  return false;
}

// Removes every link to partner, silently (used where such a link may or may not exist).
void table_purge(MA_table* t, const prod_and_cust* partner) {
  // Going downwards keeps the scan right, because remove_at shifts only entries that were already
  // checked.
  for (int i = t->count - 1; i >= 0; --i) {
    if (t->partner[i] == partner) remove_at(t, i);
  }
}

// Inserts a link of owner's table t; a full table evicts its lowest link, mirror included.
bool table_MA_insert(MA_table* t, prod_and_cust* partner, std::int32_t score, prod_and_cust* owner) {
  if (t->count < kLinkTableSize) {
    const int i = t->count++;
    t->score[i] = score;
    t->partner[i] = partner;
    move_up(t, i);
    return true;
  }
  const int last = kLinkTableSize - 1;
  // The table is sorted, so its last link is the lowest, and a newcomer that only equals it is
  // refused. With 90 70 60 50, a 65 evicts the 50 and moves up to give 90 70 65 60.
  if (t->score[last] >= score) return false;
  prod_and_cust* evicted = t->partner[last];
  t->score[last] = score;
  t->partner[last] = partner;
  // Which of the owner's tables t is tells the direction: a producer link is mirrored in the
  // partner's customer table, and the other way round.
  if (t == owner->producer) {
    table_MA_delete(evicted->customer, owner);
  } else {
    table_MA_delete(evicted->producer, owner);
  }
  move_up(t, last);
  return true;
}

// In t, the link to from becomes a link to to with the given score.
void table_relink(MA_table* t, const prod_and_cust* from, prod_and_cust* to, std::int32_t score,
                  prod_and_cust* owner) {
  // Deleting first frees a slot, so the insertion cannot evict another link, and the entry is
  // ranked again by its new score.
  if (table_MA_delete(t, from)) table_MA_insert(t, to, score, owner);
}

// ---- Tree and queue placement.

// Puts a into Q and T; the holder gets no tables here.
prod_and_cust* place(regroup_state* st, MA* a) {
  // right1 and right2 must be final here, since they decide the queue position and the tree key.
  prod_and_cust* qe = queue_push_and_sort_MA(&st->Q, a);
  bool created = false;
  avl_node* node = avl_insert(&st->T, end_diagonal(a), &created);
  prod_and_cust* h = created ? new_data(node, a) : queue_push_and_sort_MA(&node->holders, a);
  h->queue_entry = qe;
  qe->queue_entry = h;
  return h;
}

void tree_q_delete(regroup_state* st, prod_and_cust* h) {
  avl_node* node = avl_find(&st->T, end_diagonal(h->ma));
  if (!node || !list_contains(&node->holders, h)) {
    print_warning("tree_q_delete() searched element not found : data empty");
    return;
  }
  list_unlink(&node->holders, h);
  if (!node->holders.head) avl_erase(&st->T, node);
}

// ---- Grouping test.

void test_pair(prod_and_cust* p, prod_and_cust* c, regroup_state* st) {
  const regroup_params& par = st->par;
  const MA* pm = p->ma;
  const MA* cm = c->ma;
  const std::int64_t width = 2 * std::int64_t{par.delta} + 1;
  // The largest gap allowed on either text shrinks as the diagonal band widens: delta 20 gives a
  // width of 41 and a distance of 131072 / 41 = 3196.
  const std::int64_t distance = kAreaLimit / (width > 0 ? width : 1);
  const std::int64_t gap2 = std::int64_t{cm->left2} - pm->right2;
  const std::int64_t gap1 = std::int64_t{cm->left1} - pm->right1;
  if (std::llabs(gap2) >= distance || std::llabs(gap1) >= distance) return;

  const tuple* h = cm->tuples;
  const tuple* t = pm->tuples;
  if (!h || !t) return;
  while (t->next) t = t->next;
  const std::int64_t g1 = begin1(h) - end1(t);
  const std::int64_t g2 = begin2(h) - end2(t);
  const std::int64_t low = g1 < g2 ? g1 : g2;
  // The area is the shorter gap times the band widened by the diagonal shift. With width 41, gaps
  // of 2000 and 2000 give 82000 and pass, while 2000 and 2100 give 282000 and fail. Overlapping
  // tuples make low negative and pass.
  if (low * (width + std::llabs(g1 - g2)) > kAreaLimit) return;

  const std::int64_t d = std::int64_t{pm->score} + cm->score + link_cost(gap1, gap2, par);
  // A link must beat the better of the two alone: scores 100 and 60 with a cost of -40 give 120
  // and are linked, with -60 they give 100 and are not.
  if (d <= (pm->score > cm->score ? pm->score : cm->score)) return;
  const std::int32_t score = clamp32(d);
  // When c's producer table refuses the link, p's side is taken back, so that no link stands
  // without its mirror.
  if (table_MA_insert(p->customer, c, score, p) && !table_MA_insert(c->producer, p, score, c)) {
    table_MA_delete(p->customer, c);
  }
}

void visit(avl_node* node, prod_and_cust* c, regroup_state* st) {
  for (prod_and_cust* h = node->holders.head; h; h = h->next) {
    ++st->f->counters.grouping_tests;
    if (h->ma != c->ma) test_pair(h, c, st);
  }
}

// ---- Window deleter.

struct junction {
  tuple* f;  // p's tuple
  tuple* e;  // c's tuple
};

// The pair of tuples where p's chain hands over to c's; false when no pair is acceptable.
bool choose_junction(const MA* p, const MA* c, junction* j) {
  tuple* t = c->tuples;
  tuple* first = p->tuples;
  if (!t || !first) return false;
  // c starts before p's first tuple on at least one text, so the chain keeps only that first tuple
  // of p and enters c at the first tuple that ends no earlier on both.
  if (!ends_at_or_after(t, first)) {
    tuple* e = c->tuples;
    while (e && !ends_at_or_after(e, first)) e = e->next;
    if (!e) return false;
    *j = junction{first, e};
    return true;
  }
  // Skips to the last tuple of p's leading run that c's first tuple still ends at or after;
  // earlier ones would only leave larger gaps.
  tuple* start = first;
  while (start->next && ends_at_or_after(t, start->next)) start = start->next;
  bool found = false;
  std::int64_t best = 0;
  tuple* e = c->tuples;
  // e never moves back while u advances, so both chains are walked once.
  for (tuple* u = start; u; u = u->next) {
    while (e && !ends_at_or_after(e, u)) e = e->next;
    if (!e) break;
    const std::int64_t g1 = begin1(e) - end1(u);
    const std::int64_t g2 = begin2(e) - end2(u);
    if (g1 >= 0 && g2 >= 0) {
      const std::int64_t rate = g1 * g2;
      // The product of the two gaps is compared: 1024 by 512 is exactly 524288 and is refused.
      if (rate >= kJunctionLimit) continue;
      // On equal areas the earlier pair stays, and once an overlap has set best to 0 no later gap
      // pair can replace it.
      if (!found || rate < best) {
        found = true;
        best = rate;
        *j = junction{u, e};
      }
    } else {
      // An overlap can always be joined without a gap: it wins over any gap pair.
      found = true;
      best = 0;
      *j = junction{u, e};
    }
  }
  return found;
}

// p (holder P) absorbs c (holder C) at junction j; P and C are replaced by a new holder.
void merge(regroup_state* st, prod_and_cust* P, prod_and_cust* C, const junction& j) {
  MA* p = P->ma;
  MA* c = C->ma;
  tuple* f = j.f;
  tuple* e = j.e;
  std::int64_t cut = end1(f) - begin1(e);
  if (end2(f) - begin2(e) > cut) cut = end2(f) - begin2(e);
  // Shortening size moves e's start and leaves its end and diagonal alone. If f ends at 120 and
  // 118 and e begins at 115 and 116, the cut is 5, and a size of 20 becomes 15. A tuple covered
  // entirely stays in the chain with size 0.
  if (cut > 0) e->size = cut >= e->size ? 0 : static_cast<std::int32_t>(e->size - cut);
  // The rest of p's chain has to go before f->next is overwritten below, or it could no longer be
  // reached.
  release_tuples(nullptr, f->next);
  release_tuples(nullptr, c->tuples, e);
  f->next = e;
  // The null chain marks c as absorbed; the sweep in main_regroup frees it by this sign.
  c->tuples = nullptr;

  prod_and_cust* cq = C->queue_entry;
  // Only C is still in T and Q here: window_deleter took P out of both before calling.
  tree_q_delete(st, C);
  if (cq) {
    queue_extract_MA(&st->Q, cq);
    if (cq->customer || cq->producer) print_warning("window_deleter : list_MA_pac->customer is not empty");
    free_holder(cq);
  }
  ++st->f->counters.align_linked;

  // The gaps need p's old right ends, so they are taken before these are moved to c's.
  const std::int64_t gap1 = std::int64_t{c->left1} - p->right1;
  const std::int64_t gap2 = std::int64_t{c->left2} - p->right2;
  p->score = clamp32(std::int64_t{p->score} + link_cost(gap1, gap2, st->par) + c->score);
  p->right1 = c->right1;
  p->right2 = c->right2;

  // P's other customers and C's other producers lose their links, as the merged alignment now ends
  // where c did and starts where p did.
  for (int i = 0; i < P->customer->count; ++i) {
    if (P->customer->partner[i] != C) table_MA_delete(P->customer->partner[i]->producer, P);
  }
  for (int i = 0; i < C->producer->count; ++i) {
    if (C->producer->partner[i] != P) table_MA_delete(C->producer->partner[i]->customer, C);
  }

  prod_and_cust* N = place(st, p);
  // What could follow c can follow the merged alignment, and what could precede p can precede it.
  // The old pointers are nulled so that free_holder does not free the tables N now owns.
  N->customer = C->customer;
  N->producer = P->producer;
  C->customer = nullptr;
  P->producer = nullptr;
  // A pair that was also linked the other way round would now point at the two old holders.
  table_purge(N->customer, P);
  table_purge(N->producer, C);
  for (int i = 0; i < N->customer->count; ++i) {
    prod_and_cust* x = N->customer->partner[i];
    table_relink(x->producer, C, N, p->score, x);
  }
  for (int i = 0; i < N->producer->count; ++i) {
    prod_and_cust* y = N->producer->partner[i];
    table_relink(y->customer, P, N, p->score, y);
  }
  free_holder(P);
  free_holder(C);
  // The merged score may reach further diagonals than either part did, so N searches for producers
  // again.
  grouping_test(N, st);
}

// p leaves every table that still names it, then goes.
void retire(prod_and_cust* p) {
  // Only the producer side needs clearing, because window_deleter has already removed p from its
  // customers' tables.
  for (int i = 0; i < p->producer->count; ++i) table_MA_delete(p->producer->partner[i]->customer, p);
  free_holder(p);
}

}  // namespace

regroup_params make_regroup_params(const run_options& opt, const derived_values& der,
                                   const sequence_store* second) {
  regroup_params par;
  par.window_min = opt.window_min;
  par.window_max = opt.window_max;
  par.window_coef = opt.window_coef;
  par.gap_open = opt.gap_open;
  par.gap_ext = opt.gap_ext;
  par.matrix_max = der.matrix_max;
  par.delta = der.delta;
  // The last edge only has to pass every alignment; a shard uses the whole second input's.
  par.second_size = second ? second->size : INT32_MAX;
  if (opt.space2 > 0) par.second_size = static_cast<int>(std::min<long long>(opt.space2, INT32_MAX));
  return par;
}

std::int64_t grouping_range(std::int32_t score, const regroup_params& par) {
  if (par.gap_ext == 0) {
    const std::int64_t width = 2 * std::int64_t{par.delta} + 1;
    return 2 * (kAreaLimit / (width > 0 ? width : 1));
  }
  // With score 100, open -10 and ext -2 this gives 50 + 5 = 55 diagonals. Further out, extending
  // the gap costs more than the customer's own score, so test_pair would refuse the link.
  return std::int64_t{score} / -std::int64_t{par.gap_ext} + std::int64_t{par.gap_open} / par.gap_ext;
}

void grouping_test(prod_and_cust* c, regroup_state* st) {
  const MA* cm = c->ma;
  const std::int64_t a = grouping_range(cm->score, st->par);
  // A producer's end diagonal differs from this start diagonal by gap1 - gap2, the length that
  // link_cost charges for extension.
  const std::int64_t s = std::int64_t{cm->left1} - cm->left2;
  const std::int64_t lo = s - a - 1;
  const std::int64_t hi = s + a + 1;
  avl_node* own = avl_find(&st->T, end_diagonal(cm));
  if (!own) return;
  avl_node* upper = own->succ;
  visit(own, c, st);
  avl_node* lower = own->pred;
  for (;;) {
    // Keys are ordered, so the first one past a bound ends the search in that direction.
    if (lower && lower->key < lo) lower = nullptr;
    if (upper && upper->key > hi) upper = nullptr;
    if (!lower && !upper) break;
    // The nearer diagonal is visited first, the lower one on a tie. The order matters because a
    // link table prefers the earlier of two equal scores.
    const bool take_lower =
        lower && (!upper || std::llabs(lower->key - s) <= std::llabs(upper->key - s));
    if (take_lower) {
      visit(lower, c, st);
      lower = lower->pred;
    } else {
      visit(upper, c, st);
      upper = upper->succ;
    }
  }
}

void window_deleter(std::int32_t edge, regroup_state* st) {
  while (st->Q.head && st->Q.head->ma->right2 < edge) {
    prod_and_cust* qe = st->Q.head;
    prod_and_cust* p = qe->queue_entry;
    if (!p) {
      print_warning("window_deleter : missing list_MA_left in T ");
      list_unlink(&st->Q, qe);
      free_holder(qe);
      continue;
    }
    // p leaves T and Q before any merge, since merge changes its right ends and with them its key
    // and queue position.
    tree_q_delete(st, p);
    queue_extract_MA(&st->Q, qe);
    free_holder(qe);
    p->queue_entry = nullptr;

    while (p->customer->count > 0) {
      prod_and_cust* c = p->customer->partner[0];
      // p is not the best producer of its best customer, so it gives up all its links, and c stays
      // free for the partner it prefers.
      if (c->producer->count == 0 || c->producer->partner[0] != p) {
        for (int i = 0; i < p->customer->count; ++i) table_MA_delete(p->customer->partner[i]->producer, p);
        break;
      }
      junction j{};
      if (!choose_junction(p->ma, c->ma, &j)) {
        // No junction fits this pair, so both sides of the link go and p's next best customer
        // moves to the front for another try.
        table_MA_delete(p->customer, c);
        table_MA_delete(c->producer, p);
        continue;
      }
      merge(st, p, c, j);
      return;
    }
    retire(p);
  }
}

void clear_tree(regroup_state* st) {
  // The tables of other holders are not updated here, as nothing reads a link any more; the
  // alignments themselves are left alone.
  while (st->Q.head) {
    prod_and_cust* qe = st->Q.head;
    prod_and_cust* h = qe->queue_entry;
    list_unlink(&st->Q, qe);
    if (h) {
      avl_node* node = avl_find(&st->T, end_diagonal(h->ma));
      if (node && list_contains(&node->holders, h)) {
        list_unlink(&node->holders, h);
        if (!node->holders.head) avl_erase(&st->T, node);
      } else {
        print_warning("clear_tree() : missing prod_and_cust in T ");
      }
      free_holder(h);
    }
    free_holder(qe);
  }
  // Holders left in T had lost their queue entry.
  while (st->T.first) {
    avl_node* node = st->T.first;
    while (prod_and_cust* h = node->holders.head) {
      print_warning("clear_tree() : missing prod_and_cust in Q ");
      list_unlink(&node->holders, h);
      free_holder(h);
    }
    avl_erase(&st->T, node);
  }
}

MA* main_regroup(MA* g, regroup_state* st) {
  feature* f = st->f;
  st->Q = pac_list{nullptr, nullptr};
  st->T = avl_tree{nullptr, nullptr, 0};
  st->E = 0;
  const std::int32_t chunk = g->chunk2;
  // Merging neither frees an alignment nor changes its next pointer, so this walk can go on while
  // window_deleter runs.
  for (MA* a = g; a && a->chunk2 == chunk; a = a->next) {
    prod_and_cust* h = place(st, a);
    h->customer = static_cast<MA_table*>(xcalloc(1, sizeof(MA_table), "l->customer", "\"main_regroup\""));
    h->producer = static_cast<MA_table*>(xcalloc(1, sizeof(MA_table), "l->producer", "\"main_regroup\""));
    grouping_test(h, st);
    // The edge only moves forward. With W 1000, an alignment starting at 5000 sets it to 4000, and
    // queue heads with right2 below 4000 are retired.
    if (std::int64_t{a->left2} - st->W > st->E) {
      st->E = a->left2 - st->W;
      window_deleter(st->E, st);
    }
    ++f->counters.align_postpros;
  }
  st->E = st->par.second_size;
  window_deleter(st->E, st);
  clear_tree(st);

  // Sweep: absorbed alignments have given their tuples away.
  MA* prev = st->group_prev;
  MA* x = prev ? prev->next : f->alignments.head;
  while (x && x->chunk2 == chunk) {
    MA* next = x->next;
    // prev stays on the last alignment kept, so head, tail and group_last remain valid whichever
    // ones are freed.
    if (!x->tuples) {
      if (prev) {
        prev->next = next;
      } else {
        f->alignments.head = next;
      }
      if (f->alignments.tail == x) f->alignments.tail = prev;
      std::free(x);
    } else {
      prev = x;
    }
    x = next;
  }
  st->group_last = prev;
  return x;
}

void regroup_alignments_with(feature* f, const regroup_params& par) {
  if (par.window_coef <= 1.0 || !f->alignments.head) return;
  regroup_state st{};
  st.f = f;
  st.par = par;
  MA* start = f->alignments.head;
  while (start) {
    const std::int32_t chunk = start->chunk2;
    bool ran = false;
    MA* next = nullptr;
    std::int64_t w = par.window_min;
    while (w <= par.window_max) {
      st.W = static_cast<int>(w);
      // The group's first alignment may have been absorbed in the previous pass, so it is looked
      // up again from the alignment before the group.
      MA* g = st.group_prev ? st.group_prev->next : f->alignments.head;
      next = main_regroup(g, &st);
      ran = true;
      const double grown = std::trunc(static_cast<double>(w) * par.window_coef);
      if (grown > static_cast<double>(INT32_MAX)) break;
      std::int64_t w2 = static_cast<std::int64_t>(grown);
      // Truncation can stall a small window: 3 with factor 1.1 gives 3 again, so it is raised to 4
      // to let the loop end. From 100 with factor 1.5 the windows are 100, 150, 225, 337.
      if (w2 <= w) w2 = w + 1;
      w = w2;
    }
    if (ran) {
      st.group_prev = st.group_last;
      start = next;
    } else {
      // No pass for this group (Wmin > Wmax): step over it.
      MA* last = start;
      while (last->next && last->next->chunk2 == chunk) last = last->next;
      st.group_prev = last;
      start = last->next;
    }
  }
  if (f->alignments.tail) f->alignments.tail->next = nullptr;
}
