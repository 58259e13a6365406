/*
 * Turns hits into records that own their strings and blocks. The single-hit conversion is the
 * base: the visitor applies it to the alignments the options let through, and the list version
 * only collects what the visitor hands over.
 */
#include "output/alignment_record.h"

#include "output/formats_impl.h"

alignment_record make_alignment_record(const aligned_hit& h) {
  alignment_record r;
  r.target_record = h.ma->chunk1;
  r.query_record = h.ma->chunk2;
  r.target_name = h.target_id;
  r.query_name = h.query_id;
  r.target_size = h.target_size;
  r.query_size = h.query_size;
  r.target_begin = h.t_begin;
  r.target_end = h.t_end;
  r.query_begin = h.q_begin;
  r.query_end = h.q_end;
  r.strand = h.strand();
  r.score = h.ma->score;
  r.evalue = h.evalue;
  r.bit_score = h.bits;
  const long columns = h.columns();
  r.identity = columns > 0 ? 100.0 * static_cast<double>(h.identical()) / columns : 0.0;
  r.cigar = cigar_text(h);
  r.matches = h.matches;
  r.rep_matches = h.rep_matches;
  r.n_count = h.n_count;
  r.mismatches = h.mismatches;
  r.inserted = h.inserted;
  r.deleted = h.deleted;
  r.gap_opens = h.gap_opens;
  r.blocks = hit_blocks(h);
  return r;
}

void visit_alignments(const result_context& ctx, const MA* head, const alignment_visitor& visit) {
  // The record is a temporary that ends with the call, so a visitor that wants to keep it must
  // copy it, as alignment_records does with push_back.
  for (const MA* a : listed_alignments(head, ctx.opt)) visit(make_alignment_record(make_hit(ctx, a)));
}

std::vector<alignment_record> alignment_records(const result_context& ctx, const MA* head) {
  std::vector<alignment_record> records;
  visit_alignments(ctx, head, [&records](const alignment_record& r) { records.push_back(r); });
  return records;
}
