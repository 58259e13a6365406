// The writers behind write_named_format (formats.h), one file each.
#pragma once

#include <vector>

#include "align/ma.h"
#include "output/hit.h"
#include "output/result_context.h"
#include "output/writer.h"

void write_paf(output_sink& out, const result_context& ctx, const std::vector<const MA*>& list);
// One PAF record of a keyed shard output, its tp tag left for the merge to settle.
void write_paf_shard_record(output_sink& out, const result_context& ctx, const MA* a);
void write_sam(output_sink& out, const result_context& ctx, const std::vector<const MA*>& list,
               bool bam);
void check_reference_names(const sequence_store& first, const char* format);
void write_maf(output_sink& out, const result_context& ctx, const std::vector<const MA*>& list);
void write_maf_header(output_sink& out);
void write_maf_record(output_sink& out, const result_context& ctx, const MA* a);
void write_blast_tab(output_sink& out, const result_context& ctx,
                     const std::vector<const MA*>& list, bool comments);
void write_bed12(output_sink& out, const result_context& ctx, const std::vector<const MA*>& list);
void write_psl_standard(output_sink& out, const result_context& ctx,
                        const std::vector<const MA*>& list);
void write_vcf(output_sink& out, const result_context& ctx, const std::vector<const MA*>& list);

// BLAST's text of an E-value and a bit score, into e and b of n bytes each.
void blast_scores(double evalue, double bits, char* e, char* b, std::size_t n);

// The CIGAR of h's runs ('=', 'X', 'I', 'D'), without clips.
std::string cigar_text(const aligned_hit& h);
