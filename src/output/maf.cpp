// MAF: one "a" block per alignment, the target (first file) row first and on '+', the query
// row on the strand aligned, its start counted on that strand as MAF defines it. The "a"
// line holds the score alone: readers refuse keys other than score and pass.
#include "output/formats_impl.h"
#include "output/writer.h"

void write_maf_header() { out_puts("##maf version=1 scoring=drav\n"); }

void write_maf_record(const MA* a) {
  std::string target_row, query_row;
  aligned_hit h = make_hit(a);
  hit_rows(h, &target_row, &query_row);
  out_printf("\na score=%ld\n", long{a->score});
  out_printf("s %.*s %ld %ld + %ld ", static_cast<int>(h.target_id.size()), h.target_id.data(),
             h.t_begin, h.t_end - h.t_begin, h.target_size);
  out_write(target_row.data(), target_row.size());
  out_printf("\ns %.*s %ld %ld %c %ld ", static_cast<int>(h.query_id.size()), h.query_id.data(),
             h.q_strand_begin(), h.q_end - h.q_begin, h.strand(), h.query_size);
  out_write(query_row.data(), query_row.size());
  out_putc('\n');
}

void write_maf(const std::vector<const MA*>& list) {
  write_maf_header();
  for (const MA* a : list) write_maf_record(a);
}
