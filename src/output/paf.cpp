// PAF as minimap2 writes it: query first, target second, then the tags NM (mismatches and
// gap columns), AS (drav's score), ev (E-value) and bs (bit score), cg (CIGAR with =/X), tp
// (P for the best alignment of each query record, and for every alignment of a one-to-one
// set; S otherwise) and cs (minimap2's short difference string).
#include <cstdio>
#include <cstdlib>

#include "output/alignment_record.h"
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

std::string cs_text(const aligned_hit& h) {
  std::string trow, qrow, cs;
  hit_rows(h, &trow, &qrow);
  auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  std::size_t i = 0;
  char number[16];
  for (const column_run& r : h.runs) {
    const std::size_t end = i + static_cast<std::size_t>(r.length);
    if (r.op == '=') {
      std::snprintf(number, sizeof number, ":%d", r.length);
      cs += number;
    } else if (r.op == 'X') {
      for (; i < end; ++i) cs += {'*', lower(trow[i]), lower(qrow[i])};
    } else {
      cs += r.op == 'I' ? '+' : '-';
      for (; i < end; ++i) cs += lower(r.op == 'I' ? qrow[i] : trow[i]);
    }
    i = end;
  }
  return cs;
}

std::vector<char> paf_primary(const result_context& ctx, const std::vector<const MA*>& list) {
  std::vector<char> primary(list.size(), ctx.opt.one_to_one ? 1 : 0);
  if (ctx.opt.one_to_one) return primary;
  std::vector<long> best(static_cast<std::size_t>(ctx.second.nbchunks), -1);
  for (std::size_t i = 0; i < list.size(); ++i) {
    long& b = best[static_cast<std::size_t>(list[i]->chunk2)];
    if (b < 0 || list[i]->score > list[static_cast<std::size_t>(b)]->score) b = static_cast<long>(i);
  }
  for (long b : best)
    if (b >= 0) primary[static_cast<std::size_t>(b)] = 1;
  return primary;
}

// tag: "P", "S", or "?" where a merge of shard outputs decides (paf_settle_type).
void write_paf_record(output_sink& out, const result_context& ctx, const MA* a, const char* tag) {
  const aligned_hit h = make_hit(ctx, a);
  const alignment_record r = make_alignment_record(h);
  out.printf("%.*s\t%ld\t%ld\t%ld\t%c\t", static_cast<int>(r.query_name.size()),
             r.query_name.data(), r.query_size, r.query_begin, r.query_end, r.strand);
  out.printf("%.*s\t%ld\t%ld\t%ld\t", static_cast<int>(r.target_name.size()),
             r.target_name.data(), r.target_size, r.target_begin, r.target_end);
  out.printf("%ld\t%ld\t255\tNM:i:%ld\tAS:i:%ld\tev:f:%.3g\tbs:f:%.1f\tcg:Z:", r.identical(),
             r.columns(), r.edit_distance(), r.score, r.evalue, r.bit_score);
  out.write(r.cigar.data(), r.cigar.size());
  out.printf("\ttp:A:%s\tcs:Z:", tag);  // cs walks the bases: from the hit
  std::string cs = cs_text(h);
  out.write(cs.data(), cs.size());
  out.putc('\n');
}

void write_paf(output_sink& out, const result_context& ctx, const std::vector<const MA*>& list) {
  const std::vector<char> primary = paf_primary(ctx, list);
  for (std::size_t i = 0; i < list.size(); ++i)
    write_paf_record(out, ctx, list[i], primary[i] ? "P" : "S");
}

void write_paf_shard_record(output_sink& out, const result_context& ctx, const MA* a) {
  write_paf_record(out, ctx, a, "?");
}

long paf_record_score(std::string_view line) {
  const std::size_t at = line.find("\tAS:i:");
  return at == std::string_view::npos ? 0 : std::strtol(line.data() + at + 6, nullptr, 10);
}

void paf_settle_type(std::string& line, bool primary) {
  const std::size_t at = line.find("\ttp:A:?");
  if (at != std::string::npos) line[at + 6] = primary ? 'P' : 'S';
}
