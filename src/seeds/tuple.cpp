#include "seeds/tuple.h"

#include <cstdio>

#include "driver/messages.h"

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

void print_tuple(const tuple* t) {
  std::fprintf(stderr,
               "\t tuple : [(TBL:%9ld,TEL:%9ld),(TBR:%9ld,TBL:%9ld)] \t diag : %9ld \t size : %9ld \n",
               static_cast<long>(t->end_pos - t->diag - t->size), static_cast<long>(t->end_pos - t->diag),
               static_cast<long>(t->end_pos - t->size), static_cast<long>(t->end_pos),
               static_cast<long>(t->diag), static_cast<long>(t->size));
}
