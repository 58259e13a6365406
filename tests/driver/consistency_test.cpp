// The six output formats of real runs, parsed and checked against the inputs and against each
// other: the alignment text spells the input letters at the reported positions, its marks and
// labels agree with those letters, every format lists the same alignments in the same order
// with the coordinates each one is defined with, and the PSL blocks are the gap-free runs of
// the alignment text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

struct chunk {
  std::string name;
  std::string letters;  // as in the file, case kept
};

// The loader's view of a multi-FASTA file: letters of the 32-letter alphabet kept, everything
// else skipped, blanks in names turned into '_'.
std::vector<chunk> read_fasta(const std::string& path) {
  static const std::string alphabet = "ACGTRYNUKWSMVHDBacgtrynukwsmvhdb";
  std::vector<chunk> chunks;
  std::istringstream in(read_file(path));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && (line[0] == '>' || line[0] == '#' || line[0] == ':')) {
      std::string name = line.substr(1);
      for (char& c : name)
        if (c == ' ' || c == '\t') c = '_';
      chunks.push_back({name, ""});
      continue;
    }
    if (chunks.empty()) continue;
    for (char c : line)
      if (alphabet.find(c) != std::string::npos) chunks.back().letters += c;
  }
  return chunks;
}

char complement(char c) {
  static const std::string from = "ACGTRYNUKWSMVHDBacgtrynukwsmvhdb";
  static const std::string to = "TGCAYRNAMWSKBDHVtgcayrnamwskbdhv";
  return to[from.find(c)];
}

std::string reverse_complement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = complement(c);
  return r;
}

// Normal form for comparisons: case folded, U as T.
int normal(char c) {
  static const std::string alphabet = "ACGTRYNUKWSMVHDB";
  int v = static_cast<int>(alphabet.find(static_cast<char>(std::toupper(c))));
  return v == 7 ? 3 : v;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(line);
  while (std::getline(in, part, sep)) parts.push_back(part);
  return parts;
}

long num(const std::string& s) { return std::strtol(s.c_str(), nullptr, 10); }
double real(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// True when a and b agree to the digits that the coarser of the two printed forms keeps.
bool close(double a, double b, double rel) {
  if (a == b) return true;
  return std::fabs(a - b) <= rel * std::max(std::fabs(a), std::fabs(b));
}

// ---- One alignment as each format shows it.

struct record {
  // From the position line (formats 0 and 1), turned back into the MA fields.
  long left1 = 0, right1 = 0, left2 = 0, right2 = 0;
  bool reverse = false;
  double evalue = 0;
  // Format 1 only.
  std::string name1, name2;
  long size1 = 0, size2 = 0, score = 0, ts = 0, tv = 0, codon[3] = {0, 0, 0};
  double bits = 0;
  std::string line1, marks, line2;                 // the alignment text, blocks joined
  std::vector<std::pair<int, long>> labels1, labels2;  // (column, number) of every label
};

// "*(%ld-%ld)(%ld-%ld) Ev: %g s: %ld/%ld %c"; s1 is the first chunk's size.
record parse_position_line(const std::string& line, long s1) {
  record r;
  long a, b, c, d, l1, l2;
  char ev[64], fr;
  EXPECT_EQ(std::sscanf(line.c_str(), "*(%ld-%ld)(%ld-%ld) Ev: %63s s: %ld/%ld %c", &a, &b, &c, &d,
                        ev, &l1, &l2, &fr),
            8)
      << line;
  r.reverse = fr == 'r';
  EXPECT_TRUE(fr == 'f' || fr == 'r') << line;
  if (r.reverse) {
    r.left1 = s1 - a;
    r.right1 = s1 - b + 1;
  } else {
    r.left1 = a - 1;
    r.right1 = b;
  }
  r.left2 = c - 1;
  r.right2 = d;
  r.evalue = real(ev);
  EXPECT_EQ(r.right1 - r.left1, l1) << line;
  EXPECT_EQ(r.right2 - r.left2, l2) << line;
  return r;
}

std::vector<record> parse_format0(const std::string& out, long s1) {
  std::vector<record> records;
  for (const std::string& line : lines_of(out)) records.push_back(parse_position_line(line, s1));
  return records;
}

void collect_labels(const std::string& line, int column0,
                    std::vector<std::pair<int, long>>& labels) {
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '|') continue;
    labels.push_back({column0 + static_cast<int>(i), num(line.substr(i + 1))});
  }
}

std::vector<record> parse_format1(const std::string& out, long s1) {
  std::vector<record> records;
  const std::vector<std::string> lines = lines_of(out);
  size_t i = 0;
  while (i < lines.size()) {
    record r = parse_position_line(lines[i], s1);
    char n1[2048], n2[2048];
    EXPECT_EQ(std::sscanf(lines[i + 1].c_str(), "* \"%2047[^\"]\" (%ld bp) / \"%2047[^\"]\" (%ld bp)",
                          n1, &r.size1, n2, &r.size2),
              4)
        << lines[i + 1];
    r.name1 = n1;
    r.name2 = n2;
    EXPECT_EQ(std::sscanf(lines[i + 2].c_str(), "* score = %ld : bitscore = %lf", &r.score, &r.bits),
              2)
        << lines[i + 2];
    EXPECT_EQ(std::sscanf(lines[i + 3].c_str(), "* mutations per triplet %ld, %ld, %ld (%*[^)]) | ts : %ld tv : %ld",
                          &r.codon[0], &r.codon[1], &r.codon[2], &r.ts, &r.tv),
              5)
        << lines[i + 3];
    EXPECT_EQ(lines[i + 4], "");
    i += 5;
    // Blocks of five lines and an empty one, up to the next record.
    while (i < lines.size() && lines[i].rfind("*(", 0) != 0) {
      EXPECT_LE(i + 5, lines.size());
      if (i + 5 >= lines.size()) return records;
      const int column0 = static_cast<int>(r.line1.size());
      const size_t width = lines[i + 1].size();
      EXPECT_GE(width, 1u);
      EXPECT_LE(width, 80u);
      EXPECT_EQ(lines[i + 2].size(), width);
      EXPECT_EQ(lines[i + 3].size(), width);
      EXPECT_LE(lines[i].size(), width);
      EXPECT_LE(lines[i + 4].size(), width);
      collect_labels(lines[i], column0, r.labels1);
      r.line1 += lines[i + 1];
      r.marks += lines[i + 2];
      r.line2 += lines[i + 3];
      collect_labels(lines[i + 4], column0, r.labels2);
      EXPECT_EQ(lines[i + 5], "");
      // Every block but the last is full.
      if (i + 6 < lines.size() && lines[i + 6].rfind("*(", 0) != 0) {
        EXPECT_EQ(width, 80u);
      }
      i += 6;
    }
    records.push_back(r);
  }
  return records;
}

// ---- The run under test.

struct run_case {
  std::string first, second;  // paths; second empty for a self comparison
};

void PrintTo(const run_case& c, std::ostream* os) { *os << c.first << " " << c.second; }

class Consistency : public testing::TestWithParam<run_case> {
 protected:
  void SetUp() override {
    const run_case& c = GetParam();
    const std::vector<chunk> a = read_fasta(c.first);
    ASSERT_EQ(a.size(), 1u);
    first_ = a[0];
    second_ = c.second.empty() ? first_ : read_fasta(c.second).at(0);
    first_rc_ = reverse_complement(first_.letters);
    // The runs are shared by the tests of one pair of inputs.
    static std::map<std::string, std::vector<std::string>> outputs;
    std::vector<std::string>& outs = outputs[c.first + " " + c.second];
    if (outs.empty()) {
      for (int d = 0; d <= 5; ++d) {
        std::vector<std::string> args = {"-d", std::to_string(d), c.first};
        if (!c.second.empty()) args.push_back(c.second);
        const run_result r = run_drav(args);
        ASSERT_EQ(r.status, 0) << r.err;
        outs.push_back(r.out);
      }
    }
    for (int d = 0; d <= 5; ++d) out_[d] = outs.at(d);
    s1_ = static_cast<long>(first_.letters.size());
    s2_ = static_cast<long>(second_.letters.size());
    full_ = parse_format1(out_[1], s1_);
    ASSERT_FALSE(full_.empty());
  }

  // Letters of the first text as aligned: the reverse complement for a reverse record.
  const std::string& first_text(const record& r) const {
    return r.reverse ? first_rc_ : first_.letters;
  }

  chunk first_, second_;
  std::string first_rc_;
  long s1_ = 0, s2_ = 0;
  std::string out_[6];
  std::vector<record> full_;
};

// Per-record facts derived from the alignment text.
struct text_facts {
  long pairs = 0, matches = 0, ts = 0, tv = 0, gap_cols = 0, gap_cols1 = 0, gap_cols2 = 0;
  long gap_runs = 0, pure_runs1 = 0, pure_runs2 = 0;
  std::vector<long> block_sizes, block_starts1, block_starts2;
};

text_facts facts_of(const record& r) {
  text_facts f;
  long p = r.left1, q = r.left2;
  bool in_gap = true;  // so that the first pair opens a block
  bool run_has1 = false, run_has2 = false;
  auto close_run = [&] {
    if (run_has1 && !run_has2) ++f.pure_runs1;
    if (run_has2 && !run_has1) ++f.pure_runs2;
    run_has1 = run_has2 = false;
  };
  for (size_t c = 0; c < r.line1.size(); ++c) {
    const bool gap1 = r.line1[c] == '-', gap2 = r.line2[c] == '-';
    if (!gap1 && !gap2) {
      if (in_gap) {
        if (c > 0) close_run();
        f.block_sizes.push_back(0);
        f.block_starts1.push_back(p);
        f.block_starts2.push_back(q);
        in_gap = false;
      }
      ++f.block_sizes.back();
      ++f.pairs;
      if (r.marks[c] == '|') ++f.matches;
      if (r.marks[c] == ':') ++f.ts;
      if (r.marks[c] == '.') ++f.tv;
      ++p, ++q;
    } else {
      if (!in_gap) ++f.gap_runs;
      in_gap = true;
      ++f.gap_cols;
      if (!gap1) ++f.gap_cols1, ++p, run_has1 = true;  // a first-text base against a gap
      if (!gap2) ++f.gap_cols2, ++q, run_has2 = true;
    }
  }
  return f;
}

TEST_P(Consistency, AlignmentTextSpellsTheInputAtTheReportedPositions) {
  for (size_t k = 0; k < full_.size(); ++k) {
    const record& r = full_[k];
    SCOPED_TRACE("record " + std::to_string(k + 1));
    EXPECT_EQ(r.name1, first_.name);
    EXPECT_EQ(r.name2, second_.name);
    EXPECT_EQ(r.size1, s1_);
    EXPECT_EQ(r.size2, s2_);
    ASSERT_TRUE(0 <= r.left1 && r.left1 < r.right1 && r.right1 <= s1_);
    ASSERT_TRUE(0 <= r.left2 && r.left2 < r.right2 && r.right2 <= s2_);
    ASSERT_EQ(r.line1.size(), r.line2.size());
    ASSERT_EQ(r.line1.size(), r.marks.size());
    std::string letters1, letters2;
    for (char c : r.line1)
      if (c != '-') letters1 += c;
    for (char c : r.line2)
      if (c != '-') letters2 += c;
    EXPECT_EQ(letters1, first_text(r).substr(r.left1, r.right1 - r.left1));
    EXPECT_EQ(letters2, second_.letters.substr(r.left2, r.right2 - r.left2));

    // Marks by column; position labels stand over the base they number.
    std::vector<long> number1(r.line1.size(), -1), number2(r.line1.size(), -1);
    long p = r.left1, q = r.left2;
    for (size_t c = 0; c < r.line1.size(); ++c) {
      const char a = r.line1[c], b = r.line2[c];
      EXPECT_FALSE(a == '-' && b == '-') << "column " << c;
      char expected = ' ';
      if (a != '-' && b != '-') {
        const int x = normal(a), y = normal(b);
        expected = x == y ? '|' : (x ^ y) == 2 ? ':' : '.';
      }
      EXPECT_EQ(r.marks[c], expected) << "column " << c;
      if (a != '-') number1[c] = r.reverse ? s1_ - p : p + 1, ++p;
      if (b != '-') number2[c] = q + 1, ++q;
    }
    for (auto [column, n] : r.labels1) {
      EXPECT_EQ(number1[column], n) << "first label at column " << column;
      EXPECT_EQ(n % 10, 0);
    }
    for (auto [column, n] : r.labels2) {
      EXPECT_EQ(number2[column], n) << "second label at column " << column;
      EXPECT_EQ(n % 10, 0);
    }
    const text_facts f = facts_of(r);
    EXPECT_EQ(f.ts, r.ts);
    EXPECT_EQ(f.tv, r.tv);
    EXPECT_EQ(r.codon[0] + r.codon[1] + r.codon[2], r.ts + r.tv);
    // The default sort mode lists the best alignments first.
    if (k > 0) {
      EXPECT_GE(full_[k - 1].score, r.score);
    }
  }
}

TEST_P(Consistency, SixFormatsListTheSameAlignments) {
  const size_t n = full_.size();
  const std::vector<record> pos = parse_format0(out_[0], s1_);
  ASSERT_EQ(pos.size(), n);
  const std::vector<std::string> blast = lines_of(out_[2]), light = lines_of(out_[3]);
  ASSERT_EQ(blast.size(), n + 1);
  ASSERT_EQ(light.size(), n + 1);
  EXPECT_EQ(blast[0].rfind("# Fields: Query id, Subject id, % identity,", 0), 0u);
  EXPECT_EQ(light[0].rfind("# q. start,\tq. end,", 0), 0u);
  std::vector<std::string> bed, psl;
  for (const std::string& l : lines_of(out_[4]))
    if (l.rfind("track ", 0) != 0 && l[0] != '#') bed.push_back(l);
  for (const std::string& l : lines_of(out_[5]))
    if (l.rfind("track ", 0) != 0) psl.push_back(l);
  ASSERT_EQ(bed.size(), n);
  ASSERT_EQ(psl.size(), n);
  // One chunk in the first file: one track line in each of formats 4 and 5.
  const std::string track = "track name=\"" + first_.name + "\" description=\"empty\"";
  EXPECT_EQ(lines_of(out_[4]).at(1), track);
  EXPECT_EQ(lines_of(out_[5]).at(0), track);

  for (size_t k = 0; k < n; ++k) {
    const record& r = full_[k];
    SCOPED_TRACE("record " + std::to_string(k + 1));
    const text_facts f = facts_of(r);
    const long l1 = r.right1 - r.left1, l2 = r.right2 - r.left2;
    const long mism = r.ts + r.tv;
    const long fwd_begin = r.reverse ? s1_ - r.right1 : r.left1;
    const long fwd_end = r.reverse ? s1_ - r.left1 : r.right1;
    const double pid = 100.0 + 100.0 * (-2.0 * (mism + f.gap_cols)) / (l1 + l2 + f.gap_cols);
    // Sizes of the alignment text agree with the corners.
    EXPECT_EQ(f.pairs + f.gap_cols1, l1);
    EXPECT_EQ(f.pairs + f.gap_cols2, l2);
    EXPECT_EQ(f.matches + mism, f.pairs);

    EXPECT_EQ(pos[k].left1, r.left1);
    EXPECT_EQ(pos[k].right1, r.right1);
    EXPECT_EQ(pos[k].left2, r.left2);
    EXPECT_EQ(pos[k].right2, r.right2);
    EXPECT_EQ(pos[k].reverse, r.reverse);
    EXPECT_EQ(pos[k].evalue, r.evalue);

    // Format 2: 12 columns; a reverse record gives the second pair from high to low.
    const std::vector<std::string> b = split(blast[k + 1], '\t');
    ASSERT_EQ(b.size(), 12u) << blast[k + 1];
    EXPECT_EQ(b[0], first_.name);
    EXPECT_EQ(b[1], second_.name);
    EXPECT_TRUE(close(real(b[2]), pid, 1e-4)) << b[2] << " vs " << pid;
    EXPECT_EQ(num(b[3]), (l1 + l2 + f.gap_cols) / 2);
    EXPECT_EQ(num(b[4]), mism);
    EXPECT_EQ(num(b[5]), f.gap_runs);
    EXPECT_EQ(num(b[6]), fwd_begin + 1);
    EXPECT_EQ(num(b[7]), fwd_end);
    EXPECT_EQ(num(b[8]), r.reverse ? r.right2 : r.left2 + 1);
    EXPECT_EQ(num(b[9]), r.reverse ? r.left2 + 1 : r.right2);
    EXPECT_TRUE(close(real(b[10]), r.evalue, 0.05)) << b[10];
    EXPECT_TRUE(close(real(b[11]), r.bits, 0.005)) << b[11];

    // Format 3: both pairs from low to high.
    const std::vector<std::string> t = split(light[k + 1], '\t');
    ASSERT_EQ(t.size(), 9u) << light[k + 1];
    EXPECT_EQ(num(t[0]), fwd_begin + 1);
    EXPECT_EQ(num(t[1]), fwd_end);
    EXPECT_EQ(num(t[2]), r.left2 + 1);
    EXPECT_EQ(num(t[3]), r.right2);
    EXPECT_EQ(num(t[4]), l1);
    EXPECT_EQ(num(t[5]), l2);
    EXPECT_EQ(t[6], r.reverse ? "r" : "f");
    EXPECT_LE(std::fabs(real(t[7]) - r.bits), 0.0051) << t[7];  // format 1 keeps two decimals
    EXPECT_TRUE(close(real(t[8]), r.evalue, 1e-5)) << t[8];

    // Format 4: 0-based, ends exclusive, forward-strand coordinates with the strand sign.
    const std::vector<std::string> d = split(bed[k], '\t');
    ASSERT_EQ(d.size(), 9u) << bed[k];
    EXPECT_EQ(d[0], first_.name);
    EXPECT_EQ(num(d[1]), fwd_begin);
    EXPECT_EQ(num(d[2]), fwd_end);
    EXPECT_EQ(d[3], r.reverse ? "-" : "+");
    EXPECT_EQ(num(d[4]), r.left2);
    EXPECT_EQ(num(d[5]), r.right2);
    EXPECT_TRUE(close(real(d[6]), r.bits, 0.005)) << d[6];
    EXPECT_TRUE(close(real(d[7]), r.evalue, 0.05)) << d[7];
    EXPECT_EQ(d[8], b[2]);

    // Format 5: the PSL columns, and the blocks are the gap-free runs of the alignment text.
    const std::vector<std::string> s = split(psl[k], '\t');
    ASSERT_EQ(s.size(), 21u) << psl[k];
    EXPECT_EQ(num(s[0]), f.matches);
    EXPECT_EQ(num(s[1]), mism);
    long lower = 0, ns = 0;
    for (long i = r.left1; i < r.right1; ++i) {
      const char c = first_text(r)[i];
      lower += std::islower(static_cast<unsigned char>(c)) ? 1 : 0;
      ns += (c == 'N' || c == 'n') ? 1 : 0;
    }
    EXPECT_EQ(num(s[2]), lower);
    EXPECT_EQ(num(s[3]), ns);
    // Openings by text: a run that passes from one text to the other has one opening.
    const long opens1 = num(s[4]), opens2 = num(s[6]);
    EXPECT_EQ(opens1 + opens2, f.gap_runs);
    EXPECT_GE(opens1, f.pure_runs1);
    EXPECT_GE(opens2, f.pure_runs2);
    EXPECT_EQ(num(s[5]), f.gap_cols1);
    EXPECT_EQ(num(s[7]), f.gap_cols2);
    EXPECT_EQ(s[8], r.reverse ? "-" : "+");
    EXPECT_EQ(s[9], first_.name);
    EXPECT_EQ(num(s[10]), s1_);
    EXPECT_EQ(num(s[11]), fwd_begin);
    EXPECT_EQ(num(s[12]), fwd_end);
    EXPECT_EQ(s[13], second_.name);
    EXPECT_EQ(num(s[14]), s2_);
    EXPECT_EQ(num(s[15]), r.left2);
    EXPECT_EQ(num(s[16]), r.right2);
    EXPECT_EQ(num(s[17]), static_cast<long>(f.block_sizes.size()));
    EXPECT_EQ(num(s[17]), f.gap_runs + 1);
    auto list = [](const std::vector<long>& v) {
      std::string out;
      for (long x : v) out += std::to_string(x) + ",";
      return out;
    };
    EXPECT_EQ(s[18], list(f.block_sizes));
    EXPECT_EQ(s[19], list(f.block_starts1));
    EXPECT_EQ(s[20], list(f.block_starts2));
    long sum = 0;
    for (size_t i = 0; i < f.block_sizes.size(); ++i) {
      sum += f.block_sizes[i];
      EXPECT_GE(f.block_starts1[i], r.left1);
      EXPECT_LE(f.block_starts1[i] + f.block_sizes[i], r.right1);
      EXPECT_GE(f.block_starts2[i], r.left2);
      EXPECT_LE(f.block_starts2[i] + f.block_sizes[i], r.right2);
    }
    EXPECT_EQ(sum, num(s[0]) + num(s[1]));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Consistency,
    testing::Values(run_case{data_path("dwv.fa"), data_path("vdv1.fa")},
                    run_case{data_path("lambda.fa"), ""}),
    [](const testing::TestParamInfo<run_case>& info) {
      return info.param.second.empty() ? std::string("LambdaAlone") : std::string("DwvVdv1");
    });

TEST(RealRuns, DwvAgainstVdv1FindsTheLongForwardSimilarity) {
  const run_result r = run_drav({"-d", "3", data_path("dwv.fa"), data_path("vdv1.fa")});
  ASSERT_EQ(r.status, 0);
  const long s1 = 10140, s2 = 10112;
  int long_forward = 0;
  for (const std::string& line : lines_of(r.out)) {
    if (line[0] == '#') continue;
    const std::vector<std::string> t = split(line, '\t');
    ASSERT_EQ(t.size(), 9u);
    if (t[6] == "f" && num(t[4]) > 9 * s1 / 10 && num(t[5]) > 9 * s2 / 10) ++long_forward;
  }
  EXPECT_EQ(long_forward, 1) << r.out;
}

}  // namespace
