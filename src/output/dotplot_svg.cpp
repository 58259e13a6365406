// SVG rendering of the dot plot (see dotplot.h).
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numeric>
#include <set>
#include <tuple>

#include "output/dotplot.h"

namespace {

constexpr double kPlotMax = 800;  // pixels of the longer axis
constexpr double kPlotMin = 200;  // a much shorter axis gets its own scale, at least this
constexpr double kLeft = 80, kRight = 40, kTop = 70, kBottom = 60;
constexpr double kCharWidth = 6.2;  // average advance of the 10 px labels
constexpr const char* kForward = "#c0302b";
constexpr const char* kReverse = "#1f5fbf";

void append(std::string& s, const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n > 0) s.append(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
}

// Length in bytes of the valid UTF-8 sequence at p (0: not one).
std::size_t utf8_length(const std::string& t, std::size_t p) {
  const unsigned char c = static_cast<unsigned char>(t[p]);
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || p + n > t.size()) return 0;
  for (std::size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(t[p + i]) >> 6) != 2) return 0;
  return n;
}

// Text content for XML: markup characters escaped, control bytes and broken UTF-8 shown as
// '?' (names come from arbitrary header lines), at most max_chars characters ("..." marks a cut).
std::string xml_text(const std::string& t, std::size_t max_chars = std::string::npos) {
  std::string out;
  std::size_t chars = 0, last = 0;  // last: where the last kept character begins in out
  for (std::size_t p = 0; p < t.size();) {
    if (chars == max_chars) {
      out.erase(last);  // the last kept character gives way to the ellipsis
      out += "\xe2\x80\xa6";
      return out;
    }
    last = out.size();
    const std::size_t n = utf8_length(t, p);
    const unsigned char c = static_cast<unsigned char>(t[p]);
    if (n == 0 || c < 0x20 || c == 0x7f) {
      out += '?';
      p += n == 0 ? 1 : n;
    } else if (c == '&') {
      out += "&amp;";
      ++p;
    } else if (c == '<') {
      out += "&lt;";
      ++p;
    } else if (c == '>') {
      out += "&gt;";
      ++p;
    } else if (c == '"') {
      out += "&quot;";
      ++p;
    } else {
      out.append(t, p, n);
      p += n;
    }
    ++chars;
  }
  return out;
}

// Tick step: the smallest 1, 2 or 5 times a power of ten above a tenth of the axis, so that an
// axis has 5 to 10 ticks, 0 included (fewer only under 4 bases: steps are whole bases).
double tick_step(double length) {
  const double raw = length / 10;
  if (raw < 1) return 1;
  const double ten = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0})
    if (m * ten > raw) return m * ten;
  return 10 * ten;
}

// Characters (UTF-8 code points, or bytes that begin none) of a name.
std::size_t char_count(const std::string& t) {
  std::size_t n = 0;
  for (unsigned char c : t) n += (c >> 6) != 2;
  return n;
}

// The last path component: titles name the files, not where they are.
std::string base_name(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
}

// The unit follows the axis length, so that a 2.5 Mb axis counts 0.5 Mb steps, not 500 kb ones.
std::string tick_label(double v, double length) {
  char buf[64];
  if (length >= 1e6) std::snprintf(buf, sizeof buf, "%g Mb", v / 1e6);
  else if (length >= 1e3) std::snprintf(buf, sizeof buf, "%g kb", v / 1e3);
  else std::snprintf(buf, sizeof buf, "%g b", v);
  return buf;
}

std::int64_t total(const dotplot_axis& a) {
  return std::accumulate(a.sizes.begin(), a.sizes.end(), std::int64_t{0});
}

struct frame {
  double sx, sy;  // pixels per base
  double w, h;    // plot area
  double X(double bx) const { return kLeft + bx * sx; }
  double Y(double by) const { return kTop + h - by * sy; }
};

frame make_frame(std::int64_t lx, std::int64_t ly) {
  const double longer = static_cast<double>(std::max<std::int64_t>({lx, ly, 1}));
  frame f{};
  f.sx = f.sy = kPlotMax / longer;
  f.w = std::max<double>(1, static_cast<double>(lx)) * f.sx;
  f.h = std::max<double>(1, static_cast<double>(ly)) * f.sy;
  // One file far shorter than the other: its axis is stretched rather than a sliver.
  if (f.w < kPlotMin) {
    f.w = kPlotMin;
    f.sx = kPlotMin / std::max<double>(1, static_cast<double>(lx));
  }
  if (f.h < kPlotMin) {
    f.h = kPlotMin;
    f.sy = kPlotMin / std::max<double>(1, static_cast<double>(ly));
  }
  return f;
}

// Record boundaries (thin lines, at least a pixel apart) and names (where a record spans
// enough pixels for a few characters).
void draw_records(std::string& s, const frame& f, const dotplot_axis& a, bool horizontal) {
  const double scale = horizontal ? f.sx : f.sy;
  std::string lines, labels;
  double start = 0, last_line = -1;
  for (std::size_t r = 0; r < a.sizes.size(); ++r) {
    const double px0 = start * scale, px1 = (start + static_cast<double>(a.sizes[r])) * scale;
    if (r > 0 && px0 - last_line >= 1) {
      if (horizontal)
        append(lines, "M%.1f %.1fV%.1f", f.X(start), kTop, kTop + f.h);
      else
        append(lines, "M%.1f %.1fH%.1f", kLeft, f.Y(start), kLeft + f.w);
      last_line = px0;
    }
    // A name that fits is written whole; a longer one is cut to the room, if that holds a few.
    const std::size_t fit = static_cast<std::size_t>(std::max(0.0, px1 - px0) / kCharWidth);
    if (fit >= 1 && (char_count(a.names[r]) <= fit || fit >= 3)) {
      const std::string text = xml_text(a.names[r], fit);
      const double mid = (px0 + px1) / 2;
      if (horizontal)
        append(labels, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">", kLeft + mid, kTop - 6);
      else
        append(labels, "<text transform=\"translate(%.1f,%.1f) rotate(90)\" text-anchor=\"middle\">",
               kLeft + f.w + 6, kTop + f.h - mid);
      labels += text;
      labels += "</text>\n";
    }
    start += static_cast<double>(a.sizes[r]);
  }
  if (!lines.empty())
    s += "<path stroke=\"#a0a0a0\" stroke-width=\"0.5\" fill=\"none\" d=\"" + lines + "\"/>\n";
  s += "<g font-size=\"10\" fill=\"#404040\">\n" + labels + "</g>\n";
}

void draw_ticks(std::string& s, const frame& f, double length, bool horizontal) {
  const double step = tick_step(length);
  std::string marks, labels;
  for (long i = 0; i * step <= length; ++i) {
    const double v = static_cast<double>(i) * step;
    const std::string text = tick_label(v, length);
    if (horizontal) {
      append(marks, "M%.1f %.1fv5", f.X(v), kTop + f.h);
      append(labels, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n", f.X(v),
             kTop + f.h + 17, text.c_str());
    } else {
      append(marks, "M%.1f %.1fh-5", kLeft, f.Y(v));
      append(labels, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%s</text>\n", kLeft - 8,
             f.Y(v) + 4, text.c_str());
    }
  }
  s += "<path stroke=\"black\" stroke-width=\"1\" fill=\"none\" d=\"" + marks + "\"/>\n";
  s += "<g font-size=\"11\">\n" + labels + "</g>\n";
}

// The segments of one colour as one path. Consecutive blocks of an alignment merge while the
// step between them is below a pixel and the drift across the diagonal below half a pixel;
// segments are kept at a tenth of a pixel, those shorter than a pixel become dots on whole
// pixels (most of a genome comparison's alignments), and each distinct one is drawn once.
std::string segments(const frame& f, const std::vector<dotplot_alignment>& alignments,
                     bool reverse) {
  std::string d;
  std::set<std::tuple<long, long, long, long>> seen;
  auto emit = [&](double x0, double y0, double x1, double y1) {
    long a = std::lround(f.X(x0) * 10), b = std::lround(f.Y(y0) * 10);
    const long c = std::lround(f.X(x1) * 10), e = std::lround(f.Y(y1) * 10);
    if (std::labs(c - a) < 10 && std::labs(e - b) < 10) {
      // A dot: a tenth of a pixel long, so that every renderer draws its round caps.
      a = std::lround(f.X((x0 + x1) / 2)) * 10;
      b = std::lround(f.Y((y0 + y1) / 2)) * 10;
      if (!seen.insert({a, b, a, b}).second) return;
      append(d, "M%ld %ldh.1", a / 10, b / 10);
      return;
    }
    if (!seen.insert({a, b, c, e}).second) return;
    append(d, "M%ld.%ld %ld.%ldL%ld.%ld %ld.%ld", a / 10, a % 10, b / 10, b % 10, c / 10, c % 10,
           e / 10, e % 10);
  };
  const double px = std::min(f.sx, f.sy);
  for (const dotplot_alignment& al : alignments) {
    if (al.reverse != reverse || al.blocks.empty()) continue;
    // Along the block, y grows; x grows forward and shrinks on the reverse strand.
    const int dir = reverse ? -1 : 1;
    auto x_begin = [&](const dotplot_block& b) {
      return static_cast<double>(reverse ? b.x + b.length : b.x);
    };
    auto diagonal = [&](const dotplot_block& b) {
      return static_cast<double>(b.y) - dir * x_begin(b);
    };
    double sx0 = x_begin(al.blocks[0]), sy0 = static_cast<double>(al.blocks[0].y);
    double ex = sx0 + dir * static_cast<double>(al.blocks[0].length);
    double ey = sy0 + static_cast<double>(al.blocks[0].length);
    double d0 = diagonal(al.blocks[0]);
    for (std::size_t i = 1; i < al.blocks.size(); ++i) {
      const dotplot_block& b = al.blocks[i];
      const double bx = x_begin(b), by = static_cast<double>(b.y);
      const double step = std::max(std::fabs(bx - ex), std::fabs(by - ey)) * px;
      if (step < 1 && std::fabs(diagonal(b) - d0) * px < 0.5) {
        ex = bx + dir * static_cast<double>(b.length);
        ey = by + static_cast<double>(b.length);
        continue;
      }
      emit(sx0, sy0, ex, ey);
      sx0 = bx;
      sy0 = by;
      ex = bx + dir * static_cast<double>(b.length);
      ey = by + static_cast<double>(b.length);
      d0 = diagonal(b);
    }
    emit(sx0, sy0, ex, ey);
  }
  return d;
}

}  // namespace

std::string render_dotplot(const dotplot_axis& x, const dotplot_axis& y,
                           const std::vector<dotplot_alignment>& alignments) {
  const std::int64_t lx = total(x), ly = total(y);
  const frame f = make_frame(lx, ly);
  const double width = kLeft + f.w + kRight, height = kTop + f.h + kBottom;
  std::string s;
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  append(s, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
            "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\">\n",
         width, height, width, height);
  append(s, "<rect width=\"%.0f\" height=\"%.0f\" fill=\"white\"/>\n", width, height);
  append(s, "<text x=\"%.1f\" y=\"22\" text-anchor=\"middle\" font-size=\"14\">", width / 2);
  s += xml_text(base_name(x.file_name)) + " (x) vs " + xml_text(base_name(y.file_name)) + " (y)</text>\n";
  // legend
  append(s, "<g font-size=\"11\"><path stroke=\"%s\" stroke-width=\"2\" d=\"M%.1f 38h18\"/>"
            "<text x=\"%.1f\" y=\"42\">forward</text>"
            "<path stroke=\"%s\" stroke-width=\"2\" d=\"M%.1f 38h18\"/>"
            "<text x=\"%.1f\" y=\"42\">reverse</text></g>\n",
         kForward, width / 2 - 80, width / 2 - 58, kReverse, width / 2 + 10, width / 2 + 32);

  draw_records(s, f, x, true);
  draw_records(s, f, y, false);
  draw_ticks(s, f, static_cast<double>(lx), true);
  draw_ticks(s, f, static_cast<double>(ly), false);
  append(s, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" font-size=\"12\">",
         kLeft + f.w / 2, kTop + f.h + 42);
  s += xml_text(base_name(x.file_name)) + "</text>\n";
  append(s, "<text transform=\"translate(16,%.1f) rotate(-90)\" text-anchor=\"middle\" "
            "font-size=\"12\">", kTop + f.h / 2);
  s += xml_text(base_name(y.file_name)) + "</text>\n";
  append(s, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" "
            "stroke=\"black\" stroke-width=\"1\"/>\n",
         kLeft, kTop, f.w, f.h);

  const std::string fwd = segments(f, alignments, false);
  const std::string rev = segments(f, alignments, true);
  if (fwd.empty() && rev.empty()) {
    append(s, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" font-size=\"13\" "
              "fill=\"#808080\">no alignment found</text>\n",
           kLeft + f.w / 2, kTop + f.h / 2);
  }
  for (const auto& [d, colour] : {std::pair{&fwd, kForward}, std::pair{&rev, kReverse}}) {
    if (d->empty()) continue;
    s += "<path fill=\"none\" stroke=\"";
    s += colour;
    s += "\" stroke-width=\"1.5\" stroke-linecap=\"round\" d=\"" + *d + "\"/>\n";
  }
  s += "</svg>\n";
  return s;
}
