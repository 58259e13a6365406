// The dot plot of a real run, checked as a user would: the SVG parses as XML, the same run gives
// the same bytes whatever the format, and a real renderer (rsvg-convert) draws the diagonal.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// An 8-bit RGB or RGBA PNG, as rsvg-convert writes it, decoded to rows of pixels.
struct image {
  int width = 0, height = 0, channels = 0;
  // Rows run from the top, channels bytes per pixel, with the PNG filter bytes already removed.
  std::vector<std::uint8_t> pixels;
  // No bounds check here, so callers must keep x and y inside the image.
  const std::uint8_t* at(int x, int y) const {
    return &pixels[(static_cast<std::size_t>(y) * width + x) * channels];
  }
};

// Each byte goes through uint8_t first, since a plain char of 0x80 or more could sign-extend and
// spoil the higher bytes.
std::uint32_t be32(const std::string& s, std::size_t p) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[p])) << 24 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[p + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[p + 2])) << 8 |
         static_cast<std::uint8_t>(s[p + 3]);
}

// Walks the chunks, inflates the joined image data once, then undoes the row filters. False means
// a wrong signature, an unsupported pixel layout, a failed or wrongly sized inflate, or an unknown
// filter.
bool decode_png(const std::string& png, image* img) {
  if (png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
  std::string idat;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, so even an empty
  // one takes 12 bytes.
  for (std::size_t p = 8; p + 12 <= png.size();) {
    const std::uint32_t n = be32(png, p);
    const std::string type = png.substr(p + 4, 4);
    if (type == "IHDR") {
      img->width = static_cast<int>(be32(png, p + 8));
      img->height = static_cast<int>(be32(png, p + 12));
      const int depth = png[p + 16], colour = png[p + 17], interlace = png[p + 20];
      if (depth != 8 || interlace != 0 || (colour != 2 && colour != 6)) return false;
      img->channels = colour == 6 ? 4 : 3;
    } else if (type == "IDAT") {
      // One zlib stream may be split over several IDAT chunks, so the pieces are joined before
      // inflating.
      idat += png.substr(p + 8, n);
    }
    p += 12 + n;
  }
  const std::size_t stride = static_cast<std::size_t>(img->width) * img->channels;
  // Each stored row has one filter byte before its pixels: 100 RGBA pixels give a stride of 400
  // and 401 raw bytes.
  std::vector<std::uint8_t> raw((stride + 1) * img->height);
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) !=
          Z_OK ||
      size != raw.size())
    return false;
  img->pixels.assign(stride * img->height, 0);
  const int bpp = img->channels;
  for (int y = 0; y < img->height; ++y) {
    const std::uint8_t filter = raw[y * (stride + 1)];
    const std::uint8_t* in = &raw[y * (stride + 1) + 1];
    std::uint8_t* out = &img->pixels[y * stride];
    const std::uint8_t* up = y > 0 ? out - stride : nullptr;
    for (std::size_t i = 0; i < stride; ++i) {
      // Neighbours to the left, above and above left come from rows already decoded, and count as
      // 0 outside the image. This is why decoding must go top down and left to right.
      const int a = i >= static_cast<std::size_t>(bpp) ? out[i - bpp] : 0;
      const int b = up ? up[i] : 0;
      const int c = up && i >= static_cast<std::size_t>(bpp) ? up[i - bpp] : 0;
      int v = in[i];
      switch (filter) {
        case 0: break;
        case 1: v += a; break;
        case 2: v += b; break;
        case 3: v += (a + b) / 2; break;
        case 4: {
          // The Paeth predictor takes the neighbour closest to a + b - c, ties going to a, then b.
          // With a = 10, b = 20, c = 12, p is 18 and the distances are 8, 2 and 6, so b is added.
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: return false;
      }
      // Filter sums wrap modulo 256: 250 + 10 is stored as 4.
      out[i] = static_cast<std::uint8_t>(v);
    }
  }
  return true;
}

// The forward colour #c0302b is (192, 48, 43) and passes; the reverse colour #1f5fbf is (31, 95,
// 191) and fails on red and on blue.
bool reddish(const std::uint8_t* p) { return p[0] > 150 && p[1] < 110 && p[2] < 110; }
bool white(const std::uint8_t* p) { return p[0] > 240 && p[1] > 240 && p[2] > 240; }

// Letters of a one-record FASTA file.
long sequence_length(const std::string& path) {
  const std::string text = read_file(path);
  long n = 0;
  bool header = false;
  for (char c : text) {
    if (c == '>') header = true;
    if (c == '\n') header = false;
    else if (!header && c != '\r' && c != ' ') ++n;
  }
  return n;
}

// The search resumes one character after each hit, so overlapping matches count too.
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Ends are in SVG units, in drawing order; a dot has both ends equal.
struct segment {
  double x0, y0, x1, y1;
};

// The segments of the path drawn in one colour.
std::vector<segment> segments_of(const std::string& svg, const std::string& colour) {
  std::vector<segment> out;
  // Only the first path with this stroke and width is read, and its d attribute must come after
  // them. A colour that was not drawn yields an empty list.
  const std::size_t at = svg.find("stroke=\"" + colour + "\" stroke-width=\"1.5\"");
  if (at == std::string::npos) return out;
  const std::size_t d = svg.find("d=\"", at) + 3;
  const std::string path = svg.substr(d, svg.find('"', d) - d);
  // "Mx yLx y", or a dot "Mx yh.1"
  static const std::regex seg(R"(M([-0-9.]+) ([-0-9.]+)(?:L([-0-9.]+) ([-0-9.]+)|h\.1))");
  for (auto it = std::sregex_iterator(path.begin(), path.end(), seg); it != std::sregex_iterator();
       ++it) {
    const double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
    // Group 3 is unmatched for the dot form, which has no second point.
    if ((*it)[3].matched)
      out.push_back({x, y, std::stod((*it)[3]), std::stod((*it)[4])});
    else
      out.push_back({x, y, x, y});
  }
  return out;
}

int segments(const std::string& svg, const std::string& colour) {
  return static_cast<int>(segments_of(svg, colour).size());
}

TEST(DotPlotRun, BundledExample) {
  const std::string a = source_path("examples/dwv.fa"), b = source_path("examples/vdv1.fa");
  const std::string svg_path = temp_dir() + "/example.svg";
  run_result r = run_drav({"-q", "-d", "0", "--dotplot", svg_path, a, b});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = read_file(svg_path);
  ASSERT_EQ(std::system(("xmllint --noout '" + svg_path + "'").c_str()), 0);
  // Records are labelled by their identifier, files by their base names.
  EXPECT_NE(svg.find(">gi|71480055|ref|NC_004830.2|</text>"), std::string::npos) << svg;
  EXPECT_EQ(svg.find("Deformed"), std::string::npos);
  EXPECT_NE(svg.find(">dwv.fa (x) vs vdv1.fa (y)</text>"), std::string::npos);

  // Every alignment written is drawn, in its strand's colour: at least a segment each.
  const int forward = count(r.out, " f\n"), reverse = count(r.out, " r\n");
  // Both strands must occur, or the per-colour checks below would pass without testing anything.
  ASSERT_GT(forward, 0);
  ASSERT_GT(reverse, 0);
  EXPECT_GE(segments(svg, "#c0302b"), forward);
  EXPECT_GE(segments(svg, "#1f5fbf"), reverse);
  EXPECT_LE(segments(svg, "#c0302b") + segments(svg, "#1f5fbf"), 3 * (forward + reverse));

  // Each alignment's ends where -d 0 puts them: forward ones rise to the right, reverse ones
  // to the left (format 0 gives their first-file positions from high to low).
  std::smatch m;
  static const std::regex frame(
      R"re(<rect x="([0-9.]+)" y="([0-9.]+)" width="([0-9.]+)" height="([0-9.]+)" fill="none")re");
  ASSERT_TRUE(std::regex_search(svg, m, frame));
  const double fx = std::stod(m[1]), fy = std::stod(m[2]), fw = std::stod(m[3]),
               fh = std::stod(m[4]);
  const double lx = static_cast<double>(sequence_length(a));
  const double ly = static_cast<double>(sequence_length(b));
  // Sequence positions are scaled to the frame found in the SVG. SVG y grows downwards, so py
  // flips it: with fy = 10, fh = 100 and ly = 1000, y = 250 lands at 85.
  auto px = [&](double x) { return fx + x / lx * fw; };
  auto py = [&](double y) { return fy + fh - y / ly * fh; };
  static const std::regex record(R"(\*\((\d+)-(\d+)\)\((\d+)-(\d+)\).* ([fr])\n)");
  int checked = 0;
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), record);
       it != std::sregex_iterator(); ++it, ++checked) {
    const bool rev = (*it)[5] == "r";
    const double x1 = std::stod((*it)[1]), x2 = std::stod((*it)[2]);
    const double y1 = std::stod((*it)[3]), y2 = std::stod((*it)[4]);
    SCOPED_TRACE((*it)[0].str());
    // The two ends are looked for separately because one alignment may be drawn as several
    // segments, its start in one and its end in another.
    bool starts = false, ends = false;
    for (const segment& g : segments_of(svg, rev ? "#1f5fbf" : "#c0302b")) {
      starts |= std::fabs(g.x0 - px(x1)) < 1 && std::fabs(g.y0 - py(y1)) < 1;
      ends |= std::fabs(g.x1 - px(x2)) < 1 && std::fabs(g.y1 - py(y2)) < 1;
    }
    EXPECT_TRUE(starts);
    EXPECT_TRUE(ends);
  }
  // Catches output lines that the record pattern failed to match and the loop therefore skipped.
  EXPECT_EQ(checked, forward + reverse);

  // The same picture on every run and with every format.
  for (const char* d : {"0", "1", "2", "3", "4", "5", "paf", "sam", "bam", "maf", "blast7", "bed",
                        "psl"}) {
    SCOPED_TRACE(d);
    const std::string again = temp_dir() + "/example_again.svg";
    ASSERT_EQ(run_drav({"-q", "-d", d, "-D", again, a, b}).status, 0);
    EXPECT_EQ(read_file(again), svg);
  }

  // Rendered, the long forward alignment (15-10139)(2-10111) is a red diagonal.
  const std::string png_path = temp_dir() + "/example.png";
  ASSERT_EQ(std::system(("rsvg-convert -o '" + png_path + "' '" + svg_path + "'").c_str()), 0)
      << "rsvg-convert (librsvg2-bin, scripts/install-deps.sh test) is needed";
  image img;
  ASSERT_TRUE(decode_png(read_file(png_path), &img));
  // Plot coordinates are used directly as pixel positions, so the frame has to fit in the rendered
  // image.
  ASSERT_LE(fx + fw, img.width);
  ASSERT_LE(fy + fh, img.height);
  // Takes pixel coordinates, already converted, and accepts a hit in the surrounding 5 by 5 square
  // to absorb rounding and smoothed edges.
  auto near_red = [&](double px, double py) {
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (reddish(img.at(static_cast<int>(px) + dx, static_cast<int>(py) + dy))) return true;
    return false;
  };
  for (double t = 0.05; t < 1; t += 0.1) {
    SCOPED_TRACE(t);
    // At t = 0.05 this is about (521, 507) in sequence positions.
    const double x = 15 + t * (10139 - 15), y = 2 + t * (10111 - 2);
    EXPECT_TRUE(near_red(px(x), py(y)));
  }
  // Away from the diagonal the plot is mostly blank.
  int blank = 0, probes = 0;
  for (double u = 0.05; u < 1; u += 0.1)
    for (double v = 0.05; v < 1; v += 0.1) {
      // Skips a band around the long alignment; the one tenth allowed below leaves room for the
      // other alignments drawn.
      if (std::fabs(u - v) < 0.2) continue;
      ++probes;
      blank += white(img.at(static_cast<int>(fx + u * fw), static_cast<int>(fy + fh - v * fh)));
    }
  EXPECT_GE(blank, probes * 9 / 10);
}

TEST(DotPlotRun, NoAlignmentGivesAnEmptyPlot) {
  // Two unrelated sequences too short for any hit.
  const std::string a = temp_file("plot_a.fa", ">a\nACGTACGGTCAGTTGACCAGT\n");
  const std::string b = temp_file("plot_b.fa", ">b\nTTTTGGGGCCCCAAAATTTT\n");
  const std::string svg_path = temp_dir() + "/empty.svg";
  run_result r = run_drav({"-q", "-D", svg_path, a, b});
  // Finding nothing is a normal outcome: the run succeeds and still writes a well-formed plot.
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = read_file(svg_path);
  EXPECT_EQ(std::system(("xmllint --noout '" + svg_path + "'").c_str()), 0);
  EXPECT_NE(svg.find(">no alignment found</text>"), std::string::npos);
  EXPECT_EQ(segments(svg, "#c0302b") + segments(svg, "#1f5fbf"), 0);
}

TEST(DotPlotRun, UnwritableFileEndsTheRun) {
  const std::string a = source_path("examples/dwv.fa");
  // On Linux /dev/full opens normally but fails writes with "no space left", so this exercises the
  // write error, not a failed open.
  run_result r = run_drav({"-q", "-D", "/dev/full", a});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("* Error : \"Can't write dot plot file \"/dev/full\"\" \n"),
            std::string::npos)
      << r.err;
}

}  // namespace
