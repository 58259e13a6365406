// BED12 on the first file: name "query:start-end" (0-based, end exclusive, as bedtools names
// intervals), score the bit score rounded and held to 0..1000, thick part = the whole
// alignment, one block per gap-free run of pairs.
#include <cmath>

#include "output/alignment_record.h"
#include "output/formats_impl.h"

namespace {

long bed_score(double bits) {
  if (!(bits > 0)) return 0;  // NaN too
  return bits >= 1000 ? 1000 : std::lround(bits);
}

}  // namespace

void write_bed12(output_sink& out, const result_context& ctx, const std::vector<const MA*>& list) {
  for (const MA* a : list) {
    const alignment_record r = make_alignment_record(make_hit(ctx, a));
    out.printf("%.*s\t%ld\t%ld\t%.*s:%ld-%ld\t%ld\t%c\t%ld\t%ld\t0\t%ld\t",
               static_cast<int>(r.target_name.size()), r.target_name.data(), r.target_begin,
               r.target_end, static_cast<int>(r.query_name.size()), r.query_name.data(),
               r.query_begin, r.query_end, bed_score(r.bit_score), r.strand, r.target_begin,
               r.target_end, static_cast<long>(r.blocks.size()));
    for (const gapfree_block& b : r.blocks) out.printf("%ld,", b.size);
    out.putc('\t');
    for (const gapfree_block& b : r.blocks) out.printf("%ld,", b.t - r.target_begin);
    out.putc('\n');
  }
}
