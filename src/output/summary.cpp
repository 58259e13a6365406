/*
 * Condenses a set of alignments into per-record-pair counts, file totals and a list of
 * breakpoints, then prints them as a table or a readable report. summarize gathers the counts in a
 * map keyed by the two record numbers and, in a second pass over the alignments sorted along the
 * first file, compares neighbours to find breakpoints. Its result goes to write_summary, which
 * picks the layout from the file name and closes the file. Where the context carries notes, their
 * aligned-base counts replace the plain sums, and doubtful variants are counted apart.
 */
#include "output/summary.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "core/messages.h"
#include "output/hit.h"
#include "output/variants.h"

namespace {

// One alignment reduced to what the neighbour comparison needs. Intervals are 0-based and
// half-open; those on the second text count along its forward strand even when reverse is set.
struct placed {
  int chunk1, chunk2;
  bool reverse;
  long t_begin, t_end, q_begin, q_end;
};

const char* kind_name(breakpoint_kind k) {
  switch (k) {
    case breakpoint_kind::kRelocation: return "relocation";
    case breakpoint_kind::kInversion: return "inversion";
    default: return "translocation";
  }
}

// The junction of a and b (b starts after a ends on the first record), or false when b
// continues a.
bool junction(const placed& a, const placed& b, breakpoint_kind* kind) {
  // Records are compared before strands and strands before distances, since a distance on the
  // second text means something only within one record and one direction.
  if (a.chunk2 != b.chunk2) {
    *kind = breakpoint_kind::kTranslocation;
    return true;
  }
  if (a.reverse != b.reverse) {
    *kind = breakpoint_kind::kInversion;
    return true;
  }
  const long gap1 = b.t_begin - a.t_end;
  // On the reverse strand second-text positions fall as first-text positions rise, so the gap runs
  // from b's end up to a's begin: a at 500..900 and b at 100..300 give 500 - 300 = 200.
  const long gap2 = a.reverse ? a.q_begin - b.q_end : b.q_begin - a.q_end;
  *kind = breakpoint_kind::kRelocation;
  // A step backwards or an overlap on the second text is a junction however small. Otherwise the
  // gaps may differ by up to kColinearSlack, that value included, so a plain indel between two
  // alignments does not count.
  return gap2 < 0 || std::labs(gap2 - gap1) > kColinearSlack;
}

// Lengths are left out on purpose: a record occurs in several pairs, and summing its length per
// pair would count it repeatedly. summarize fills the total's lengths from the stores.
void add(pair_summary& to, const pair_summary& p) {
  to.first_aligned += p.first_aligned;
  to.second_aligned += p.second_aligned;
  to.alignments += p.alignments;
  to.columns += p.columns;
  to.identical += p.identical;
  to.snps += p.snps;
  to.insertions += p.insertions;
  to.insertion_bases += p.insertion_bases;
  to.deletions += p.deletions;
  to.deletion_bases += p.deletion_bases;
  to.breakpoints += p.breakpoints;
  to.ambiguous += p.ambiguous;
}


}  // namespace

comparison_summary summarize(const result_context& ctx, const std::vector<const MA*>& set) {
  std::map<std::pair<int, int>, pair_summary> rows;
  std::vector<placed> along;
  for (const MA* a : set) {
    const aligned_hit h = make_hit(ctx, a);
    pair_summary& r = rows[{a->chunk1, a->chunk2}];
    // Record numbers and lengths are the same for each alignment of a pair, so they are assigned,
    // while the counts below add up.
    r.chunk1 = a->chunk1;
    r.chunk2 = a->chunk2;
    r.first_length = h.target_size;
    r.second_length = h.query_size;
    r.first_aligned += h.t_end - h.t_begin;
    r.second_aligned += h.q_end - h.q_begin;
    ++r.alignments;
    r.columns += h.columns();
    r.identical += h.identical();
    for (const variant& v : hit_variants(h)) {
      // Tested before the kind, so that a doubtful variant raises only ambiguous and adds nothing
      // to the SNP or indel counts. Without notes ambiguous stays 0.
      if (ctx.notes && ctx.notes->doubts.holds(a->chunk1, v.pos, a->chunk2, v.query_pos)) {
        ++r.ambiguous;
      } else if (v.kind == variant_kind::kSnp) {
        ++r.snps;
      } else if (v.kind == variant_kind::kInsertion) {
        ++r.insertions;
        // One letter of alt is not an inserted base and is taken off: an alt of 4 letters adds 3
        // bases. Deletions do the same with ref.
        r.insertion_bases += static_cast<long>(v.alt.size()) - 1;
      } else {
        ++r.deletions;
        r.deletion_bases += static_cast<long>(v.ref.size()) - 1;
      }
    }
    along.push_back({a->chunk1, a->chunk2, h.reverse, h.t_begin, h.t_end, h.q_begin, h.q_end});
  }
  // The second record is no part of the order: neighbours along the first file must meet even when
  // they lie on different second records, or translocations would go unseen.
  std::sort(along.begin(), along.end(), [](const placed& x, const placed& y) {
    if (x.chunk1 != y.chunk1) return x.chunk1 < y.chunk1;
    if (x.t_begin != y.t_begin) return x.t_begin < y.t_begin;
    return x.t_end < y.t_end;
  });
  comparison_summary s;
  // Written as i + 1 < size because size() - 1 would wrap around for an empty set.
  for (std::size_t i = 0; i + 1 < along.size(); ++i) {
    const placed& a = along[i];
    const placed& b = along[i + 1];
    breakpoint_kind kind;
    // The end of a first-file record is not a breakpoint. kind is read only after junction has
    // returned true, which sets it.
    if (a.chunk1 != b.chunk1 || !junction(a, b, &kind)) continue;
    // Positions become 1-based here. A half-open end already equals the 1-based last base, so only
    // begins get + 1: a ending at 200 and b beginning at 250 give 200 and 251. On the reverse
    // strand the base next to the junction is a's lowest and b's highest on the second text.
    s.breakpoints.push_back({kind, a.chunk1, a.t_end, b.t_begin + 1, a.chunk2, b.chunk2,
                             a.reverse ? a.q_begin + 1 : a.q_end, b.reverse ? b.q_end : b.q_begin + 1});
    // Charged to the left alignment's pair alone, so a translocation between two pairs counts once
    // and the total equals the length of the breakpoint list.
    ++rows[{a.chunk1, a.chunk2}].breakpoints;
  }
  for (auto& [key, row] : rows) {
    if (ctx.notes) {
      const auto it = ctx.notes->pair_aligned.find(key);
      // A pair that the notes do not list gets 0 aligned bases on both sides, not the sums
      // gathered above.
      const std::pair<long, long> cover = it == ctx.notes->pair_aligned.end() ? std::pair<long, long>{0, 0} : it->second;
      row.first_aligned = cover.first;
      row.second_aligned = cover.second;
    }
    s.pairs.push_back(row);
    // Has to follow the replacement above and the breakpoint pass, as the row is copied and summed
    // in its final state.
    add(s.total, row);
  }
  if (ctx.notes) {  // a base aligned with two records counts once
    s.total.first_aligned = ctx.notes->first_aligned;
    s.total.second_aligned = ctx.notes->second_aligned;
  }
  // Records without an alignment count too, so the aligned percentages refer to whole files.
  for (int c = 0; c < ctx.first.nbchunks; ++c) s.total.first_length += ctx.first.chunksize[c];
  for (int c = 0; c < ctx.second.nbchunks; ++c) s.total.second_length += ctx.second.chunksize[c];
  return s;
}

namespace {

// An empty whole gives 0 instead of a division by zero.
double percent(long part, long whole) {
  return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

void write_tsv(const result_context& ctx, FILE* f, const comparison_summary& s) {
  auto id1 = [&ctx](int c) { return chunk_id(&ctx.first, c); };
  auto id2 = [&ctx](int c) { return chunk_id(&ctx.second, c); };
  std::fputs("first\tsecond\tfirst_length\tsecond_length\tfirst_aligned\tsecond_aligned\t"
             "aligned_columns\tidentity\tsnps\tinsertions\tinsertion_bases\tdeletions\t"
             "deletion_bases\tbreakpoints\n",
             f);
  auto row = [f](std::string_view a, std::string_view b, const pair_summary& p) {
    // Identifiers are string views, which need not end in a NUL, hence the explicit lengths. The
    // order of the arguments must match the heading above.
    std::fprintf(f, "%.*s\t%.*s\t%ld\t%ld\t%ld\t%ld\t%ld\t%.4f\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\n",
                 static_cast<int>(a.size()), a.data(), static_cast<int>(b.size()), b.data(),
                 p.first_length, p.second_length, p.first_aligned, p.second_aligned, p.columns,
                 p.identity(), p.snps, p.insertions, p.insertion_bases, p.deletions,
                 p.deletion_bases, p.breakpoints);
  };
  for (const pair_summary& p : s.pairs) row(id1(p.chunk1), id2(p.chunk2), p);
  row("*", "*", s.total);
}

void write_text(const result_context& ctx, FILE* f, const comparison_summary& s) {
  auto id1 = [&ctx](int c) { return chunk_id(&ctx.first, c); };
  auto id2 = [&ctx](int c) { return chunk_id(&ctx.second, c); };
  const pair_summary& t = s.total;
  // A self comparison has a single file name, which is then shown for both sides.
  const bool self = ctx.opt.file_count < 2;
  std::fprintf(f, "drav comparison of the one-to-one alignments\nfirst:  %s\nsecond: %s\n\n",
               ctx.opt.file_names[0], ctx.opt.file_names[self ? 0 : 1]);
  std::fprintf(f, "%-22s%18s%18s\n", "", "first", "second");
  std::fprintf(f, "%-22s%18d%18d\n", "records", ctx.first.nbchunks, ctx.second.nbchunks);
  std::fprintf(f, "%-22s%18ld%18ld\n", "bases", t.first_length, t.second_length);
  std::fprintf(f, "%-22s%18ld%18ld\n", "aligned bases", t.first_aligned, t.second_aligned);
  // Width 17 plus the percent sign fills the 18 places of the other columns.
  std::fprintf(f, "%-22s%17.2f%%%17.2f%%\n\n", "aligned", percent(t.first_aligned, t.first_length),
               percent(t.second_aligned, t.second_length));
  long kinds[3] = {0, 0, 0};
  // Indexed by the enumerator's value, so the labels printed with kinds[0] to kinds[2] depend on
  // the enum's order.
  for (const breakpoint& b : s.breakpoints) ++kinds[static_cast<int>(b.kind)];
  std::fprintf(f, "%-22s%18ld\n", "alignments", t.alignments);
  std::fprintf(f, "%-22s%18ld\n", "aligned columns", t.columns);
  std::fprintf(f, "%-22s%17.4f%%\n", "identity (ANI)", t.identity());
  std::fprintf(f, "%-22s%18ld\n", "SNPs", t.snps);
  std::fprintf(f, "%-22s%18ld  (%ld bases)\n", "insertions", t.insertions, t.insertion_bases);
  std::fprintf(f, "%-22s%18ld  (%ld bases)\n", "deletions", t.deletions, t.deletion_bases);
  std::fprintf(f, "%-22s%18ld  (SNPs and indels where another copy pairs the bases nearly as well)\n",
               "ambiguous, not counted", t.ambiguous);
  std::fprintf(f, "%-22s%18ld  (%ld relocations, %ld inversions, %ld translocations)\n",
               "breakpoints", t.breakpoints, kinds[0], kinds[1], kinds[2]);
  std::fputs("\nper pair of records: first, second, aligned bases of each (%), identity %, SNPs,\n"
             "insertions (bases), deletions (bases), breakpoints\n",
             f);
  for (const pair_summary& p : s.pairs) {
    const std::string_view a = id1(p.chunk1), b = id2(p.chunk2);
    std::fprintf(f, "%.*s\t%.*s\t%ld (%.2f)\t%ld (%.2f)\t%.4f\t%ld\t%ld (%ld)\t%ld (%ld)\t%ld\n",
                 static_cast<int>(a.size()), a.data(), static_cast<int>(b.size()), b.data(),
                 p.first_aligned, percent(p.first_aligned, p.first_length), p.second_aligned,
                 percent(p.second_aligned, p.second_length), p.identity(), p.snps, p.insertions,
                 p.insertion_bases, p.deletions, p.deletion_bases, p.breakpoints);
  }
  if (s.breakpoints.empty()) return;
  std::fputs("\nbreakpoints: kind, first record, last base before, first base after, second "
             "records and positions\n",
             f);
  for (const breakpoint& b : s.breakpoints) {
    const std::string_view c = id1(b.chunk1), l = id2(b.chunk2_left), r = id2(b.chunk2_right);
    std::fprintf(f, "%s\t%.*s\t%ld\t%ld\t%.*s:%ld\t%.*s:%ld\n", kind_name(b.kind),
                 static_cast<int>(c.size()), c.data(), b.first_end, b.first_start,
                 static_cast<int>(l.size()), l.data(), b.second_end, static_cast<int>(r.size()),
                 r.data(), b.second_start);
  }
}

}  // namespace

void write_summary(const result_context& ctx, FILE* f, const char* name,
                   const comparison_summary& s) {
  const std::size_t n = std::strlen(name);
  // The length test keeps the pointer from starting before the name. The match is case-sensitive,
  // so "x.TSV" gets the text report.
  if (n >= 4 && std::strcmp(name + n - 4, ".tsv") == 0)
    write_tsv(ctx, f, s);
  else
    write_text(ctx, f, s);
  // Output is buffered, so a full disk may show only at the flush or the close; ferror also
  // catches a write that failed earlier. The caller must not use f afterwards.
  if (std::fflush(f) != 0 || std::ferror(f) || std::fclose(f) != 0)
    print_error("Can't write summary file \"%s\"", name);
}
