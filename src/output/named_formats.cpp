/*
 * Maps format names to display codes and sends alignments to the writer for the chosen code.
 * Output takes one of two paths: write_named_format writes a complete list, while
 * write_named_header and write_named_record write the pieces of a shard output that is merged
 * later. Both choose by the display option.
 */
#include <cstring>
#include <string>

#include "output/formats.h"
#include "output/formats_impl.h"

namespace {

// Serves both the lookup and the printed list, whose order is the row order.
const struct {
  const char* name;
  int code;
} kNames[] = {{"paf", kDisplayPaf},       {"sam", kDisplaySam},       {"bam", kDisplayBam},
              {"maf", kDisplayMaf},       {"blast6", kDisplayBlast6}, {"blast7", kDisplayBlast7},
              {"bed", kDisplayBed},       {"psl", kDisplayPsl},       {"vcf", kDisplayVcf}};

}  // namespace

// The match is exact and case-sensitive; an unknown name gives -1.
int display_code(const char* name) {
  for (const auto& n : kNames)
    if (std::strcmp(name, n.name) == 0) return n.code;
  return -1;
}

std::string display_names() {
  std::string list;
  for (const auto& n : kNames) list += (list.empty() ? "" : ", ") + std::string(n.name);
  return list;
}

// These are the codes write_named_record has a case for; the two must change together, as other
// codes write nothing there.
bool named_format_mergeable(int code) {
  return code == kDisplayPaf || code == kDisplayMaf || code == kDisplayBed || code == kDisplayPsl;
}

void write_named_header(output_sink& out, const run_options& opt) {
  if (opt.display == kDisplayMaf) write_maf_header(out);
}

void write_named_record(output_sink& out, const result_context& ctx, const MA* a) {
  // Lets the list writers for BED and PSL serve a single alignment.
  const std::vector<const MA*> one{a};
  switch (ctx.opt.display) {
    // The best alignment of a query is known only across all shards, so PAF needs its own record
    // writer here.
    case kDisplayPaf: write_paf_shard_record(out, ctx, a); break;
    case kDisplayMaf: write_maf_record(out, ctx, a); break;
    case kDisplayBed: write_bed12(out, ctx, one); break;
    case kDisplayPsl: write_psl_standard(out, ctx, one); break;
    default: break;
  }
}

void check_format_inputs(const run_options& opt, const sequence_store& first) {
  if (opt.display == kDisplaySam || opt.display == kDisplayBam) check_reference_names(first, "SAM and BAM");
  if (opt.display == kDisplayVcf) check_reference_names(first, "VCF");
}

void write_named_format(output_sink& out, const result_context& ctx, const MA* head) {
  // The listing limit is applied here, before any writer runs; write_named_record does not apply
  // it.
  std::vector<const MA*> list = listed_alignments(head, ctx.opt);
  switch (ctx.opt.display) {
    case kDisplayPaf: write_paf(out, ctx, list); break;
    case kDisplaySam: write_sam(out, ctx, list, false); break;
    case kDisplayBam: write_sam(out, ctx, list, true); break;
    case kDisplayMaf: write_maf(out, ctx, list); break;
    case kDisplayBlast6: write_blast_tab(out, ctx, list, false); break;
    case kDisplayBlast7: write_blast_tab(out, ctx, list, true); break;
    case kDisplayBed: write_bed12(out, ctx, list); break;
    case kDisplayPsl: write_psl_standard(out, ctx, list); break;
    case kDisplayVcf: write_vcf(out, ctx, list); break;
    default: break;
  }
}
