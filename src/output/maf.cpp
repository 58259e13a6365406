// MAF: one "a" block per alignment, the target (first file) row first and on '+', the query
// row on the strand aligned, its start counted on that strand as MAF defines it. The "a"
// line holds the score alone: readers refuse keys other than score and pass.
#include "output/formats_impl.h"

void write_maf_header(output_sink& out) { out.puts("##maf version=1 scoring=drav\n"); }

void write_maf_record(output_sink& out, const result_context& ctx, const MA* a) {
  std::string target_row, query_row;
  aligned_hit h = make_hit(ctx, a);
  hit_rows(h, &target_row, &query_row);
  out.printf("\na score=%ld\n", long{a->score});
  out.printf("s %.*s %ld %ld + %ld ", static_cast<int>(h.target_id.size()), h.target_id.data(),
             h.t_begin, h.t_end - h.t_begin, h.target_size);
  out.write(target_row.data(), target_row.size());
  out.printf("\ns %.*s %ld %ld %c %ld ", static_cast<int>(h.query_id.size()), h.query_id.data(),
             h.q_strand_begin(), h.q_end - h.q_begin, h.strand(), h.query_size);
  out.write(query_row.data(), query_row.size());
  out.putc('\n');
}

void write_maf(output_sink& out, const result_context& ctx, const std::vector<const MA*>& list) {
  write_maf_header(out);
  for (const MA* a : list) write_maf_record(out, ctx, a);
}
