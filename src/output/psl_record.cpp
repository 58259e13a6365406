// PSL as BLAT writes it without a header: query = second file, target = first file, strand
// of the query; blocks in target-forward order with query starts on the strand aligned.
// Insert counts are those pslCheck derives from the blocks (a gap between two blocks that
// skips bases on both sequences is one insert on each).
#include "output/alignment_record.h"
#include "output/formats_impl.h"

void write_psl_standard(output_sink& out, const result_context& ctx,
                        const std::vector<const MA*>& list) {
  for (const MA* a : list) {
    const alignment_record r = make_alignment_record(make_hit(ctx, a));
    const std::vector<gapfree_block>& blocks = r.blocks;
    long q_inserts = 0, q_insert_bases = 0, t_inserts = 0, t_insert_bases = 0;
    for (std::size_t i = 1; i < blocks.size(); ++i) {
      long q_gap = blocks[i].q - (blocks[i - 1].q + blocks[i - 1].size);
      long t_gap = blocks[i].t - (blocks[i - 1].t + blocks[i - 1].size);
      if (q_gap > 0) ++q_inserts, q_insert_bases += q_gap;
      if (t_gap > 0) ++t_inserts, t_insert_bases += t_gap;
    }
    out.printf("%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%c\t", r.matches, r.mismatches,
               r.rep_matches, r.n_count, q_inserts, q_insert_bases, t_inserts, t_insert_bases,
               r.strand);
    out.printf("%.*s\t%ld\t%ld\t%ld\t", static_cast<int>(r.query_name.size()), r.query_name.data(),
               r.query_size, r.query_begin, r.query_end);
    out.printf("%.*s\t%ld\t%ld\t%ld\t%ld\t", static_cast<int>(r.target_name.size()),
               r.target_name.data(), r.target_size, r.target_begin, r.target_end,
               static_cast<long>(blocks.size()));
    for (const gapfree_block& b : blocks) out.printf("%ld,", b.size);
    out.putc('\t');
    for (const gapfree_block& b : blocks) out.printf("%ld,", b.q);
    out.putc('\t');
    for (const gapfree_block& b : blocks) out.printf("%ld,", b.t);
    out.putc('\n');
  }
}
