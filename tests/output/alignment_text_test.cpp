// The alignment text: blocks of 80 columns, the marks, and the position labels (placement,
// labels that do not fit, labels cut at the end, reverse numbering).
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ma_builder.h"
#include "output/alignment_text.h"

using namespace test_ma;

namespace {

// A label line of n columns with the given labels at their columns, spaces elsewhere.
std::string label_line(int n, const std::vector<std::pair<int, std::string>>& labels) {
  std::string s(n, ' ');
  for (const auto& [col, text] : labels) s.replace(col, text.size(), text);
  return s;
}

std::string block(const std::string& labels1, const std::string& line1, const std::string& marks,
                  const std::string& line2, const std::string& labels2) {
  return labels1 + "\n" + line1 + "\n" + marks + "\n" + line2 + "\n" + labels2 + "\n\n";
}

// Labels every 10 from the number at column 0, for columns [0, n), if they fit in 80.
std::vector<std::pair<int, std::string>> labels_from(int first_number, int n) {
  std::vector<std::pair<int, std::string>> v;
  for (int c = 0; c < n; ++c) {
    int number = first_number + c;
    std::string text = "|" + std::to_string(number);
    if (number % 10 == 0 && c + static_cast<int>(text.size()) - 1 <= 79) v.push_back({c, text});
  }
  return v;
}

std::string random_letters(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  for (int i = 0; i < n; ++i) s += "ACGT"[rng() % 4];
  return s;
}

std::string display(const walk_costs& costs, const std::string& text1, const std::string& text2, const MA& ma,
                    int chunk1_size = 0) {
  std::vector<std::uint8_t> t1 = codes(text1), t2 = codes(text2);
  return capture_output([&](output_sink& out) {
    MA_display_sized(out, costs, t1.data(), t2.data(), &ma, chunk1_size);
  });
}

class AlignmentText : public testing::Test {
 protected:
  const walk_costs costs = default_scoring(2);
};

TEST_F(AlignmentText, EightyColumnsMakeOneBlockEightyOneMakeTwo) {
  std::string s = random_letters(81, 1);
  std::string bars(80, '|');
  {
    built_ma m({{0, 0, 80}});
    // |80 at column 79 would not fit: the last label is |70.
    std::string l = label_line(80, labels_from(1, 80));
    EXPECT_EQ(display(costs, s, s, m.ma), block(l, s.substr(0, 80), bars, s.substr(0, 80), l));
  }
  {
    built_ma m({{0, 0, 81}});
    std::string l = label_line(80, labels_from(1, 80));
    EXPECT_EQ(display(costs, s, s, m.ma), block(l, s.substr(0, 80), bars, s.substr(0, 80), l) +
                                       block(" ", s.substr(80), "|", s.substr(80), " "));
  }
}

TEST_F(AlignmentText, LabelPlacement) {
  std::string s = random_letters(200, 2);
  {
    SCOPED_TRACE("first pair at position 9 is numbered 10: the label starts the line");
    built_ma m({{9, 0, 20}});
    std::string out = display(costs, s, s, m.ma);
    EXPECT_EQ(out.substr(0, out.find('\n')), label_line(20, {{0, "|10"}, {10, "|20"}}));
  }
  {
    SCOPED_TRACE("|100 at column 78 would end past column 79: a space instead");
    built_ma m({{21, 0, 80}});  // numbers 22..101 on the first text
    std::string out = display(costs, s, s, m.ma);
    std::string first = out.substr(0, out.find('\n'));
    EXPECT_EQ(first, label_line(80, {{8, "|30"}, {18, "|40"}, {28, "|50"}, {38, "|60"},
                                     {48, "|70"}, {58, "|80"}, {68, "|90"}}));
  }
  {
    SCOPED_TRACE("a two-digit label at column 77 just fits");
    built_ma m({{0, 0, 80}});
    std::string out = display(costs, s, s, m.ma);
    std::string first = out.substr(0, out.find('\n'));
    EXPECT_EQ(first.substr(69, 3), "|70");
    built_ma m2({{2, 0, 80}});  // number 80 at column 77
    out = display(costs, s, s, m2.ma);
    EXPECT_EQ(out.substr(0, out.find('\n')).substr(77), "|80");
  }
  {
    SCOPED_TRACE("the alignment ends one column after a label began: the label is dropped");
    built_ma m({{0, 0, 11}});
    std::string out = display(costs, s, s, m.ma);
    EXPECT_EQ(out.substr(0, out.find('\n')), std::string(8, ' '));
  }
}

TEST_F(AlignmentText, ReverseLabelsCountDown) {
  // On a reverse alignment the first text is the reverse complement as aligned; position p is
  // numbered chunk size - p.
  std::string rc = random_letters(130, 3);
  std::string s2 = random_letters(60, 4);
  built_ma m({{0, 0, 40}}, 0, 0, 40, 40, 1);
  std::string out = display(costs, rc, s2, m.ma, 130);
  std::istringstream lines(out);
  std::string labels1, line1;
  std::getline(lines, labels1);
  std::getline(lines, line1);
  EXPECT_EQ(labels1, label_line(40, {{0, "|130"}, {10, "|120"}, {20, "|110"}, {30, "|100"}}));
  EXPECT_EQ(line1, rc.substr(0, 40));
}

TEST_F(AlignmentText, MarksAndGapColumns) {
  // A/G transition, A/C transversion, a/A match in case, then a gap column in the first text.
  built_ma m({{0, 0, 3}, {3, 4, 2}});
  EXPECT_EQ(display(costs, "AAaCT", "GCATCT", m.ma),
            block("      ", "AAa-CT", ":.| ||", "GCATCT", "      "));
}

TEST_F(AlignmentText, NoLabelOnTheGapSideOfAColumn) {
  // Number 10 of the second text sits in a gap column; number 10 of the first comes next.
  std::string s1 = "ACGTACGTAC" "GTACG";
  std::string s2 = "ACGTACGTA" "T" "CGTACG";
  built_ma m({{0, 0, 9}, {9, 10, 6}});
  std::string out = display(costs, s1, s2, m.ma);
  EXPECT_EQ(out, block(label_line(16, {{10, "|10"}}), "ACGTACGTA-CGTACG",
                       "||||||||| ||||||", s2, label_line(16, {{9, "|10"}})));
}

// On random alignments the letters of each line, without '-', are the texts at the aligned
// positions, and each of the first and second lines has one letter per column.
TEST_F(AlignmentText, LettersAreTheInputLetters) {
  std::mt19937 rng(5);
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    random_case c = make_case(rng, false);
    built_ma m({c.s1, c.s2}, c.l1, c.l2, c.r1, c.r2);
    std::string s1 = letters(c.t1), s2 = letters(c.t2_own);
    std::string out = display(costs, s1, s2, m.ma);
    std::istringstream lines(out);
    std::string l[6], got1, got2;
    while (std::getline(lines, l[0])) {
      for (int k = 1; k < 6; ++k) std::getline(lines, l[k]);
      ASSERT_EQ(l[1].size(), l[2].size());
      ASSERT_EQ(l[3].size(), l[2].size());
      ASSERT_LE(l[1].size(), 80u);
      for (char ch : l[1]) if (ch != '-') got1 += ch;
      for (char ch : l[3]) if (ch != '-') got2 += ch;
    }
    bool left = c.l1 < c.s1.begin1 && c.l2 < c.s1.begin2;
    int e1 = c.s2.begin1 + c.s2.length, e2 = c.s2.begin2 + c.s2.length;
    bool right = c.r1 > e1 && c.r2 > e2;
    int b1 = left ? c.l1 : c.s1.begin1, b2 = left ? c.l2 : c.s1.begin2;
    EXPECT_EQ(got1, s1.substr(b1, (right ? c.r1 : e1) - b1));
    EXPECT_EQ(got2, s2.substr(b2, (right ? c.r2 : e2) - b2));
  }
}

}  // namespace
