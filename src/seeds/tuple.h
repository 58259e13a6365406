// Ungapped segments found by the scan, and the lists that link them.
#pragma once

#include <cstdint>

struct tuple {
  tuple* next;           // next tuple of the same list (or of the same MA), null at the end
  std::int32_t end_pos;  // end of the segment in the second text (exclusive, chunk-relative)
  std::int32_t diag;     // diagonal, including the strand's diag_offset until moved into an MA
  std::int32_t size;     // length, the same on both texts
};

struct tuple_list {
  tuple_list* next;  // next list of the strand's chain
  tuple* head;       // first tuple, in order of creation
};

// Tuple and tuple-list blocks given back while a strand's scan runs, kept for that scan to reuse
// instead of going through malloc. The assembly gives (on the sub-thread or the strand thread),
// the scan takes; given blocks move to the scan's side only where no sub-thread runs (after its
// join). Every block stays a malloc block, so std::free is still a valid way to release one.
struct alignas(64) tuple_pool {
  tuple* spare;              // taken by the scan
  tuple_list* spare_lists;
  alignas(64) tuple* given;  // given by the assembly, last given first (own cache line)
  tuple_list* given_lists;
  tuple* given_tail;         // first given (the end of the given chain)
  tuple_list* given_lists_tail;
};

struct feature;

// Releases t (or l): into f's pool while a scan of f runs, otherwise with std::free.
void release_tuple(feature* f, tuple* t);
void release_tuple_list(feature* f, tuple_list* l);
// Releases the tuples of the chain from first (linked by next) up to stop, not included (to
// the end by default); the one owner of tuple chains, whatever holds them.
void release_tuples(feature* f, tuple* first, const tuple* stop = nullptr);
// Moves the given blocks to the spare side; only while no assembly thread of the strand runs.
void collect_given(tuple_pool* p);
// Moves the given blocks of from (a worker's pool, its thread joined) to the given side of to.
void pass_given(tuple_pool* from, tuple_pool* to);
// Frees every block of the pool.
void free_pool(tuple_pool* p);

// A new tuple with next null (allocation failure ends the run).
tuple* CreateTuple(std::int32_t end_pos, std::int32_t diag, std::int32_t size);
// A new tuple list with both fields null.
tuple_list* CreateTupleList();
// Writes the tuple dump line on stderr (used in the negative-gap warning).
void print_tuple(const tuple* t);
