#include "output/alignment_text.h"

#include <cstdio>
#include <cstring>

#include "output/reconstruct.h"
#include "output/writer.h"
#include "sequence/alphabet.h"

namespace {

constexpr int kBlockColumns = 80;

// Fills the five lines of a block column by column and writes each full block.
struct display_sink final : column_sink {
  output_sink& out;
  const std::uint8_t* text1;
  const std::uint8_t* text2;
  bool reverse;
  long chunk1_size;
  char labels1[kBlockColumns + 1] = {};
  char line1[kBlockColumns + 1] = {};
  char marks[kBlockColumns + 1] = {};
  char line2[kBlockColumns + 1] = {};
  char labels2[kBlockColumns + 1] = {};
  int c = 0;

  display_sink(output_sink& o, const std::uint8_t* t1, const std::uint8_t* t2, bool rev, long size1)
      : out(o), text1(t1), text2(t2), reverse(rev), chunk1_size(size1) {}

  long number1(int p) const { return reverse ? chunk1_size - p : p + 1L; }

  // A label "|n" at column c when n is a multiple of 10 and the label ends by column 79;
  // otherwise a space, unless an earlier label already runs over this column.
  void label(char* line, bool has_base, long n) {
    if (has_base && n % 10 == 0) {
      char text[24];
      int len = std::snprintf(text, sizeof text, "|%ld", n);
      if (c + (len - 1) <= kBlockColumns - 1) {
        std::memcpy(line + c, text, static_cast<std::size_t>(len));
        return;
      }
    }
    if (line[c] == '\0') line[c] = ' ';
  }

  void display_column(char a, long pa, char k, char b, long pb) {
    label(labels1, a != '-', pa);
    label(labels2, b != '-', pb);
    line1[c] = a;
    marks[c] = k;
    line2[c] = b;
    if (++c == kBlockColumns) display_flush();
  }

  // A label running past the last column is dropped whole, with the space before it.
  static void cut_label(char* line, int n) {
    if (line[n] == '\0') return;
    int i = n;
    while (i > 0 && line[i] != ' ') --i;
    line[i] = '\0';
  }

  void display_flush() {
    int n = c;
    if (n == 0) return;
    cut_label(labels1, n);
    cut_label(labels2, n);
    for (char* line : {labels1, line1, marks, line2, labels2}) {
      line[n] = '\0';
      out.puts(line);
      out.putc('\n');
    }
    out.putc('\n');
    c = 0;
    for (char* line : {labels1, line1, marks, line2, labels2})
      std::memset(line, 0, kBlockColumns + 1);
  }

  void pair(int p, int q) override {
    std::uint8_t x = text1[p], y = text2[q];
    int nx = normal_base(x), ny = normal_base(y);
    char mark = nx == ny ? '|' : (nx ^ ny) == 2 ? ':' : '.';
    display_column(kAlphabet[x], number1(p), mark, kAlphabet[y], q + 1L);
  }
  void gap1(int p, bool) override {
    display_column(kAlphabet[text1[p]], number1(p), ' ', '-', 0);
  }
  void gap2(int q, bool) override {
    display_column('-', 0, ' ', kAlphabet[text2[q]], q + 1L);
  }
};

}  // namespace

int MA_display_sized(output_sink& out, const walk_costs& costs, const std::uint8_t* text1,
                     const std::uint8_t* text2, const MA* ma, int chunk1_size) {
  display_sink sink(out, text1, text2, ma->reverse != 0, chunk1_size);
  walk_alignment(costs, text1, text2, 0, ma, 1, walk_pass::kDisplay, sink);
  sink.display_flush();
  return 0;
}
