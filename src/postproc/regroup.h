// Regrouping of a strand's alignment list: alignments that follow one another closely are
// merged, the earlier one (the producer) absorbing the later one (its customer). Each run of
// consecutive alignments with the same chunk2 is searched in passes with a growing window W
// (Wmin, then W x w truncated, while W <= Wmax; none at all when w <= 1). A pass places the
// alignments in a queue ordered by right2 and in a tree keyed by end diagonal, links each new
// one to its neighbours (grouping_test), and retires the alignments that end before the
// window edge, merging a producer with its best customer when each is the other's best
// partner (window_deleter). Absorbed alignments lose their tuples to the producer and are
// unlinked and freed at the end of the pass. All state lives in one regroup_state per call;
// runs on the strand thread over its own list. Allocation failures and a tree path beyond
// 255 levels end the run; consistency faults print a warning and the work goes on.
#pragma once

#include <cstdint>

#include "align/ma.h"
#include "core/derived_values.h"
#include "core/options.h"
#include "postproc/avl_tree.h"
#include "sequence/store.h"

struct feature;

constexpr int kLinkTableSize = 4;

// The links of one alignment to its possible customers or producers, best score first.
struct MA_table {
  int count;                               // 0..kLinkTableSize
  std::int32_t score[kLinkTableSize];      // estimated merged score of the link
  prod_and_cust* partner[kLinkTableSize];  // the tree holder at the other end
};

// One alignment taking part in a pass. A tree holder carries the two link tables; its queue
// entry has the same shape with empty tables.
struct prod_and_cust {
  MA* ma;                      // the alignment
  prod_and_cust* prev;         // neighbours in the queue or the node's holder list
  prod_and_cust* next;
  prod_and_cust* queue_entry;  // holder: its entry in Q; queue entry: back to its holder
  MA_table* customer;          // alignments that may follow this one
  MA_table* producer;          // alignments that may precede this one
};

// What a regrouping reads, taken once from the run's values.
struct regroup_params {
  int window_min;      // -W
  int window_max;      // -W
  double window_coef;  // -w
  int gap_open;        // -G
  int gap_ext;         // -G
  int matrix_max;      // largest |matrix entry|
  int delta;           // hit distance across diagonals
  int second_size;     // total length of the second file (the last window edge)
};

// The work record of one regroup_alignments call.
struct regroup_state {
  feature* f;          // the strand: its list and counters
  regroup_params par;
  int W;               // current window
  int E;               // current window edge
  pac_list Q;          // queue entries by right2
  avl_tree T;          // holders by end diagonal
  MA* group_prev;      // alignment before the current chunk group (null: at the head)
  MA* group_last;      // last alignment of the group after the latest sweep
};

// second: the scanned store (its size is the last window edge, unless -z gives the whole one).
regroup_params make_regroup_params(const run_options& opt, const derived_values& der,
                                   const sequence_store* second);

// Regroups f->alignments in place with par.
void regroup_alignments_with(feature* f, const regroup_params& par);

// Half width of the diagonal range around the start diagonal in which grouping_test looks
// for producers of an alignment of score S: S / (-ext) + open / ext. With ext = 0 the gap
// length costs nothing, so the range spans every diagonal difference that the distance test
// of a pair can accept: 2 x (131072 / (2 delta + 1)).
std::int64_t grouping_range(std::int32_t score, const regroup_params& par);

// One pass over the chunk group starting at g; returns the first alignment of the next group.
MA* main_regroup(MA* g, regroup_state* st);
// Retires the queue head while it ends before edge, merging at most one pair.
void window_deleter(std::int32_t edge, regroup_state* st);
// Links the holder c of a newly placed alignment with its producers among its neighbours.
void grouping_test(prod_and_cust* c, regroup_state* st);
// Empties Q and T, freeing every entry, holder and table.
void clear_tree(regroup_state* st);
