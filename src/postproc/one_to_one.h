// The one-to-one subset of a run's alignments, as genome comparisons want it: each base of
// each genome in at most one alignment. Alignments are taken by decreasing score (ties by
// records, strand and positions); each later one is cut where it overlaps, on either genome,
// the bases of one already kept, and where it is divergent (below). Cuts fall on tuple columns, so a piece keeps the original's
// columns between its ends and is still a valid gapped alignment; pieces with fewer than
// kMinPiecePairs aligned pairs go, and those whose score would not pass -E on their own. An
// alignment that overlaps nothing is kept whole, as it was. The divergent stretches that an
// alignment keeping a piece leaves out are cut the same way against the whole set, and their
// variants go to the notes.
// Reads the stores, the scoring and the sort mode through ctx.
#pragma once

#include <vector>

#include "align/ma.h"
#include "output/result_context.h"
#include "output/summary.h"

constexpr int kMinPiecePairs = 50;
// Divergent stretches are left out as well, as whole-genome aligners leave them unaligned:
// the pairs of any window of kDivergentWindow consecutive pairs with fewer than
// kDivergentIdentical identical ones (and the gap columns among them) unless such windows
// span at most kDivergentIsland pairs between pairs of the same alignment, the end stretches
// of up to a window below that proportion, the whole of an alignment with fewer pairs than a
// window below it, and gap runs longer than kLongGap columns.
constexpr int kDivergentWindow = 100;
constexpr int kDivergentIdentical = 75;
constexpr int kDivergentIsland = 200;
constexpr int kLongGap = 100;

struct one_to_one_set {
  std::vector<MA*> kept;    // the subset, whole alignments of the input and new pieces
  std::vector<MA*> pieces;  // the new alignments among kept, owned by the caller
  comparison_notes notes;   // doubtful bases of kept alignments, the many-to-many cover
};

// The one-to-one subset of the list at head (which is left as it is).
one_to_one_set find_one_to_one(const result_context& ctx, const MA* head);

// Replaces *list by its one-to-one subset, ordered as the run's sort mode orders a run's
// result; frees the alignments that go. Returns what the pass learnt besides the subset.
comparison_notes keep_one_to_one(const result_context& ctx, MA_list* list);
