// The work record of a strand unit (one chunk of the first file on one strand). The driver keeps
// a few records and reuses them from unit to unit; the thread of a unit and its assembly
// threads work on that unit's record only (assembly threads that share a batch each on a
// worker record of their own). The driver also keeps one record per strand for the sums of
// the statistics report.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <pthread.h>

#include "align/ma.h"
#include "core/search_counters.h"
#include "seeds/key_index.h"
#include "seeds/tuple.h"

class thread_budget;
struct progress_bar;

constexpr int kBuffer01Size = 4194304 + 1;  // entries of the kernels' work buffer
constexpr int kAssemblyWorkers = 16;        // threads that may share one batch of tuple lists
constexpr int kScanGroups = 16;             // groups of second-file records one unit may scan at once

struct feature;
struct search_context;

// Consecutive lists of a detached batch and where they are assembled: into the unit's own
// record, or into a worker record whose results are appended at the join.
struct assembly_piece {
  feature* f;
  const search_context* run;
  tuple_list* lists;
  const std::uint8_t* A;
  int lenA;
  const std::uint8_t* B;
  int lenB;
  pthread_t thread;
  long ticks;  // processor time of the thread that assembled the piece
  std::exception_ptr error;  // what the piece's thread threw, for join_assembly
};

struct feature {
  // Set by the driver per chunk.
  const std::uint8_t* chunk_text;  // indexed text: first file data + chunkstart (or its reverse)
  int chunk_length;                // chunksize of the chunk
  int reverse;                     // 0 forward, 1 reverse
  int diag_offset;                 // 0 per chunk; set by the scanner

  std::int32_t* buffer01;  // kernels' work buffer (alignment_buffer), at most kBuffer01Size entries
  int buffer01_size;       // its entries
  int progress_dots;       // dots written for the current chunk
  // A group record draws no dots: it keeps the last position it reached, and the unit draws
  // the dots up to it once the group's results are taken.
  int progress_quiet;
  double progress_p, progress_total;
  const progress_bar* progress;  // the run's bar (null: no dots)
  int* TUcount;            // 32 counters: score histogram by bit length

  std::atomic<int> min_score_display;  // single-hit / ungapped threshold; the assembly raises it
  int min_score;                       // gapped score threshold (filter)

  // The key index of the unit's first text, built by its scan into tables kept from unit to
  // unit (a scan given tables built elsewhere leaves these alone).
  key_tables keys;

  tuple_list* tuple_lists;                     // sentinel first list of the chain
  std::atomic<tuple_list*> tuple_lists_last;  // last list; published after it is linked

  MA_list alignments;  // the strand's alignment list

  std::atomic<int> scan_pos;  // current position in the second text
  int chunk2;                 // chunk of the second file being scanned
  int chunk1;                 // chunk of the first file

  int assembly_running;       // pieces of the last batch whose threads must be joined
  assembly_piece pieces[kAssemblyWorkers];
  feature* workers[kAssemblyWorkers];  // records of pieces 1.., created on first use
  feature* groups[kScanGroups];        // records of the second file's record groups 1..
  tuple_pool* worker_pool;             // a worker record's own pool, created with the record
  int assembly_pos;           // scan_pos taken at the pipeline step, handed to the sub-thread
  tuple_list* assembly_stop;  // tuple_lists_last taken at the pipeline step
  tuple_list* assembly_batch;  // lists detached at the pipeline step for the sub-thread
  // min_score_display as the scan sees it: copied at pipeline steps only, so that an -O raise
  // takes effect at a fixed scan position whatever the thread timing.
  int scan_threshold;
  // Set by the scan for its next pipeline step: 1 when it has little to scan before the step
  // after, so that a sub-thread would win nothing over assembling the batch at once.
  int light_interval;
  tuple_pool* tuple_spares;    // blocks for the running scan to reuse; null outside a scan

  // -O raises of the unit. A unit that ran ahead of its strand's earlier units (its TUcount
  // starting from zero instead of their totals) and raised is run again once they are known.
  int raises;
  // Bit k: the unit raised its threshold to 2^k - 1. The driver gathers these per strand over
  // the accepted units and writes the warning once after the search (the threads write none).
  std::uint32_t raised_bits;
  // The hit-growth check of the scan at work (hit_growth.h): its count of hits when it was
  // first heard of, and the positions of B it has told of. Cleared when a scan starts.
  bool growth_started;
  long long growth_start;
  long long growth_scanned;
  // Set (true) once another part of the run failed: the scan stops at its next pipeline step
  // by throwing run_stopped. Null: nothing stops it.
  const std::atomic<bool>* stop;
  // The run's thread budget, which its record groups and assembly threads take tokens from.
  // Null: they all run on this record's own thread.
  thread_budget* threads;
  long clock_mark;      // processor clock reading of the thread at work (ticks)
  // Counters and times of the statistics report; zeroed at creation.
  search_counters counters;

  // Statistics tables of the reconstruction (filled per alignment).
  int tri_count1[64];
  int tri_count2[64];
  int tri_count_match[64];
  int** tri_pair_count;  // 64 x 64, int_directtable(64, 64, 0)
};

// Creates a record with its buffers and tables, counters and times at zero.
feature* InitFeature();
// f's kernel work buffer with at least `entries` (<= kBuffer01Size) entries, made on first use
// and grown as needed: most records never align, and 16 MB apiece would dominate small runs.
std::int32_t* alignment_buffer(feature* f, int entries);
// Frees a record that no thread uses any more, with its worker and group records, key tables,
// tuple lists and the alignments it still holds.
void FreeFeature(feature* f);

// A record owned by one scope: freed when it ends, at a normal end or an error end.
struct record_deleter {
  void operator()(feature* f) const { FreeFeature(f); }
};
using owned_record = std::unique_ptr<feature, record_deleter>;
// A record that only borrows the lists it sorts or merges: it lets them go before it is freed.
struct borrowing_record_deleter {
  void operator()(feature* f) const {
    f->alignments = MA_list{nullptr, nullptr};
    FreeFeature(f);
  }
};
using borrowing_record = std::unique_ptr<feature, borrowing_record_deleter>;
