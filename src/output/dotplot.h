// The dot plot (-D): an SVG picture of the alignments of a run. The first file runs along the
// x axis from the left, the second along the y axis from the bottom, each as its records
// concatenated in file order; thin lines labelled with the record identifiers (the header up to
// its first blank) mark the record boundaries, 5 to 10 ticks on each axis count b, kb or Mb,
// and the title names the two files (their base names). Each alignment is drawn
// as its gap-free blocks, forward ones and reverse ones in two colours; blocks closer than a
// pixel are merged, alignments shorter than a pixel become dots on whole pixels, and each spot
// is drawn once, so a large run stays small.
// An empty result gives the axes and a note that nothing was found.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "align/ma.h"
#include "core/run_sinks.h"
#include "output/result_context.h"
#include "sequence/store.h"

// One axis: a file and its records.
struct dotplot_axis {
  std::string file_name;
  std::vector<std::string> names;    // record names, file order
  std::vector<std::int64_t> sizes;   // record lengths (the records follow one another)
};

// A gap-free block in whole-axis coordinates (the record's start added). Forward: x + i pairs
// with y + i; reverse: x + length - 1 - i pairs with y + i (x on the forward strand).
struct dotplot_block {
  std::int64_t x, y, length;
};

struct dotplot_alignment {
  bool reverse;
  std::vector<dotplot_block> blocks;  // along the second file
};

// The SVG document; the same input always gives the same bytes.
std::string render_dotplot(const dotplot_axis& x, const dotplot_axis& y,
                           const std::vector<dotplot_alignment>& alignments);

// The gap-free blocks of one alignment of the run's stores, record-relative: x on the forward
// strand of its first-file record, y on its second-file record.
dotplot_alignment record_blocks(const result_context& ctx, const MA* a);

// Renders record-relative alignments (records[i]: the first-file and second-file record of
// alignments[i], whose blocks it moves to whole-axis coordinates) over the stores' records into
// sinks.dotplot, which is then closed; a write error ends the run as write_dotplot says, naming
// plot_name.
void save_dotplot(const sequence_store* s1, const sequence_store* s2, const char* name1,
                  const char* name2, std::vector<dotplot_alignment>* alignments,
                  const std::vector<std::pair<int, int>>& records, run_sinks& sinks,
                  const char* plot_name);

// The run's dot plot: the first -O alignments of the final list (as the records written)
// rendered into sinks.dotplot, which is then closed (and set to null). A write error ends the
// run with
//   * Error : "Can't write dot plot file "<name>"" \n
void write_dotplot(const result_context& ctx, const MA* head, run_sinks& sinks);
