// BED12 on the first file: name "query:start-end" (0-based, end exclusive, as bedtools names
// intervals), score the bit score rounded and held to 0..1000, thick part = the whole
// alignment, one block per gap-free run of pairs.
#include <cmath>

#include "output/formats_impl.h"

namespace {

long bed_score(double bits) {
  if (!(bits > 0)) return 0;  // NaN too
  return bits >= 1000 ? 1000 : std::lround(bits);
}

}  // namespace

void write_bed12(output_sink& out, const result_context& ctx, const std::vector<const MA*>& list) {
  for (const MA* a : list) {
    aligned_hit h = make_hit(ctx, a);
    std::vector<gapfree_block> blocks = hit_blocks(h);
    out.printf("%.*s\t%ld\t%ld\t%.*s:%ld-%ld\t%ld\t%c\t%ld\t%ld\t0\t%ld\t",
               static_cast<int>(h.target_id.size()), h.target_id.data(), h.t_begin, h.t_end,
               static_cast<int>(h.query_id.size()), h.query_id.data(), h.q_begin, h.q_end,
               bed_score(h.bits), h.strand(), h.t_begin, h.t_end, static_cast<long>(blocks.size()));
    for (const gapfree_block& b : blocks) out.printf("%ld,", b.size);
    out.putc('\t');
    for (const gapfree_block& b : blocks) out.printf("%ld,", b.t - h.t_begin);
    out.putc('\n');
  }
}
