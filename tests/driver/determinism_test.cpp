// The same inputs and options give the same output on every run, whatever the thread timing:
// a generated pair of a few hundred kilobases, so that the scan of each strand hands its tuple
// lists to many assembly sub-threads, with similarities on both strands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "driver/generated_inputs.h"
#include "support/test_support.h"

namespace {

struct inputs {
  std::string first, second;  // paths
};

// First: 240 kb of random letters with twenty mutated copies of one 1.5 kb element spread
// through it (so that tuple lists crowd). Second: about 520 kb made of mutated pieces of the
// first, half of them reverse-complemented, between random spacers.
const inputs& generated() {
  static const inputs in = [] {
    gen::splitmix64 g(2024);
    const std::string element = gen::random_dna(g, 1500);
    std::string a;
    for (int i = 0; i < 20; ++i) {
      a += gen::random_dna(g, 10500);
      a += gen::mutate(g, element, 100, 10);
    }
    std::string b;
    for (int i = 0; i < 96; ++i) {
      const uint32_t len = 1500 + g.below(6000);
      const uint32_t at = g.below(static_cast<uint32_t>(a.size() - len));
      std::string piece = gen::mutate(g, a.substr(at, len), 120 + g.below(80), 10);
      b += gen::random_dna(g, 300 + g.below(700));
      b += i % 2 ? gen::reverse_complement(piece) : piece;
    }
    inputs r;
    r.first = temp_file("det_first.fa", gen::fasta_record("first", a));
    r.second = temp_file("det_second.fa", gen::fasta_record("second", b));
    return r;
  }();
  return in;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// A light tabular row written as the position line of formats 0 and 1.
std::string position_line(const std::string& row) {
  std::vector<std::string> t;
  std::istringstream in(row);
  std::string part;
  while (std::getline(in, part, '\t')) t.push_back(part);
  if (t.size() != 9) return "bad row: " + row;
  const bool rev = t[6] == "r";
  std::string ev = t[8];
  ev.erase(0, ev.find_first_not_of(' '));
  return "*(" + (rev ? t[1] + "-" + t[0] : t[0] + "-" + t[1]) + ")(" + t[2] + "-" + t[3] +
         ") Ev: " + ev + " s: " + t[4] + "/" + t[5] + " " + t[6];
}

TEST(Determinism, RepeatedRunsGiveIdenticalOutput) {
  const inputs& in = generated();
  const run_result first = run_drav({"-d", "3", in.first, in.second});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::vector<std::string> rows = lines_of(first.out);
  ASSERT_GT(rows.size(), 40u);  // header and many alignments
  int forward = 0, reverse = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    ++(rows[i].find("\tr\t") != std::string::npos ? reverse : forward);
  }
  EXPECT_GT(forward, 10);
  EXPECT_GT(reverse, 10);
  for (int run = 2; run <= 4; ++run) {
    const run_result again = run_drav({"-d", "3", in.first, in.second});
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(again.out == first.out) << "run " << run << " differs from run 1";
  }
  // The display mode changes nothing in the search: the same alignments in the same order.
  const run_result full = run_drav({"-d", "1", in.first, in.second});
  ASSERT_EQ(full.status, 0);
  std::vector<std::string> positions;
  for (const std::string& line : lines_of(full.out))
    if (line.rfind("*(", 0) == 0) positions.push_back(line);
  ASSERT_EQ(positions.size(), rows.size() - 1);
  for (size_t i = 0; i < positions.size(); ++i)
    ASSERT_EQ(positions[i], position_line(rows[i + 1])) << "record " << i + 1;
  // -O raises the ungapped threshold while the scan goes on; the raises must land at the same
  // places on every run. (Their messages interleave with the other strand's dots and messages
  // as the threads run, so only the raises themselves are compared.)
  auto raises = [](const std::string& err) {
    std::vector<std::string> r;
    for (const std::string& line : lines_of(err))
      // A dot of another thread's progress bar may land inside the message.
      if (const size_t at = line.find("threshold is now set to"); at != std::string::npos)
        r.push_back(line.substr(at));
    std::sort(r.begin(), r.end());
    return r;
  };
  const run_result limited = run_drav({"-d", "3", "-O", "50", in.first, in.second});
  ASSERT_EQ(limited.status, 0);
  EXPECT_FALSE(raises(limited.err).empty());
  for (int run = 2; run <= 3; ++run) {
    const run_result again = run_drav({"-d", "3", "-O", "50", in.first, in.second});
    EXPECT_TRUE(again.out == limited.out) << "-O run " << run << " differs from the first";
    EXPECT_EQ(raises(again.err), raises(limited.err));
  }
  unlink(in.first.c_str());  // 750 kB that nothing else reads
  unlink(in.second.c_str());
}

}  // namespace
