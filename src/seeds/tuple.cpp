/*
 * Creates, releases and recycles tuples and tuple lists. A block released while its feature has a
 * pool is pushed on the pool's given chain; collect_given later moves that chain to the spare
 * side, and pass_given hands it to another pool. Both join chains without walking them, because
 * the pool also keeps the end of each given chain.
 */
#include "seeds/tuple.h"

#include <cstdio>
#include <cstdlib>

#include "core/feature.h"
#include "core/messages.h"

tuple* CreateTuple(std::int32_t end_pos, std::int32_t diag, std::int32_t size) {
  auto* t = static_cast<tuple*>(xmalloc(sizeof(tuple), "t", "CreateTuple"));
  t->next = nullptr;
  t->end_pos = end_pos;
  t->diag = diag;
  t->size = size;
  return t;
}

tuple_list* CreateTupleList() {
  auto* l = static_cast<tuple_list*>(xmalloc(sizeof(tuple_list), "tl", "CreateTupleList"));
  l->next = nullptr;
  l->head = nullptr;
  return l;
}

// With end_pos 100, diag 30 and size 20 the pairs read (50,70) and (80,100).
void print_tuple(const tuple* t) {
  std::fprintf(stderr,
               "\t tuple : [(TBL:%9ld,TEL:%9ld),(TBR:%9ld,TBL:%9ld)] \t diag : %9ld \t size : %9ld \n",
               static_cast<long>(t->end_pos - t->diag - t->size), static_cast<long>(t->end_pos - t->diag),
               static_cast<long>(t->end_pos - t->size), static_cast<long>(t->end_pos),
               static_cast<long>(t->diag), static_cast<long>(t->size));
}

void release_tuple(feature* f, tuple* t) {
  tuple_pool* p = f ? f->tuple_spares : nullptr;
  if (!p) return std::free(t);
  // Later blocks go in front, so the first one given stays the tail.
  if (!p->given) p->given_tail = t;
  t->next = p->given;
  p->given = t;
}

void release_tuple_list(feature* f, tuple_list* l) {
  tuple_pool* p = f ? f->tuple_spares : nullptr;
  if (!p) return std::free(l);
  if (!p->given_lists) p->given_lists_tail = l;
  l->next = p->given_lists;
  p->given_lists = l;
}

void release_tuples(feature* f, tuple* first, const tuple* stop) {
  while (first != stop) {
    // Read before the release, which frees the tuple or overwrites its next.
    tuple* n = first->next;
    release_tuple(f, first);
    first = n;
  }
}

namespace {

template <typename T>
void splice(T** from, T** from_tail, T** onto) {
  // An empty chain has no tail to link from.
  if (!*from) return;
  (*from_tail)->next = *onto;
  *onto = *from;
  *from = nullptr;
  *from_tail = nullptr;
}

template <typename T>
void free_chain(T* b) {
  while (b) {
    T* n = b->next;
    std::free(b);
    b = n;
  }
}

}  // namespace

void collect_given(tuple_pool* p) {
  splice(&p->given, &p->given_tail, &p->spare);
  splice(&p->given_lists, &p->given_lists_tail, &p->spare_lists);
}

void pass_given(tuple_pool* from, tuple_pool* to) {
  if (from->given) {
    // The chain of to ends up last, so its tail holds unless it was empty.
    if (!to->given) to->given_tail = from->given_tail;
    from->given_tail->next = to->given;
    to->given = from->given;
  }
  if (from->given_lists) {
    if (!to->given_lists) to->given_lists_tail = from->given_lists_tail;
    from->given_lists_tail->next = to->given_lists;
    to->given_lists = from->given_lists;
  }
  // Leaves each block with one owner; otherwise free_pool on both pools would free it twice.
  from->given = from->given_tail = nullptr;
  from->given_lists = from->given_lists_tail = nullptr;
}

// The pool itself stays allocated, emptied for reuse.
void free_pool(tuple_pool* p) {
  free_chain(p->spare);
  free_chain(p->given);
  free_chain(p->spare_lists);
  free_chain(p->given_lists);
  *p = tuple_pool{};
}
