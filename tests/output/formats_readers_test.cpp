// The standard formats of -d read by the field's tools (samtools, bedtools, Biopython under
// Debian's python3, maf-convert), and every record checked against the bases by
// check_formats.py. A reader that is not installed skips the test with its name, unless
// DRAV_REQUIRE_READERS is set (CI installs them all), where it fails.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/generated_inputs.h"
#include "support/test_support.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";  // Debian's own, with its python3-biopython
constexpr int kReaderMissing = 77;

// Several records in each file, both strands, lowercase and N inside aligned regions, a
// description after each identifier, unrelated letters (chance hits only) and a query record
// without any hit.
struct generated_pair {
  std::string first, second;
};

const generated_pair& generated() {
  static const generated_pair p = [] {
    gen::splitmix64 g(1901);
    std::string a = gen::random_dna(g, 2500), b = gen::random_dna(g, 1800),
                c = gen::random_dna(g, 1200);
    for (std::size_t i = 400; i < 700; ++i) a[i] = static_cast<char>(a[i] | 0x20);
    b.replace(900, 6, "NNNNNN");
    std::string read1 = gen::mutate(g, a.substr(300, 600), 40, 4) + gen::random_dna(g, 50) +
                        gen::reverse_complement(gen::mutate(g, b.substr(800, 500), 40, 4));
    std::string read2 = gen::reverse_complement(gen::mutate(g, c.substr(100, 600), 50, 5));
    read2.replace(300, 3, "NNN");
    for (std::size_t i = 350; i < 410; ++i) read2[i] = static_cast<char>(read2[i] | 0x20);
    generated_pair r;
    r.first = temp_file("targets.fa", gen::fasta_record("chrA first target", a) +
                                          gen::fasta_record("chrB second\ttarget", b) +
                                          gen::fasta_record("chrC", c));
    r.second = temp_file("queries.fa", gen::fasta_record("read1 chrA then chrB reversed", read1) +
                                           gen::fasta_record("read2 chrC reversed", read2) +
                                           gen::fasta_record("read3 unrelated", gen::random_dna(g, 400)) +
                                           gen::fasta_record("read4 unknown bases", std::string(80, 'N')));
    return r;
  }();
  return p;
}

// One alignment of more than 65535 CIGAR operations, which BAM keeps in its CG tag.
const generated_pair& long_pair() {
  static const generated_pair p = [] {
    gen::splitmix64 g(1903);
    const std::string a = gen::random_dna(g, 300000);
    return generated_pair{temp_file("long_a.fa", gen::fasta_record("longA", a)),
                          temp_file("long_b.fa", gen::fasta_record("longB", gen::mutate(g, a, 130, 0)))};
  }();
  return p;
}

struct reader_case {
  std::string name;
  std::vector<std::string> args;  // options and inputs
  std::string first, second;      // the target and the query file for the checker
};

std::vector<reader_case> cases() {
  const generated_pair& p = generated();
  gen::splitmix64 g(1902);
  static const std::string lone_x = temp_file("lone_x.fa", gen::fasta_record("x", gen::random_dna(g, 300)));
  static const std::string lone_y = temp_file("lone_y.fa", gen::fasta_record("y", gen::random_dna(g, 300)));
  std::vector<reader_case> list = {
      {"generated pair", {p.first, p.second}, p.first, p.second},
      {"no alignment", {"-E", "1e-20", lone_x, lone_y}, lone_x, lone_y},
      {"long alignment", {long_pair().first, long_pair().second}, long_pair().first, long_pair().second},
  };
  const std::string lambda = data_path("lambda.fa");
  if (!read_file(lambda).empty()) list.push_back({"one file", {lambda}, lambda, lambda});
  return list;
}

std::string run_format(const reader_case& c, const std::string& format) {
  std::vector<std::string> args = {"-d", format};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const run_result r = run_drav(args);
  EXPECT_EQ(r.status, 0) << c.name << " -d " << format << ": " << r.err;
  static int counter = 0;
  return temp_file("out" + std::to_string(counter++) + "." + format, r.out);
}

struct checked {
  int status;
  std::string text;
};

checked run_checker(const std::vector<std::string>& args) {
  std::string command = std::string(kPython) + " " + source_path("tests/output/check_formats.py");
  for (const std::string& a : args) command += " '" + a + "'";
  command += " 2>&1";
  checked c{0, ""};
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {1, "cannot start " + command};
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) c.text.append(buf, n);
  const int w = pclose(p);
  c.status = WIFEXITED(w) ? WEXITSTATUS(w) : 1;
  return c;
}

bool readers_required() { return std::getenv("DRAV_REQUIRE_READERS") != nullptr; }

// Skips (or fails under DRAV_REQUIRE_READERS) when the checker says a reader is missing.
#define EXPECT_READERS_ACCEPT(result, what)                                                  \
  do {                                                                                       \
    const checked& r_ = (result);                                                            \
    if (r_.status == kReaderMissing && !readers_required()) GTEST_SKIP() << r_.text;         \
    EXPECT_EQ(r_.status, 0) << (what) << ": " << r_.text;                                    \
  } while (0)

class FormatReaders : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (access(kPython, X_OK) != 0) {
      if (readers_required()) FAIL() << kPython << " not found";
      GTEST_SKIP() << kPython << " not found: the readers run under Debian's python3";
    }
  }
};

TEST_P(FormatReaders, ReadersAcceptEveryRecordAndItsBases) {
  const std::string format = GetParam();
  for (const reader_case& c : cases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {format, run_format(c, format), c.first, c.second};
    if (format == "bam") args.push_back(run_format(c, "sam"));
    EXPECT_READERS_ACCEPT(run_checker(args), c.name);
  }
}

INSTANTIATE_TEST_SUITE_P(Named, FormatReaders,
                         testing::Values("paf", "sam", "bam", "maf", "blast6", "blast7", "bed", "psl"));

class FormatsAgree : public FormatReaders {};

// Every format places the same alignments where -d 2 does, on the example pair of viruses and
// on the generated pair with three targets.
TEST_F(FormatsAgree, CoordinatesEqualThoseOfTheBlastLikeFormat) {
  std::vector<reader_case> list = {cases()[0]};
  const std::string a = data_path("dwv.fa"), b = data_path("vdv1.fa");
  list.push_back({"example", {a, b}, a, b});
  for (const reader_case& c : list) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"agree", c.first, c.second, run_format(c, "2")};
    for (const char* f : {"paf", "sam", "maf", "blast6", "blast7", "bed", "psl"})
      args.push_back(std::string(f) + "=" + run_format(c, f));
    EXPECT_READERS_ACCEPT(run_checker(args), c.name);
  }
}

}  // namespace
