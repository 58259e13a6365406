// Whole runs of the binary against golden files: the records on standard output, the
// progress display, the parameter summary and the statistics report on standard error, and
// the exit status. The timing lines cannot be predicted; their format is checked with a
// regular expression and their values are masked before the comparison.
//
// DRAV_UPDATE_GOLDEN=1 rewrites tests/driver/golden/e2e/ from the current binary; read every
// changed file before keeping it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/generated_inputs.h"
#include "support/test_support.h"

namespace {

// ---- Inputs: tiny generated files (fixed seeds) and the bundled or shared real ones.

// A and B share a forward similarity (B's first 300 letters come from A with 8% substitutions
// and a few indels) and a reverse one (B ends with the reverse complement of a mutated part).
struct pair_inputs {
  std::string a, b;
};

const pair_inputs& pair_sequences() {
  static const pair_inputs p = [] {
    gen::splitmix64 g(101);
    pair_inputs r;
    r.a = gen::random_dna(g, 700);
    r.b = gen::mutate(g, r.a.substr(40, 300), 80, 10) + gen::random_dna(g, 60) +
          gen::reverse_complement(gen::mutate(g, r.a.substr(420, 200), 60, 5));
    return r;
  }();
  return p;
}

std::string make_input(const std::string& key) {
  const pair_inputs& p = pair_sequences();
  if (key == "pair_a") return gen::fasta_record("seqA first sequence", p.a);
  if (key == "pair_b") return gen::fasta_record("seqB", p.b);
  if (key == "repeats") {
    // Two copies of one part of A and one of another, on three diagonals: forward candidates
    // of close scores, so that -O 1 raises the threshold.
    gen::splitmix64 g(105);
    return gen::fasta_record("repeats", gen::mutate(g, p.a.substr(100, 150), 50, 0) +
                                            gen::random_dna(g, 80) +
                                            gen::mutate(g, p.a.substr(400, 150), 50, 0) +
                                            gen::random_dna(g, 80) +
                                            gen::mutate(g, p.a.substr(100, 150), 50, 0));
  }
  if (key == "three") {
    // Three chunks; the second scans best against pair_b.
    gen::splitmix64 g(102);
    return gen::fasta_record("one", gen::random_dna(g, 150)) +
           gen::fasta_record("two", p.a.substr(0, 400)) +
           gen::fasta_record("three", gen::random_dna(g, 250));
  }
  if (key == "records_a" || key == "records_b") {
    // Many small records (some shorter than the seeds) cut from A, and from B with random
    // letters around it: each first-file record is a small share of the second file.
    gen::splitmix64 g(key == "records_a" ? 107 : 108);
    const std::string text = key == "records_a" ? p.a : gen::random_dna(g, 900) + p.b + gen::random_dna(g, 900);
    std::string out;
    int n = 0;
    for (std::size_t at = 0; at < text.size(); ++n) {
      const std::size_t len = n % 7 == 3 ? 6 : 30 + g.next() % (key == "records_a" ? 90 : 270);
      out += gen::fasta_record("r" + std::to_string(n), text.substr(at, len));
      at += len;
    }
    return out;
  }
  if (key == "lone_x" || key == "lone_y") {
    gen::splitmix64 g(key == "lone_x" ? 105 : 106);
    return gen::fasta_record(key, gen::random_dna(g, 200));
  }
  ADD_FAILURE() << "unknown input " << key;
  return "";
}

std::string input_path(const std::string& key) {
  if (key == "dwv" || key == "vdv1") return source_path("examples/" + key + ".fa");
  if (key == "lambda") return data_path("lambda.fa");
  static std::map<std::string, std::string> made;
  auto it = made.find(key);
  if (it == made.end()) it = made.emplace(key, temp_file("e2e_" + key + ".fa", make_input(key))).first;
  return it->second;
}

// ---- The cases. An argument "@key" stands for the path of input key.

struct e2e_case {
  int id;
  std::vector<std::string> args;
  int status;
  const char* covers;
};

const e2e_case cases[] = {
    {1, {"@pair_a", "@pair_b"}, 0, "default options, two files: summary and statistics block"},
    {2, {"-C", "4,-3,-2,-3,-3,5,-3,-2,-2,-3,5,-3,-3,-2,-3,4", "-d", "3", "@dwv", "@vdv1"}, 0,
     "16-value matrix on inputs that the defaults correct (case 20): no correction and no "
     "warning, the matrix as given, the cost line with its first four values"},
    {3, {"-S", "1", "-r", "2", "-d", "3", "@pair_a", "@pair_b"}, 0,
     "progress with one chunk and both strands: 40 dots each, messages once"},
    {4, {"-S", "1", "-r", "0", "-d", "3", "@pair_a", "@pair_b"}, 0,
     "progress with one chunk and the forward strand only: 80 dots"},
    {5, {"-S", "1", "-r", "0", "-O", "1", "-d", "0", "@pair_a", "@repeats"}, 0,
     "the -O warning of a selected chunk follows the strand's progress lines, on a line of its own"},
    {6, {"@lone_x", "@lone_y"}, 0, "no seed hit: no strand block, headerless formats print nothing"},
    {7, {"-d", "2", "@lone_x", "@lone_y"}, 0, "no seed hit: the tabular header alone"},
    {8, {"-c", "1", "-d", "3", "@pair_a", "@pair_b"}, 0,
     "single-hit criterion: the two test lines and the ch./h.(+) label"},
    {9, {"-c", "2", "-d", "3", "@pair_a", "@pair_b"}, 0,
     "double-hit criterion: no test lines, the chain.(+) label"},
    {10, {"-S", "2", "-d", "3", "@three", "@pair_b"}, 0,
     "one selected chunk of three: the selected-chunk summary line"},
    {11, {"-S", "0", "-d", "3", "@three", "@pair_b"}, 0,
     "every chunk of three: the overall-size summary line, dots shared by the chunks"},
    {12, {"-o", "/dev/full", "-d", "3", "@dwv", "@vdv1"}, 1,
     "an output that cannot be written: the error after the dots starts on a new line"},
    {13, {"-r", "0", "-d", "3", "@dwv", "@vdv1"}, 0, "forward strand only: no reverse record"},
    {14, {"-r", "1", "-d", "3", "@dwv", "@vdv1"}, 0, "reverse strand only: no forward record"},
    {20, {"-d", "0", "@dwv", "@vdv1"}, 0, "format 0 on the bundled example"},
    {21, {"-d", "1", "@dwv", "@vdv1"}, 0, "format 1 on the bundled example"},
    {22, {"-d", "2", "@dwv", "@vdv1"}, 0, "format 2 on the bundled example"},
    {23, {"-d", "3", "@dwv", "@vdv1"}, 0, "format 3 on the bundled example"},
    {24, {"-d", "4", "@dwv", "@vdv1"}, 0, "format 4 on the bundled example"},
    {25, {"-d", "5", "@dwv", "@vdv1"}, 0, "format 5 on the bundled example"},
    {30, {"@lambda"}, 0, "one file compared with itself and its reverse complement"},
    {50, {"-d", "3", "@records_a", "@records_b"}, 0,
     "first and second files of many small records (some shorter than the seeds), both strands"},
    {51, {"-S", "5", "-d", "3", "@records_a", "@records_b"}, 0, "one selected record of many"},
    {52, {"-r", "0", "-d", "0", "@records_a", "@records_b"}, 0, "many records, forward strand only"},
    {53, {"-r", "1", "-d", "2", "@records_a", "@records_b"}, 0, "many records, reverse strand only"},
    {54, {"-d", "3", "@records_b", "@records_a"}, 0, "many records, the files the other way round"},
    {55, {"-d", "1", "@records_a"}, 0, "one file of many records compared with itself"},
    {40, {"-p", "auto", "-d", "3", "@dwv", "@vdv1"}, 0,
     "automatic seed family on 10 kb inputs: the lightest family, its report line, rho from it"},
    {41, {"-p", "genome", "-S", "2", "-d", "3", "@three", "@pair_b"}, 0,
     "the genome family by name on one selected chunk: the report line, rho from the family"},
};

// ---- Normalisation of what cannot be kept in a golden file.

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::string paths_masked(std::string text) {
  replace_all(text, temp_dir() + "/", "<tmp>/");
  replace_all(text, data_path(""), "<data>/");
  replace_all(text, source_path(""), "<src>/");
  return text;
}

// Checks the format of every timing line and masks its values.
std::string timing_masked(const std::string& err) {
  static const std::regex cpu(
      "  (pre-proc\\.|ch\\./h\\.\\(\\+\\)|chain\\.\\(\\+\\)|align\\.\\(-\\)|post-pro\\.) cpu-time = "
      "  f:[ 0-9]{6}\\.[0-9]{2}s   r:[ 0-9]{6}\\.[0-9]{2}s   total:[ 0-9]{6}\\.[0-9]{2}s "
      "\\[[0-9]+%\\]");
  static const std::regex real("     real-time spent = [0-9]+s");
  std::istringstream in(err);
  std::string out, line;
  while (std::getline(in, line)) {
    const bool has_newline = !in.eof();
    if (line.find(" cpu-time = ") != std::string::npos) {
      EXPECT_TRUE(std::regex_match(line, cpu)) << line;
      line = line.substr(0, line.find(" = ") + 3) + "<time>";
    } else if (line.find("real-time spent") != std::string::npos) {
      EXPECT_TRUE(std::regex_match(line, real)) << line;
      line = "     real-time spent = <time>";
    }
    out += line;
    if (has_newline) out += "\n";
  }
  return out;
}

std::string golden_path(int id, const char* kind) {
  char name[32];
  std::snprintf(name, sizeof name, "%02d.%s", id, kind);
  return source_path("tests/driver/golden/e2e/") + name;
}

bool updating() {
  const char* v = std::getenv("DRAV_UPDATE_GOLDEN");
  return v && std::string(v) == "1";
}

void check_golden(int id, const char* kind, const std::string& actual) {
  const std::string path = golden_path(id, kind);
  if (updating()) {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream probe(path);
  ASSERT_TRUE(probe.good()) << path << " is missing; run with DRAV_UPDATE_GOLDEN=1";
  EXPECT_EQ(actual, read_file(path)) << "differs from " << path;
}

class EndToEnd : public testing::TestWithParam<e2e_case> {};

TEST_P(EndToEnd, MatchesGolden) {
  const e2e_case& c = GetParam();
  SCOPED_TRACE(c.covers);
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(a[0] == '@' ? input_path(a.substr(1)) : a);
  const run_result r = run_drav(args);
  EXPECT_EQ(r.status, c.status);
  check_golden(c.id, "out", paths_masked(r.out));
  check_golden(c.id, "err", timing_masked(paths_masked(r.err)));
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<e2e_case>& info) {
                           return "case" + std::to_string(info.param.id);
                         });

}  // namespace
