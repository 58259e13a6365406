#include <cstring>
#include <string>

#include "core/params.h"
#include "output/formats.h"
#include "output/formats_impl.h"

namespace {

const struct {
  const char* name;
  int code;
} kNames[] = {{"paf", kDisplayPaf},       {"sam", kDisplaySam},       {"bam", kDisplayBam},
              {"maf", kDisplayMaf},       {"blast6", kDisplayBlast6}, {"blast7", kDisplayBlast7},
              {"bed", kDisplayBed},       {"psl", kDisplayPsl},       {"vcf", kDisplayVcf}};

}  // namespace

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

bool named_format_mergeable(int code) {
  return code == kDisplayPaf || code == kDisplayMaf || code == kDisplayBed || code == kDisplayPsl;
}

void write_named_header() {
  if (gv_display == kDisplayMaf) write_maf_header();
}

void write_named_record(const MA* a) {
  const std::vector<const MA*> one{a};
  switch (gv_display) {
    case kDisplayPaf: write_paf_shard_record(a); break;
    case kDisplayMaf: write_maf_record(a); break;
    case kDisplayBed: write_bed12(one); break;
    case kDisplayPsl: write_psl_standard(one); break;
    default: break;
  }
}

void check_format_inputs() {
  if (gv_display == kDisplaySam || gv_display == kDisplayBam) check_reference_names("SAM and BAM");
  if (gv_display == kDisplayVcf) check_reference_names("VCF");
}

void write_named_format(const MA* head) {
  std::vector<const MA*> list = listed_alignments(head);
  switch (gv_display) {
    case kDisplayPaf: write_paf(list); break;
    case kDisplaySam: write_sam(list, false); break;
    case kDisplayBam: write_sam(list, true); break;
    case kDisplayMaf: write_maf(list); break;
    case kDisplayBlast6: write_blast_tab(list, false); break;
    case kDisplayBlast7: write_blast_tab(list, true); break;
    case kDisplayBed: write_bed12(list); break;
    case kDisplayPsl: write_psl_standard(list); break;
    case kDisplayVcf: write_vcf(list); break;
    default: break;
  }
}
