// What users feed drav besides FASTA: FASTQ (plain, gzip, piped) reads as the FASTA of its
// records; malformed FASTQ, protein and files of another kind are refused with a message that
// names the file, before any search.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "driver/generated_inputs.h"
#include "support/test_support.h"

namespace {

struct read_set {
  std::string reference;  // FASTA path
  std::string fasta, fastq;  // the same reads as texts
};

// A reference of two records and reads cut from mutated copies of it, half of them reversed.
// The FASTQ form has comments, sequence and quality over several lines, and quality lines that
// start with '@' and '+'.
const read_set& reads() {
  static const read_set s = [] {
    gen::splitmix64 g(2707);
    const std::string r1 = gen::random_dna(g, 3000), r2 = gen::random_dna(g, 2500);
    read_set out;
    out.reference = temp_file("kinds_ref.fa", gen::fasta_record("chr1", r1) + gen::fasta_record("chr2", r2));
    const std::string qualities = "@+I#5!~";
    for (int i = 0; i < 12; ++i) {
      const std::string& src = i % 3 ? r1 : r2;
      const size_t len = 200 + g.below(600), at = g.below(static_cast<uint32_t>(src.size() - len));
      std::string read = gen::mutate(g, src.substr(at, len), 30, 5);
      if (i % 2) read = gen::reverse_complement(read);
      const std::string name = "read" + std::to_string(i);
      out.fasta += gen::fasta_record(name, read, 70);
      out.fastq += "@" + name + " sample=x len=" + std::to_string(read.size()) + "\n";
      for (size_t k = 0; k < read.size(); k += 50) out.fastq += read.substr(k, 50) + "\n";
      out.fastq += i % 4 ? "+\n" : "+" + name + "\n";
      std::string q(read.size(), 'I');
      for (char& c : q) c = qualities[g.below(static_cast<uint32_t>(qualities.size()))];
      for (size_t k = 0; k < q.size(); k += 40) out.fastq += q.substr(k, 40) + "\n";
    }
    return out;
  }();
  return s;
}

run_result run_ok(const std::vector<std::string>& args, const std::string& in = "") {
  run_result r = run_drav(args, in);
  EXPECT_EQ(r.status, 0) << r.err;
  return r;
}

// The same path holds the FASTA, then the FASTQ, then the gzip FASTQ: file names in the outputs
// (and SAM's command line) stay the same, so every output byte must be too.
TEST(InputKinds, FastqGivesTheOutputOfTheSameRecordsAsFasta) {
  const read_set& s = reads();
  const std::string path = temp_dir() + "/kinds_reads";
  const std::vector<std::string> formats = {"0", "1", "2", "3", "4", "5", "paf", "sam",
                                            "bam", "maf", "blast6", "blast7", "bed", "psl"};
  for (const bool reads_first : {false, true}) {
    std::vector<std::string> want;
    auto args = [&](const std::string& f) {
      return reads_first ? std::vector<std::string>{"-d", f, path, s.reference}
                         : std::vector<std::string>{"-d", f, s.reference, path};
    };
    temp_file("kinds_reads", s.fasta);
    for (const std::string& f : formats) want.push_back(run_ok(args(f)).out);
    EXPECT_NE(want[6].find("read"), std::string::npos) << "the reads align";
    for (const std::string& text : {s.fastq, gzip_text(s.fastq, 2)}) {
      temp_file("kinds_reads", text);
      for (std::size_t i = 0; i < formats.size(); ++i)
        EXPECT_EQ(run_ok(args(formats[i])).out, want[i])
            << "-d " << formats[i] << (reads_first ? ", reads first" : ", reads second");
    }
  }
  // From a pipe, plain and gzip.
  temp_file("kinds_reads", s.fasta);
  const std::string paf = run_ok({"-d", "paf", s.reference, path}).out;
  EXPECT_EQ(run_ok({"-d", "paf", s.reference, "-"}, s.fastq).out, paf);
  EXPECT_EQ(run_ok({"-d", "paf", s.reference, "-"}, gzip_text(s.fastq)).out, paf);
}

// Each refused input: status 1, its one error naming the file (and the record), nothing on
// standard output; the accepted ones end normally.
TEST(InputKinds, MalformedFastqAndNonDnaInputs) {
  const std::string ok = reads().reference;
  const std::string protein = "MKVLAAGIVGLLLAQPEEFSTQWERTYIPASDFGHKLCVNMKKLLEEPQ";
  struct row {
    const char* name;
    std::string text;
    std::string error;  // after "* Error : file "<path>" : "; empty: accepted
  } rows[] = {
      {"no '+' line", "@r1\nACGTACGT\n@r2\nACGT\n+\nIIII\n", "FASTQ record 1: no '+' line after the sequence"},
      {"no '+' line at the end", "@r1\nACGT\n+\nIIII\n@r2\nACGTAC\n", "FASTQ record 2: no '+' line after the sequence"},
      {"quality shorter", "@r1\nACGT\n+\nIIII\n@r2\nACGTAC\n+\nIII\n", "FASTQ record 2: 3 quality characters for 6 bases"},
      {"quality longer", "@r1\nACGT\n+\nIIIII\n@r2\nAC\n+\nII\n", "FASTQ record 1: more quality characters than bases"},
      {"header without '@'", "@r1\nACGT\n+\nIIII\nr2\nACGT\n+\nIIII\n", "FASTQ record 2: the header line does not start with '@'"},
      {"header only", "@r1\n", "FASTQ record 1: no '+' line after the sequence"},
      {"protein FASTA", ">p1 a protein\n" + protein + "\n>p2\n" + protein + "\n",
       "not DNA: 44 of its 98 sequence letters are not nucleotide codes (a protein file?)"},
      {"protein FASTQ", "@p\n" + protein + "\n+\n" + std::string(protein.size(), 'I') + "\n",
       "not DNA: 22 of its 49 sequence letters are not nucleotide codes (a protein file?)"},
      {"binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0", 12) + std::string(500, '\0'),
       "not a FASTA, FASTQ or gzip file (binary or unexpected content in its first bytes)"},
      {"text of another kind", "{\"json\": [1, 2, 3]}\n", "not a FASTA, FASTQ or gzip file (binary or unexpected content in its first bytes)"},
      {"all N", ">n\n" + std::string(300, 'N') + "\n", ""},
      {"IUPAC codes", ">i\n" + std::string(100, 'R') + std::string(100, 'y') + "KMSWBDHV\n", ""},
      {"masked with X", ">x\n" + std::string(200, 'X') + "ACGTTGCAACGTAGCTAGCTAGGATCC\n", ""},
      {"a few stray letters", ">s\n" + std::string(60, 'A') + "EFIJ" + std::string(60, 'C') + "\n", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string path = temp_file("kinds_input", r.text);
    const run_result res = run_drav({"-q", path, ok});
    if (r.error.empty()) {
      EXPECT_EQ(res.status, 0) << res.err;
      EXPECT_EQ(res.err.find("* Error"), std::string::npos) << res.err;
      continue;
    }
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.err, "* Error : file \"" + path + "\" : " + r.error + "\n");
    EXPECT_EQ(res.out, "");
  }
}

// Inputs of another kind that never end are refused from their first bytes, not read to the
// end (which would take all memory): /dev/zero as a file, a gzip of zeros, zeros from a pipe.
TEST(InputKinds, EndlessInputsOfAnotherKindAreRefusedAtOnce) {
  const std::string ok = reads().reference;
  const std::string zeros_gz = temp_file("kinds_zeros.gz", gzip_text(std::string(std::size_t{8} << 20, '\0')));
  for (const std::string& input : {std::string("/dev/zero"), zeros_gz}) {
    const run_result r = run_drav_timed({ok, input}, 60);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "* Error : file \"" + input +
                         "\" : not a FASTA, FASTQ or gzip file (binary or unexpected content in its first bytes)\n");
  }
  // From pipes that never end, plain and gzip.
  const std::string err = temp_dir() + "/kinds_pipe.err";
  for (const char* source : {"cat /dev/zero", "cat /dev/zero | gzip -1"}) {
    SCOPED_TRACE(source);
    const std::string command = std::string(source) + " | timeout 60 " + DRAV_BINARY + " " + ok + " - 2>" + err;
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
    EXPECT_EQ(read_file(err), "* Error : file \"-\" : not a FASTA, FASTQ or gzip file (binary or unexpected content in its first bytes)\n");
  }
}

// SAM and BAM need unique first-file identifiers: refused before the search (no progress line,
// no other message) and -o keeps what it held.
TEST(InputKinds, SamIdentifiersAreRefusedBeforeTheSearch) {
  gen::splitmix64 g(99);
  const std::string seq = gen::random_dna(g, 2000);
  const std::string twice = temp_file("kinds_twice.fa", gen::fasta_record("same desc1", seq) +
                                                         gen::fasta_record("same desc2", seq));
  const std::string out = temp_file("kinds_sam.out", "kept");
  for (const char* format : {"sam", "bam"}) {
    const run_result r = run_drav({"-d", format, "-o", out, twice, reads().reference});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "* Error : \"The first file's identifiers must be unique for SAM and BAM (\"same\" repeats)\" \n");
    EXPECT_EQ(read_file(out), "kept");
  }
}

}  // namespace
