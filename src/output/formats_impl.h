// The writers behind write_named_format (formats.h), one file each.
#pragma once

#include <vector>

#include "align/ma.h"
#include "output/hit.h"

void write_paf(const std::vector<const MA*>& list);
// One PAF record of a keyed shard output, its tp tag left for the merge to settle.
void write_paf_shard_record(const MA* a);
void write_sam(const std::vector<const MA*>& list, bool bam);
void check_reference_names(const char* format);
void write_maf(const std::vector<const MA*>& list);
void write_maf_header();
void write_maf_record(const MA* a);
void write_blast_tab(const std::vector<const MA*>& list, bool comments);
void write_bed12(const std::vector<const MA*>& list);
void write_psl_standard(const std::vector<const MA*>& list);
void write_vcf(const std::vector<const MA*>& list);

// BLAST's text of an E-value and a bit score, into e and b of n bytes each.
void blast_scores(double evalue, double bits, char* e, char* b, std::size_t n);

// The CIGAR of h's runs ('=', 'X', 'I', 'D'), without clips.
std::string cigar_text(const aligned_hit& h);
