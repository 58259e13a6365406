// -P sets how many threads work at once; the output never depends on it. Each case runs with
// no -P and with 1, 2, 3 and 8 threads, and every output must be the same bytes: several
// chunks on both files (the strand units run ahead of one another and merge in chunk order),
// many records in the second file (scanned in groups), -O limits low enough to raise the
// threshold (a unit or group that ran ahead is run again), a selected chunk, one file with
// several chunks, one file with a single record, and hundreds of records in the formats that
// rebuild each alignment (rendered in blocks on several threads).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/generated_inputs.h"
#include "support/test_support.h"

namespace {

struct inputs {
  std::string first, second, single, contigs;  // paths
};

// First: four records, one of them shorter than any seed, the others sharing copies of one
// element. Second: three records of mutated pieces of the first, half reverse-complemented;
// the first of them is long enough for several hand-overs to the assembly.
const inputs& generated() {
  static const inputs in = [] {
    gen::splitmix64 g(4242);
    const std::string element = gen::random_dna(g, 1200);
    std::vector<std::string> a;
    for (int size : {40000, 20000, 8, 30000}) {
      std::string r;
      while (static_cast<int>(r.size()) < size) {
        r += gen::random_dna(g, std::min<size_t>(size - r.size(), 7000));
        if (size > 1000) r += gen::mutate(g, element, 90, 10);
      }
      a.push_back(r);
    }
    std::string first;
    for (size_t i = 0; i < a.size(); ++i) first += gen::fasta_record("a" + std::to_string(i), a[i]);
    std::string second;
    int piece = 0;
    for (int size : {80000, 15000, 25000}) {
      std::string b;
      while (static_cast<int>(b.size()) < size) {
        const std::string& from = a[g.below(2) == 0 ? 0 : 3 - 2 * g.below(2)];
        const uint32_t len = 1000 + g.below(4000);
        const uint32_t at = g.below(static_cast<uint32_t>(from.size() - len));
        std::string p = gen::mutate(g, from.substr(at, len), 100 + g.below(100), 10);
        b += gen::random_dna(g, 200 + g.below(600));
        b += piece++ % 2 ? gen::reverse_complement(p) : p;
      }
      second += gen::fasta_record("b" + std::to_string(size), b);
    }
    // Contigs: many short records cut from the second, so that its records go to groups.
    std::string contigs;
    for (size_t at = 0, i = 0; at < second.size(); ++i) {
      std::string c;
      while (at < second.size() && c.size() < 1500 + 150 * (i % 20)) {
        if (second[at] == '>') at = second.find('\n', at);
        else if (second[at] != '\n') c += second[at];
        ++at;
      }
      contigs += gen::fasta_record("c" + std::to_string(i), c);
    }
    inputs r;
    r.contigs = temp_file("thr_contigs.fa", contigs);
    r.first = temp_file("thr_first.fa", first);
    r.second = temp_file("thr_second.fa", second);
    r.single = temp_file("thr_single.fa", gen::fasta_record("a0", a[0]));
    return r;
  }();
  return in;
}

std::vector<std::string> raises(const std::string& err) {
  std::vector<std::string> r;
  std::istringstream in(err);
  std::string line;
  while (std::getline(in, line))
    // A dot of another thread's progress bar may land inside the message.
    if (const size_t at = line.find("threshold is now set to"); at != std::string::npos)
      r.push_back(line.substr(at));
  std::sort(r.begin(), r.end());
  return r;
}

TEST(Threads, OutputIsTheSameForEveryThreadCount) {
  const inputs& in = generated();
  struct run_case {
    std::vector<std::string> args;
    bool raises;  // the -O limit must raise the threshold
  };
  const run_case cases[] = {
      {{"-d", "3", in.first, in.second}, false},
      {{"-d", "3", "-O", "40", in.first, in.second}, true},
      {{"-d", "1", "-S", "1", "-O", "25", in.first, in.second}, true},
      {{"-d", "3", "-c", "1", "-r", "1", "-O", "300", in.first, in.second}, true},
      {{"-d", "3", in.first, in.contigs}, false},
      {{"-d", "3", "-O", "30", in.first, in.contigs}, true},
      {{"-d", "0", "-r", "0", "-O", "300", in.single, in.contigs}, true},
      {{"-d", "5", in.second}, false},
      {{"-d", "5", "-c", "1", "-E", "1000", in.first, in.contigs}, false},
      {{"-d", "1", "-E", "1000", "-O", "500", in.first, in.contigs}, true},
      {{"-d", "3", "-O", "30", in.second}, true},
      {{"-d", "3", "-O", "60", in.single}, true},
  };
  for (const run_case& c : cases) {
    std::string name;
    for (const std::string& a : c.args) name += a.find('/') == std::string::npos ? a + " " : "<file> ";
    SCOPED_TRACE(name);
    const run_result base = run_drav(c.args);
    ASSERT_EQ(base.status, 0) << base.err;
    ASSERT_GT(std::count(base.out.begin(), base.out.end(), '\n'), 5);
    EXPECT_EQ(!raises(base.err).empty(), c.raises);
    for (const char* n : {"1", "2", "3", "8"}) {
      std::vector<std::string> args = {"-P", n};
      args.insert(args.end(), c.args.begin(), c.args.end());
      const run_result r = run_drav(args);
      ASSERT_EQ(r.status, 0) << "-P " << n << "\n" << r.err;
      EXPECT_TRUE(r.out == base.out) << "-P " << n << " differs from the run without -P";
      EXPECT_EQ(raises(r.err), raises(base.err)) << "-P " << n;
    }
  }
}

double child_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// The strand report's cpu times count each strand's own threads, so that with any number of
// threads their totals add up to no more than the processor time of the whole run.
TEST(Threads, CpuTimeLinesAddUpToTheRunsTime) {
  const inputs& in = generated();
  for (const char* n : {"1", "8"}) {
    SCOPED_TRACE(n);
    const double before = child_cpu_seconds();
    const run_result r = run_drav({"-P", n, "-d", "3", in.first, in.second});
    const double used = child_cpu_seconds() - before;
    ASSERT_EQ(r.status, 0);
    double sum = 0;
    int lines = 0;
    for (size_t at = r.err.find("cpu-time"); at != std::string::npos; at = r.err.find("cpu-time", at + 1)) {
      const size_t total = r.err.find("total:", at);
      ASSERT_NE(total, std::string::npos);
      sum += std::stod(r.err.substr(total + 6));
      ++lines;
    }
    ASSERT_EQ(lines, 4) << r.err;
    EXPECT_GT(sum, 0.0);
    EXPECT_LE(sum, used + 0.03) << r.err;
  }
}

// Many short records against a 1 Mbp text with a low -O: every unit of both strands raises its
// threshold. Standard error holds the warning once per strand, each top once, and is the same
// bytes at any thread count and on every run.
TEST(Threads, UngappedLimitWarningsAreWrittenOncePerStrand) {
  static const std::string many = [] {
    gen::splitmix64 g(31);
    const std::string ref = gen::random_dna(g, 1000000);
    std::string records;
    for (int i = 0; i < 100; ++i) {
      const uint32_t n = 200 + g.below(400);
      std::string r = gen::mutate(g, ref.substr(g.below(static_cast<uint32_t>(ref.size() - n)), n), 60, 5);
      records += gen::fasta_record("r" + std::to_string(i), i % 2 ? gen::reverse_complement(r) : r);
    }
    temp_file("thr_ref1m.fa", gen::fasta_record("ref", ref));
    return temp_file("thr_many.fa", records);
  }();
  const std::vector<std::string> args = {"-q", "-d", "maf", "-O", "20", many, temp_dir() + "/thr_ref1m.fa"};
  const run_result base = run_drav(args);
  ASSERT_EQ(base.status, 0) << base.err;
  std::map<std::string, int> lines;
  std::istringstream in(base.err);
  for (std::string line; std::getline(in, line);) ++lines[line];
  EXPECT_EQ(lines["* Warning : \"-O limit reached => increasing score threshold\" "], 2) << base.err;
  int tops = 0;
  for (const auto& [line, n] : lines)
    if (line.find("threshold is now set to") != std::string::npos) {
      EXPECT_LE(n, 2) << line;
      ++tops;
    }
  EXPECT_GE(tops, 2) << base.err;  // several tops, each listed once per strand at most
  std::vector<std::string> p8 = {"-P", "8"};
  p8.insert(p8.end(), args.begin(), args.end());
  for (int run = 0; run < 10; ++run) {
    const run_result r = run_drav(p8);
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == base.out) << "run " << run;
    EXPECT_EQ(r.err, base.err) << "run " << run;
  }
}

// The @PG line of SAM and BAM keeps the command line but leaves out -P and -q (with their
// values, in either form), so that the header is the same at every thread count; an option's
// value that looks like them stays.
TEST(Threads, SamHeaderIsTheSameForEveryThreadCount) {
  const inputs& in = generated();
  for (const char* format : {"sam", "bam"}) {
    SCOPED_TRACE(format);
    const run_result base = run_drav({"-d", format, in.first, in.second});
    ASSERT_EQ(base.status, 0) << base.err;
    const std::vector<std::vector<std::string>> variants = {
        {"-P", "1"}, {"-P", "17"}, {"--threads=3", "-q"}, {"--threads", "8", "--quiet"}};
    for (const auto& v : variants) {
      std::vector<std::string> args = v;
      for (const std::string& a : {std::string("-d"), std::string(format), in.first, in.second}) args.push_back(a);
      const run_result r = run_drav(args);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(r.out == base.out) << v[0] << " changes the output";
    }
  }
  const std::string named = temp_dir() + "/-q";
  const run_result kept = run_drav({"-P", "2", "-D", named, "-d", "sam", "-q", in.first, in.second});
  ASSERT_EQ(kept.status, 0) << kept.err;
  const size_t at = kept.out.find("\tCL:");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(kept.out.substr(at, kept.out.find('\n', at) - at).substr(kept.out.find(' ', at) - at),
            " -D " + named + " -d sam " + in.first + " " + in.second);
}

}  // namespace
