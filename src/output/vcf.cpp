// VCF 4.2 of the SNPs and indels of the listed alignments (the one-to-one set: every base of
// the reference in at most one alignment, so no two records claim one base), the first file
// as reference. Records sorted by reference record and position; a haploid GT of 1; the query
// record, position (1-based, forward strand) and strand in INFO; FILTER "ambiguous" where the
// base or its partner is doubtful (another copy pairs it nearly as well), "repeat" for a SNP
// that another copy pairs more identically around it, "low_identity" in an
// alignment far less identical than the set, "diverged" for the stretches the set left out of
// its alignments, else PASS.
#include <algorithm>
#include <cstring>

#include "core/messages.h"
#include "output/formats.h"
#include "output/formats_impl.h"
#include "output/summary.h"
#include "output/variants.h"

namespace {

constexpr double kLowIdentityPoints = 10.0;

struct vcf_record {
  int chunk1;
  variant v;
  std::string_view query;
  char strand;
  const char* filter;
};

std::string_view base_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void write_header(output_sink& out, const result_context& ctx) {
  out.printf("##fileformat=VCFv4.2\n##source=drav %s\n##reference=file://%s\n", kDravVersion,
             ctx.opt.file_names[0]);
  for (int c = 0; c < ctx.first.nbchunks; ++c) {  // names checked unique after the load
    std::string_view id = chunk_id(&ctx.first, c);
    out.printf("##contig=<ID=%.*s,length=%d>\n", static_cast<int>(id.size()), id.data(),
               ctx.first.chunksize[c]);
  }
  out.puts("##FILTER=<ID=PASS,Description=\"All filters passed\">\n"
           "##FILTER=<ID=ambiguous,Description=\"Another alignment, of another copy, covers the "
           "base or its query partner and scores at least 90% of the one kept\">\n"
           "##FILTER=<ID=diverged,Description=\"In a diverged stretch that the one-to-one set leaves "
           "out of one of its alignments: fewer than 75 of 100 consecutive pairs identical, a "
           "diverged end or a gap over 100 columns\">\n"
           "##FILTER=<ID=repeat,Description=\"Another alignment pairs the base or its query "
           "partner with another base and is at least 2 points more identical over the 101 pairs "
           "around it\">\n"
           "##FILTER=<ID=low_identity,Description=\"In an alignment whose identity is more than 10 "
           "points below that of the whole one-to-one set\">\n"
           "##INFO=<ID=QNAME,Number=1,Type=String,Description=\"Query record aligned here\">\n"
           "##INFO=<ID=QPOS,Number=1,Type=Integer,Description=\"Query position (1-based, forward "
           "strand) of the base aligned with POS\">\n"
           "##INFO=<ID=QSTRAND,Number=1,Type=Character,Description=\"Strand of the query in the "
           "alignment\">\n"
           "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n");
  const std::string_view sample = base_name(ctx.opt.file_names[ctx.opt.file_count > 1 ? 1 : 0]);
  out.printf("#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\t%.*s\n",
             static_cast<int>(sample.size()), sample.data());
}

}  // namespace

void write_vcf(output_sink& out, const result_context& ctx, const std::vector<const MA*>& list) {
  write_header(out, ctx);
  std::vector<aligned_hit> hits;
  long columns = 0, identical = 0;
  for (const MA* a : list) {
    hits.push_back(make_hit(ctx, a));
    columns += hits.back().columns();
    identical += hits.back().identical();
  }
  // The identity of the whole set (its ANI) over kLowIdentityPoints: an alignment below it
  // likely pairs paralogous or transferred copies rather than orthologous ones.
  const double floor = 100.0 * static_cast<double>(identical) / static_cast<double>(std::max(columns, 1L)) - kLowIdentityPoints;
  std::vector<vcf_record> records;
  for (const aligned_hit& h : hits) {
    const MA* a = h.ma;
    const bool low = 100.0 * static_cast<double>(h.identical()) < floor * static_cast<double>(h.columns());
    for (variant& v : hit_variants(h)) {
      const bool doubtful = ctx.notes && ctx.notes->doubts.holds(a->chunk1, v.pos, a->chunk2, v.query_pos);
      const bool repeat = ctx.notes && v.kind == variant_kind::kSnp && ctx.notes->repeat_snp(a->chunk1, v.pos);
      records.push_back({a->chunk1, std::move(v), h.query_id, h.strand(),
                         doubtful ? "ambiguous" : repeat ? "repeat" : low ? "low_identity" : "PASS"});
    }
  }
  if (ctx.notes)
    for (const diverged_variant& d : ctx.notes->diverged)
      records.push_back({d.chunk1, d.v, chunk_id(&ctx.second, d.chunk2), d.strand, "diverged"});
  std::stable_sort(records.begin(), records.end(), [](const vcf_record& x, const vcf_record& y) {
    if (x.chunk1 != y.chunk1) return x.chunk1 < y.chunk1;
    return x.v.pos < y.v.pos;
  });
  for (const vcf_record& r : records) {
    std::string_view chrom = chunk_id(&ctx.first, r.chunk1);
    out.printf("%.*s\t%ld\t.\t%s\t%s\t.\t%s\tQNAME=%.*s;QPOS=%ld;QSTRAND=%c\tGT\t1\n",
               static_cast<int>(chrom.size()), chrom.data(), r.v.pos + 1, r.v.ref.c_str(),
               r.v.alt.c_str(), r.filter, static_cast<int>(r.query.size()),
               r.query.data(), r.v.query_pos + 1, r.strand);
  }
}
