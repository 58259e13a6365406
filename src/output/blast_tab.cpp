// BLAST+ tabular output, -outfmt 6 (rows only) and -outfmt 7 (rows inside BLAST's comment
// block, one block per query record, "# 0 hits found" included). The query is the second
// file, the subject the first; a minus-strand hit has s. start > s. end. Rows are grouped
// by query record (in file order), then by subject in the order of its first hit, then in
// list order, because readers build one hit per run of rows of one subject.
#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "output/alignment_record.h"
#include "output/formats.h"
#include "output/formats_impl.h"

// BLAST's rounding of the two scores (as its formatter prints them).
void blast_scores(double evalue, double bits, char* e, char* b, std::size_t n) {
  if (evalue < 1.0e-180) std::snprintf(e, n, "0.0");
  else if (evalue < 1.0e-99) std::snprintf(e, n, "%2.0le", evalue);
  else if (evalue < 0.0009) std::snprintf(e, n, "%3.0le", evalue);
  else if (evalue < 0.1) std::snprintf(e, n, "%4.3lf", evalue);
  else if (evalue < 1.0) std::snprintf(e, n, "%3.2lf", evalue);
  else if (evalue < 10.0) std::snprintf(e, n, "%2.1lf", evalue);
  else std::snprintf(e, n, "%2.0lf", evalue);
  if (bits > 99999) std::snprintf(b, n, "%5.3le", bits);
  else if (bits > 99.9) std::snprintf(b, n, "%3.0ld", static_cast<long>(bits));
  else std::snprintf(b, n, "%4.1lf", bits);
}

namespace {

void write_row(output_sink& out, const alignment_record& r) {
  char e[32], b[32];
  blast_scores(r.evalue, r.bit_score, e, b, sizeof e);
  long s_start = r.reverse() ? r.target_end : r.target_begin + 1;
  long s_end = r.reverse() ? r.target_begin + 1 : r.target_end;
  out.printf("%.*s\t%.*s\t%.3f\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%s\t%s\n",
             static_cast<int>(r.query_name.size()), r.query_name.data(),
             static_cast<int>(r.target_name.size()), r.target_name.data(), r.identity, r.columns(),
             r.mismatches + r.n_count, r.gap_opens, r.query_begin + 1, r.query_end, s_start, s_end,
             e, b);
}

}  // namespace

void write_blast_tab(output_sink& out, const result_context& ctx,
                     const std::vector<const MA*>& list, bool comments) {
  // (query record, rank of the subject's first hit for that query, list index)
  std::map<std::pair<int, int>, long> first_hit;
  std::vector<std::vector<std::pair<long, long>>> per_query(ctx.second.nbchunks);
  for (long i = 0; i < static_cast<long>(list.size()); ++i) {
    const MA* a = list[i];
    auto found = first_hit.try_emplace({a->chunk2, a->chunk1}, i).first;
    per_query[a->chunk2].push_back({found->second, i});
  }
  for (auto& rows : per_query) std::stable_sort(rows.begin(), rows.end());
  for (int c = 0; c < ctx.second.nbchunks; ++c) {
    const std::vector<std::pair<long, long>>& rows = per_query[c];
    if (comments) {
      std::string_view id = chunk_id(&ctx.second, c);
      out.printf("# drav %s\n", kDravVersion);
      out.printf("# Query: %.*s\n", static_cast<int>(id.size()), id.data());
      out.printf("# Database: %s\n", ctx.opt.file_names[0]);
      if (!rows.empty())
        out.puts("# Fields: query acc.ver, subject acc.ver, % identity, alignment length, "
                 "mismatches, gap opens, q. start, q. end, s. start, s. end, evalue, bit score\n");
      out.printf("# %ld hits found\n", static_cast<long>(rows.size()));
    }
    for (const auto& row : rows) write_row(out, make_alignment_record(make_hit(ctx, list[static_cast<std::size_t>(row.second)])));
  }
  if (comments) out.printf("# BLAST processed %ld queries\n", static_cast<long>(ctx.second.nbchunks));
}
