// PAF as minimap2 writes it: query first, target second, then the tags NM (mismatches and
// gap columns), AS (drav's score), ev (E-value) and bs (bit score), cg (CIGAR with =/X).
#include <cstdio>

#include "output/formats_impl.h"
#include "output/writer.h"

std::string cigar_text(const aligned_hit& h) {
  std::string cigar;
  char number[16];
  for (const column_run& r : h.runs) {
    std::snprintf(number, sizeof number, "%d%c", r.length, r.op);
    cigar += number;
  }
  return cigar;
}

void write_paf(const std::vector<const MA*>& list) {
  for (const MA* a : list) {
    aligned_hit h = make_hit(a);
    out_printf("%.*s\t%ld\t%ld\t%ld\t%c\t", static_cast<int>(h.query_id.size()), h.query_id.data(),
               h.query_size, h.q_begin, h.q_end, h.strand());
    out_printf("%.*s\t%ld\t%ld\t%ld\t", static_cast<int>(h.target_id.size()), h.target_id.data(),
               h.target_size, h.t_begin, h.t_end);
    out_printf("%ld\t%ld\t255\tNM:i:%ld\tAS:i:%ld\tev:f:%.3g\tbs:f:%.1f\tcg:Z:", h.identical(),
               h.columns(), h.edit_distance(), long{a->score}, h.evalue, h.bits);
    std::string cigar = cigar_text(h);
    out_write(cigar.data(), cigar.size());
    out_putc('\n');
  }
}
