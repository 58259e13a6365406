/*
 * Prints the block lists of a PSL record from one walk over an alignment's columns. The walk feeds
 * psl_sink, which gathers pairs into the current block and stores it when a gap opens; printing
 * then reads the stored blocks plus the one still open. The sink must therefore be filled before
 * print is called.
 */
#include "output/psl.h"

#include <cstdlib>

#include "core/messages.h"
#include "output/reconstruct.h"
#include "output/writer.h"

namespace {

struct block {
  long query_start;
  long target_start;
  long size;
};

// Cuts the columns into gap-free blocks: every gap opening closes the current block, and
// the next aligned pair starts a new one. Blocks are kept so one walk serves all four lists.
struct psl_sink final : column_sink {
  // Owned by the sink and freed in its destructor, which is why copying is disabled.
  block* blocks = nullptr;
  int count = 0;     // closed blocks
  int capacity = 0;
  block current;
  bool after_gap = false;

  // The first block starts at the alignment's left ends, since only a pair following a gap sets
  // new starts.
  explicit psl_sink(const MA* ma) : current{ma->left1, ma->left2, 0} {}
  ~psl_sink() override { std::free(blocks); }
  psl_sink(const psl_sink&) = delete;
  psl_sink& operator=(const psl_sink&) = delete;

  void pair(int p, int q) override { tuple_pairs(p, q, 1); }
  void tuple_pairs(int p, int q, int length) override {
    if (after_gap) {
      current.query_start = p;
      current.target_start = q;
      after_gap = false;
    }
    current.size += length;
  }
  // The opening column may come first or last in a gap, as the left region is traced backwards.
  // Either way the block closes once per opening, and the next pair sets the new starts.
  void gap(bool opens) {
    after_gap = true;
    if (!opens) return;
    if (count == capacity) {
      capacity = capacity ? 2 * capacity : 16;
      blocks = static_cast<block*>(std::realloc(blocks, sizeof(block) * capacity));
      if (!blocks) alloc_error("blocks", "MA_PSL");
    }
    // Ten pairs from (100, 200), three gap1 columns and five pairs give {100, 200, 10} and {113,
    // 210, 5}.
    blocks[count++] = current;
    current.size = 0;
  }
  void gap1(int, bool opens) override { gap(opens); }
  void gap2(int, bool opens) override { gap(opens); }

  // Every block, the last (still open) one included.
  const block& at(int i) const { return i < count ? blocks[i] : current; }
  // At least 1, even if the walk delivered no columns.
  int total() const { return count + 1; }

  void print(output_sink& out, int list_number) const {
    if (list_number == kPslBlockCount) {
      out.printf("%ld", static_cast<long>(total()));
      return;
    }
    for (int i = 0; i < total(); ++i) {
      const block& b = at(i);
      long v = list_number == kPslQueryStarts    ? b.query_start
               : list_number == kPslTargetStarts ? b.target_start
                                                 : b.size;
      out.printf("%ld,", v);
    }
  }
};

}  // namespace

int MA_PSL(output_sink& out, const walk_costs& costs, const std::uint8_t* text1,
           const std::uint8_t* text2, const MA* ma, int list_number) {
  psl_sink sink(ma);
  walk_alignment(costs, text1, text2, 0, ma, 1, walk_pass::kPsl, sink);
  // A list number outside the four kinds prints nothing, though the walk still runs.
  if (list_number >= kPslQueryStarts && list_number <= kPslBlockCount) sink.print(out, list_number);
  return 0;
}

int MA_PSL_all(output_sink& out, const walk_costs& costs, const std::uint8_t* text1,
               const std::uint8_t* text2, const MA* ma) {
  psl_sink sink(ma);
  walk_alignment(costs, text1, text2, 0, ma, 1, walk_pass::kPsl, sink);
  // The record's column order differs from the numbering of the list kinds.
  sink.print(out, kPslBlockCount);
  out.putc('\t');
  sink.print(out, kPslBlockSizes);
  out.putc('\t');
  sink.print(out, kPslQueryStarts);
  out.putc('\t');
  sink.print(out, kPslTargetStarts);
  return 0;
}
