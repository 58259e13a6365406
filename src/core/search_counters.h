// The counters and processor times of the statistics report, kept per work record and summed
// over groups, workers, units and strands.
#pragma once

struct search_counters {
  int keys_removed = 0;      // "# keys removed"
  int single_hit = 0;        // "# single hit"
  int single_hit_tests = 0;  // "# single hit tests"
  int single_hit_exts = 0;   // "# single hit ext.s"
  int chains_built = 0;      // "# chains built"
  int align_detected = 0;    // "# align. detected"
  int grouping_tests = 0;    // "# grouping tests"
  int align_postpros = 0;    // "# align. postpros"
  int align_linked = 0;      // "# align. linked"
  long time_preproc = 0;     // ticks in index building
  long time_hits = 0;        // ticks in scanning
  long time_align = 0;       // ticks in assembly
  long time_postproc = 0;    // ticks in regrouping, filtering, sorting

  void add(const search_counters& o) {
    add_counts(o);
    add_times(o);
  }
  void add_counts(const search_counters& o) {
    keys_removed += o.keys_removed;
    single_hit += o.single_hit;
    single_hit_tests += o.single_hit_tests;
    single_hit_exts += o.single_hit_exts;
    chains_built += o.chains_built;
    align_detected += o.align_detected;
    grouping_tests += o.grouping_tests;
    align_postpros += o.align_postpros;
    align_linked += o.align_linked;
  }
  // A unit run again took its time, but only the counts of its last run are the strand's.
  void add_times(const search_counters& o) {
    time_preproc += o.time_preproc;
    time_hits += o.time_hits;
    time_align += o.time_align;
    time_postproc += o.time_postproc;
  }
  void reset() { *this = search_counters{}; }
};
