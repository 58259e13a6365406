// The standard formats that -d takes by name. Numbers 0 to 5 are the program's own formats
// (display.h); the names map to the codes below, kept in run_options::display.
//   paf     minimap2's 12 columns and tags     sam, bam  SAM text, BAM in BGZF blocks
//   maf     ##maf version=1, "a" blocks         blast6, blast7  BLAST+ -outfmt 6 and 7
//   bed     BED12                              psl     PSL without header or track lines
//   vcf     VCF 4.2 of the SNPs and indels (of the one-to-one set) against the first file
#pragma once

#include <string>
#include <string_view>

#include "align/ma.h"
#include "output/result_context.h"
#include "output/writer.h"

// The version named in the SAM @PG line and the BLAST comment block.
constexpr const char* kDravVersion = "1.15";

constexpr int kDisplayPaf = 6;
constexpr int kDisplaySam = 7;
constexpr int kDisplayBam = 8;
constexpr int kDisplayMaf = 9;
constexpr int kDisplayBlast6 = 10;
constexpr int kDisplayBlast7 = 11;
constexpr int kDisplayBed = 12;
constexpr int kDisplayPsl = 13;
constexpr int kDisplayVcf = 14;

// Code of a format name, or -1.
int display_code(const char* name);
// The format names, comma-separated, for messages.
std::string display_names();

// The checks of the chosen format that the loaded inputs alone decide (SAM and BAM need unique
// first-file identifiers), made before any search; an error ends the run.
void check_format_inputs(const run_options& opt, const sequence_store& first);

// Writes the records of the list at head (at most -O of them) in the named format opt.display.
void write_named_format(output_sink& out, const result_context& ctx, const MA* head);

// The named formats whose records stand alone (paf, maf, bed, psl), so that a merge of shard
// outputs can order them as one run does; the header and one record of those.
bool named_format_mergeable(int code);
void write_named_header(output_sink& out, const run_options& opt);
void write_named_record(output_sink& out, const result_context& ctx, const MA* a);
// A merge settles the tp tag of the PAF records of shards: P for the first best-scoring
// record (AS) of each query record among those written, S for the others.
long paf_record_score(std::string_view line);
void paf_settle_type(std::string& line, bool primary);

// The command line for the @PG header line of SAM and BAM: the arguments joined by blanks
// (tabs and line ends as blanks). left_out(argc, argv, i), when given, is how many arguments
// from argv[i] on the line leaves out (options that do not change the records, so that the
// header is the same for them), 0 to keep argv[i].
using command_line_filter = int (*)(int argc, char* const* argv, int i);
std::string command_line_text(int argc, char* const* argv, command_line_filter left_out = nullptr);
