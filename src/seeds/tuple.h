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

// A new tuple with next null (allocation failure ends the run).
tuple* CreateTuple(std::int32_t end_pos, std::int32_t diag, std::int32_t size);
// A new tuple list with both fields null.
tuple_list* CreateTupleList();
// Writes the tuple dump line on stderr (used in the negative-gap warning).
void print_tuple(const tuple* t);
