// drav as a library: local alignments between genomic DNA sequences, with the command line's
// options, results and output bytes.
//
//   drav::index target("genome.fa");                  // the first (indexed) input
//   drav::result r = drav::search(target, "reads.fa");  // the second (scanned) input
//   for (const drav::alignment& a : r.alignments) ...   // values, best first (-s 70)
//   r.output                                            // the bytes `drav -d 1 genome.fa reads.fa` writes
//
// Inputs are FASTA or FASTQ files, plain or gzip, or records given in memory. An index reads
// its first input once and is immutable once built; any number of threads may search one
// index at once, each search loads only its second input, and searches from several threads
// run side by side (each on the threads its `threads` option gives).
// Every failure throws drav::error with the text the command line writes on standard error;
// the process goes on and later searches work. Warnings go to standard error, as the command
// line writes them; progress, the parameter summary and the report are never written.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace drav {

// The one error type: status 1 and the exact bytes the command line writes on standard error.
class error : public std::exception {
 public:
  error(int status, std::string text);
  int status() const noexcept { return status_; }
  // What the command line writes, byte for byte (an option error adds the usage text).
  const std::string& text() const noexcept { return text_; }
  // The first line of text(): the "* Error : ..." message alone.
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  int status_;
  std::string text_, message_;
};

// The options of a search, named after the command line's run parameters, with its defaults.
// Each value is checked as the command line checks its option (same ranges, same messages);
// compound values are given as the command line's text.
struct options {
  std::string format = "1";        // -d: 0..5, or paf, sam, bam, maf, blast6, blast7, bed, psl, vcf
  int reverse = 2;                 // -r: 0 forward, 1 reverse complement, 2 both
  bool lowercase = false;          // -l: lower case letters take no part in seeds
  bool mask_repeats = false;       // -R: mask repeats before seeding
  int sort = 70;                   // -s: sort mode 0..88
  int tandem = 16;                 // -T: minimal distance of regions in a self comparison
  int ungapped_limit = 1000000;    // -O: limit of the number of ungapped alignments
  int chunk = 0;                   // -S: index only record n of the first input, 0 = all
  int matrix = 3;                  // -M: scoring preset 0..4
  std::string costs;               // -C: "m[,tv[,ts[,o]]]" or 16 values; empty: the preset's
  std::string gaps;                // -G: "open,ext"; empty: the preset's
  int xdrop = 25;                  // -X: 0..100
  double evalue = 10.0;            // -E: E-value threshold
  std::string lambda;              // -L: "l,k[,slope,base]"; empty: computed
  bool gapped_stats = false;       // -g: statistics fitted to drav's own search
  bool no_cache = false;           // -N: -g neither reads nor writes its cache
  int window_min = 64;             // -W: window range for grouping alignments
  int window_max = 65536;
  double window_coef = 16.0;       // -w: 0 disables the post-processing
  std::string pattern;             // -p: seeds or a family name; empty: the default seeds
  int hit_criterion = 2;           // -c: 1 or 2 seed hits for a hit
  double entropy_min = 2.8;        // -e: minimal trinucleotide entropy
  double trim = 0.001;             // -t: trim over-represented seed codes
  int mutation_rate = 25;          // -m: percent
  int alpha = 5;                   // -a: percent
  int indel_rate = 8;              // -i: percent
  int threads = 4;                 // -P: 1..256; the results are the same for every number
  bool one_to_one = false;         // -1: keep a one-to-one subset
  std::string search_space;        // -z: "m,n" letters of the whole inputs; empty: this run's
  std::string composition;         // -Z: 8 base counts of the whole inputs; empty: this run's
  // Further command-line options, as the command line takes them (an option and its value are
  // two entries): any option without a field here. Outputs, inputs and -h, -v, -q, -U, -Y, -u
  // are the search's own and refused.
  std::vector<std::string> extra;

  // Throws drav::error as the command line refuses these options.
  void check() const;
  // The options as command-line arguments: those that differ from the defaults, in the
  // command line's table order, then extra.
  std::vector<std::string> arguments() const;
};

// A record given in memory: its FASTA header (without '>') and its letters.
struct sequence {
  std::string name;
  std::string letters;
};

// An input: a file name ("-" is not accepted), or records in memory. An empty input, as the
// second one of a search, compares the index with itself.
class input {
 public:
  input() = default;
  input(std::string path) : path_(std::move(path)) {}
  input(const char* path) : path_(path) {}
  input(std::vector<sequence> records) : records_(std::move(records)), in_memory_(true) {}
  const std::string& path() const { return path_; }
  const std::vector<sequence>& records() const { return records_; }
  bool in_memory() const { return in_memory_; }
  bool empty() const { return !in_memory_ && path_.empty(); }

 private:
  std::string path_;
  std::vector<sequence> records_;
  bool in_memory_ = false;
};

struct result;

// The first input of searches, with the options they use by default. Built once: the records
// (read here, with their warnings; a file that cannot be read throws), their composition and,
// unless defaults.reverse is 0, their reverse complement; copies share them, and the last copy
// frees them. Searches never write it, and the file is not opened again. A search whose options
// differ still gives the command line's bytes for them: with mask_repeats (-R, whose mask
// counts the words of both inputs) it masks a copy of its own, and it makes the reverse
// complement itself when the index has none; chunk, lowercase and the seeds apply as they do to
// a loaded file. Records given in memory are kept in a temporary FASTA file for the index's
// lifetime (removed with the last copy): outputs that name the inputs name it.
class index {
 public:
  explicit index(const input& first, options defaults = {});
  const options& defaults() const;
  // The file of the index (the input's, or the temporary file of records given in memory):
  // the name searches give the first input in messages and outputs.
  const std::string& path() const;

 private:
  struct state;
  std::shared_ptr<const state> state_;
  friend result search(const index&, const input&, const options&);
  friend void search_to_file(const index&, const input&, const options&, const std::string&);
};

// One alignment. The first input is the target (indexed), the second the query (scanned).
// Coordinates are 0-based with exclusive ends, on the forward strand of each record.
struct alignment {
  std::string target, query;           // FASTA identifiers (the header up to the first blank)
  long long target_length = 0, query_length = 0;
  long long target_start = 0, target_end = 0;
  long long query_start = 0, query_end = 0;
  char strand = '+';                   // '-': the query's reverse complement is aligned
  long long score = 0;
  double evalue = 0, bit_score = 0;
  long long identical = 0;             // identical pairs
  long long columns = 0;               // alignment columns, gaps included
  double identity = 0;                 // identical / columns
  std::string cigar;                   // =, X, I (query only), D (target only), target order
};

struct result {
  std::vector<alignment> alignments;  // the records the output holds, in its order
  std::string output;                 // the bytes of options.format, as the command line writes
                                      // them on standard output
};

// Searches query against the index (an empty query: the index against itself) with the
// index's options, or with the options given.
result search(const index& target, const input& query = {});
result search(const index& target, const input& query, const options& opts);

// The same search written to a file as `-o output_path` writes it (whole or not at all).
void search_to_file(const index& target, const input& query, const options& opts,
                    const std::string& output_path);

// "1.15"
const char* version();

}  // namespace drav
