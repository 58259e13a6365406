// The SVG dot plot from a hand-made set of alignments: segments, strands, merging, record
// boundaries, ticks, escaping and the empty picture.
#include "output/dotplot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// x: 10 kb in two records, y: 5 kb in one; the longer axis is 800 px, so 0.08 px a base and
// the plot area is 800 x 400 at (80, 70).
const dotplot_axis kX{"a.fa", {"r1", "r2"}, {6000, 4000}};
const dotplot_axis kY{"b.fa", {"q"}, {5000}};

struct segment {
  double x0, y0, x1, y1;
};

// The segments of the path drawn in one colour.
std::vector<segment> segments_in(const std::string& svg, const std::string& colour) {
  std::vector<segment> out;
  const std::string key = "stroke=\"" + colour + "\" stroke-width=\"1.5\"";
  const std::size_t at = svg.find(key);
  if (at == std::string::npos) return out;
  const std::size_t d = svg.find("d=\"", at) + 3;
  const std::string path = svg.substr(d, svg.find('"', d) - d);
  // "Mx yLx y", or a dot "Mx yh.1"
  static const std::regex seg(R"(M([-0-9.]+) ([-0-9.]+)(?:L([-0-9.]+) ([-0-9.]+)|h\.1))");
  for (auto it = std::sregex_iterator(path.begin(), path.end(), seg); it != std::sregex_iterator();
       ++it) {
    const double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
    if ((*it)[3].matched)
      out.push_back({x, y, std::stod((*it)[3]), std::stod((*it)[4])});
    else
      out.push_back({x, y, x, y});
  }
  return out;
}

const char* kForward = "#c0302b";
const char* kReverse = "#1f5fbf";

bool well_formed(const std::string& svg) {
  const std::string path = temp_file("plot.svg", svg);
  return std::system(("xmllint --noout '" + path + "'").c_str()) == 0;
}

TEST(DotPlot, AlignmentsAsSegmentsOfTheirStrandColour) {
  const std::vector<dotplot_alignment> alignments = {
      // Forward, a gap of 50 bases (4 px) between its two blocks: two segments.
      {false, {{100, 200, 1000}, {1150, 1200, 1000}}},
      // Reverse: x runs down from 5000 to 3000 while y runs up from 1000 to 3000.
      {true, {{3000, 1000, 2000}}},
      // Forward, a 5-base indel (0.4 px): one segment from the first block to the last.
      {false, {{7000, 3000, 500}, {7505, 3500, 500}}},
  };
  const std::string svg = render_dotplot(kX, kY, alignments);
  ASSERT_TRUE(well_formed(svg));
  EXPECT_EQ(svg, render_dotplot(kX, kY, alignments));

  const auto fwd = segments_in(svg, kForward), rev = segments_in(svg, kReverse);
  ASSERT_EQ(fwd.size(), 3u);
  ASSERT_EQ(rev.size(), 1u);
  auto expect_segment = [](const segment& s, double x0, double y0, double x1, double y1) {
    EXPECT_NEAR(s.x0, 80 + x0 * 0.08, 0.051);
    EXPECT_NEAR(s.y0, 470 - y0 * 0.08, 0.051);
    EXPECT_NEAR(s.x1, 80 + x1 * 0.08, 0.051);
    EXPECT_NEAR(s.y1, 470 - y1 * 0.08, 0.051);
  };
  expect_segment(fwd[0], 100, 200, 1100, 1200);
  expect_segment(fwd[1], 1150, 1200, 2150, 2200);
  expect_segment(fwd[2], 7000, 3000, 8005, 4000);
  expect_segment(rev[0], 5000, 1000, 3000, 3000);
  EXPECT_EQ(svg.find("no alignment found"), std::string::npos);
}

TEST(DotPlot, LargeRunsStaySmall) {
  // 5 Mb along each axis: a base is 1.6e-4 px.
  const dotplot_axis x{"x.fa", {"x"}, {5000000}}, y{"y.fa", {"y"}, {5000000}};
  std::vector<dotplot_alignment> alignments;
  // One long alignment of 2000 blocks with 10-base indels, alternately on x and on y: it stays
  // within a pixel of its diagonal, so one segment.
  dotplot_alignment chain{false, {}};
  for (std::int64_t i = 0; i < 2000; ++i)
    chain.blocks.push_back({i * 1000 + 10 * ((i + 1) / 2), i * 1000 + 10 * (i / 2), 1000});
  alignments.push_back(chain);
  // 5000 short alignments around four pixels 1.6 px apart: four dots, each drawn once.
  for (int i = 0; i < 5000; ++i)
    alignments.push_back({true, {{4000000 + (i % 4) * 10000 + (i % 3) * 500, 100000, 50}}});
  const std::string svg = render_dotplot(x, y, alignments);
  EXPECT_EQ(segments_in(svg, kForward).size(), 1u);
  EXPECT_EQ(segments_in(svg, kReverse).size(), 4u);
  EXPECT_LT(svg.size(), 5000u);
}

TEST(DotPlot, RecordsTicksAndTitle) {
  const dotplot_axis x{"dir/<a&b>.fa", {"first \"one\"", "r<&>2\x01\xff"}, {6000, 4000}};
  const dotplot_axis y{"y.fa", {"q"}, {2500000}};
  const std::string svg = render_dotplot(x, y, {{false, {{0, 0, 100}}}});
  ASSERT_TRUE(well_formed(svg));
  // The title and the axis captions name the files by their base names.
  EXPECT_NE(svg.find(">&lt;a&amp;b&gt;.fa (x) vs y.fa (y)</text>"), std::string::npos);
  EXPECT_EQ(svg.find("dir/"), std::string::npos);
  EXPECT_NE(svg.find(">first &quot;one&quot;</text>"), std::string::npos);
  EXPECT_NE(svg.find(">r&lt;&amp;&gt;2?" "?</text>"), std::string::npos);
  // The boundary between r1 and r2, across the plot: x is 200 px for 10 kb (stretched).
  EXPECT_NE(svg.find("M200.0 70.0V870.0"), std::string::npos) << svg;
  EXPECT_NE(svg.find(">2 kb</text>"), std::string::npos);
  EXPECT_NE(svg.find(">10 kb</text>"), std::string::npos);
  EXPECT_NE(svg.find(">0.5 Mb</text>"), std::string::npos);
  EXPECT_NE(svg.find(">2.5 Mb</text>"), std::string::npos);
}

// Each axis gets 5 to 10 ticks (0 included) whatever its length.
TEST(DotPlot, FiveToTenTicksOnEveryAxis) {
  auto count = [](const std::string& s, const std::string& what) {
    int n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  };
  for (std::int64_t length : {4, 9, 10, 11, 99, 101, 250, 999, 1001, 4000, 10001, 25000, 99999,
                              2500000, 123456789}) {
    SCOPED_TRACE(length);
    const std::string svg = render_dotplot({"x.fa", {"x"}, {length}}, {"y.fa", {"y"}, {length * 3 + 1}}, {});
    EXPECT_GE(count(svg, "v5"), 5);
    EXPECT_LE(count(svg, "v5"), 10);
    EXPECT_GE(count(svg, "h-5"), 5);
    EXPECT_LE(count(svg, "h-5"), 10);
  }
}

// A name is never cut when its span holds it: "ab" over 16 px and ten letters over 62 px are
// written whole (10 px labels take 6.2 px a character).
TEST(DotPlot, NamesThatFitAreWrittenWhole) {
  const dotplot_axis x{"x.fa", {"ab", "abcdefghij", "rest"}, {20, 78, 902}};
  const std::string svg = render_dotplot(x, {"y.fa", {"y"}, {1000}}, {});
  EXPECT_NE(svg.find(">ab</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find(">abcdefghij</text>"), std::string::npos) << svg;
}

TEST(DotPlot, LongRecordNamesAreCutToTheirSpan) {
  // 100 records of 100 bases along 800 px: 8 px each, too narrow for a label.
  dotplot_axis many{"m.fa", {}, {}};
  for (int i = 0; i < 100; ++i) {
    many.names.push_back("record_" + std::to_string(i));
    many.sizes.push_back(100);
  }
  const dotplot_axis one{"o.fa", {std::string(500, 'n')}, {10000}};
  const std::string svg = render_dotplot(many, one, {});
  EXPECT_EQ(svg.find(">record_"), std::string::npos);
  const std::size_t at = svg.find(">nnn");
  ASSERT_NE(at, std::string::npos);
  const std::string label = svg.substr(at + 1, svg.find('<', at) - at - 1);
  EXPECT_LT(label.size(), 140u);
  EXPECT_EQ(label.substr(label.size() - 3), "\xe2\x80\xa6");
}

TEST(DotPlot, EmptyResultDrawsAxesAndANote) {
  for (const auto& [x, y] : {std::pair{kX, kY}, std::pair{dotplot_axis{"e.fa", {}, {}}, kY}}) {
    const std::string svg = render_dotplot(x, y, {{false, {}}});
    ASSERT_TRUE(well_formed(svg));
    EXPECT_NE(svg.find(">no alignment found</text>"), std::string::npos);
    EXPECT_TRUE(segments_in(svg, kForward).empty());
    EXPECT_TRUE(segments_in(svg, kReverse).empty());
  }
}

}  // namespace
