// Removal of repeated alignments from a strand's list. In repeats, chains built from different
// tuples can extend to the same stretches of both texts; each would otherwise be printed as a
// row of its own. Runs on the strand thread over its own list.
#pragma once

#include "align/ma.h"

// Keeps one alignment of each set that covers the same stretches ([left1, right1) and
// [left2, right2) of the same chunk1, chunk2 and strand): the highest score, the earliest of equal
// scores. The survivors keep their order; the others are freed. Returns how many went.
int drop_duplicate_alignments(MA_list* list);
